// Handle table of the handle API: 128 fixed slots, a handle is the address of
// its slot.
#ifndef VORN_API_HANDLE_H
#define VORN_API_HANDLE_H

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "Object.h"
#include "Program.h"
#include "Tensors.h"
#include "api/context_ref.h"

// One handle slot. The tree nodes hold one reference of each program and a
// hold on each context (null until first needed). A tree node is held as an
// object: a loaded stream may put any class there, and the functions that act
// on a tree node check that it is a program. The caches hold a reference
// each, so a cached program or tensor set cannot be freed (and its address
// reused) while the handle still points at it.
//
// The scope lock guards the tree-node list and the caches. The run lock
// serialises the work on the handle's programs and contexts (runs, bindings,
// context settings, resets, saves); it is taken before the scope lock, never while
// holding it, and is recursive so that a client callback of a run may call
// back into the handle.
//
// Each slot has cache lines of its own: runs of different handles on
// different threads share none. `self` is written under the handle table's
// mutex and read without it.
struct alignas(64) Vorn_Handle_s {
  using TreeNode = std::pair<QV::CObject*, QV::CContextRef>;

  std::atomic<Vorn_Handle_s*> self{nullptr};
  // Tells a handle apart from the objects of the other C APIs (Identity.h).
  QV::CKindTag<QV::EKind::HANDLE> kind;
  std::vector<TreeNode> treeNodes;
  QV::CPointer<QV::CProgram> cachedProgram;
  QV::CPointer<QV::CInputTensors> cachedInputs;
  QV::CPointer<QV::COutputTensors> cachedOutputs;
  void* reserved[2] = {nullptr, nullptr};
  std::recursive_mutex runLock;

  void ClearCaches() {
    cachedProgram = nullptr;
    cachedInputs = nullptr;
    cachedOutputs = nullptr;
  }
};

class HandleManager {
 public:
  static constexpr unsigned kSlots = 128;

  HandleManager();
  // Programs still held by handles are not released, contexts not deleted.
  ~HandleManager();
  HandleManager(const HandleManager&) = delete;
  HandleManager& operator=(const HandleManager&) = delete;

  bool isFull();
  // The first free slot, or null when all are in use.
  Vorn_Handle_s* createHandleSet();
  // True only for the address of a slot in use. Takes no lock.
  bool isHandleExist(Vorn_Handle_s* handle);
  // Frees the slot of handle; nothing for a handle in no slot.
  void deleteHandleSet(Vorn_Handle_s* handle);

  // fork, under the scope lock: the table is quiet while the process is
  // copied. In the child, the mutex and every run lock are made anew and the
  // tree nodes' replay contexts are let go of without being deleted: their
  // live objects are the parent's. The handles and their programs stay.
  void lockForFork();
  void unlockForFork();
  void resetInChild();

 private:
  Vorn_Handle_s m_handles[kSlots];
  unsigned m_uiSize = kSlots;
  int m_iUsed = 0;
  // Guards which slots are in use (self, m_iUsed). Recursive.
  pthread_mutex_t m_stTableMutex;
};

extern HandleManager _ghVornH;

#endif
