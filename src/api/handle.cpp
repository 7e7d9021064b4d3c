// Handle table of the handle API.
#include "api/handle.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include "Log.h"
#include "api/pthread_check.h"

QV_KIND_TAG_AT_FIXED_OFFSET(Vorn_Handle_s, kind)

// The handle table is the first of the library's start-up initialisers.
HandleManager _ghVornH __attribute__((init_priority(101)));

namespace {

void InitRecursive(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  QV_PTHREAD_CHECK(pthread_mutexattr_init(&attr));
  QV_PTHREAD_CHECK(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE));
  QV_PTHREAD_CHECK(pthread_mutex_init(mutex, &attr));
  pthread_mutexattr_destroy(&attr);
}

// Holds the handle table's mutex for its scope.
class CTableLock {
 public:
  explicit CTableLock(pthread_mutex_t* mutex) : m_pstMutex(mutex) {
    QV_PTHREAD_CHECK(pthread_mutex_lock(m_pstMutex));
  }
  ~CTableLock() { QV_PTHREAD_CHECK(pthread_mutex_unlock(m_pstMutex)); }
  CTableLock(const CTableLock&) = delete;
  CTableLock& operator=(const CTableLock&) = delete;

 private:
  pthread_mutex_t* m_pstMutex;
};

}  // namespace

HandleManager::HandleManager() { InitRecursive(&m_stTableMutex); }

HandleManager::~HandleManager() {
  for (Vorn_Handle_s& slot : m_handles)
    for (Vorn_Handle_s::TreeNode& node : slot.treeNodes) node.second.Abandon();
  QV_PTHREAD_CHECK(pthread_mutex_destroy(&m_stTableMutex));
}

bool HandleManager::isFull() {
  CTableLock lock(&m_stTableMutex);
  return static_cast<unsigned>(m_iUsed) == m_uiSize;
}

Vorn_Handle_s* HandleManager::createHandleSet() {
  CTableLock lock(&m_stTableMutex);
  for (Vorn_Handle_s& slot : m_handles) {
    if (slot.self.load(std::memory_order_relaxed) != nullptr) continue;
    slot.self.store(&slot, std::memory_order_release);
    ++m_iUsed;
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "createHandleSet, hOxr(%#X) \n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(&slot)));
    return &slot;
  }
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "createHandleSet, handle resource full. \n");
  return nullptr;
}

bool HandleManager::isHandleExist(Vorn_Handle_s* handle) {
  if (handle == nullptr) return false;
  // The slot at that address, if it is one: the address alone tells.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(handle) - reinterpret_cast<uintptr_t>(m_handles);
  if (offset % sizeof(Vorn_Handle_s) != 0 || offset / sizeof(Vorn_Handle_s) >= kSlots) return false;
  return m_handles[offset / sizeof(Vorn_Handle_s)].self.load(std::memory_order_acquire) == handle;
}

void HandleManager::deleteHandleSet(Vorn_Handle_s* handle) {
  CTableLock lock(&m_stTableMutex);
  if (handle == nullptr) return;
  for (Vorn_Handle_s& slot : m_handles) {
    if (slot.self.load(std::memory_order_relaxed) != handle) continue;
    slot.self.store(nullptr, std::memory_order_release);
    slot.ClearCaches();
    slot.treeNodes.clear();
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "deleteHandleSet, hVorn(%#X) \n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
    --m_iUsed;
    return;
  }
}

void HandleManager::lockForFork() { QV_PTHREAD_CHECK(pthread_mutex_lock(&m_stTableMutex)); }

void HandleManager::unlockForFork() { QV_PTHREAD_CHECK(pthread_mutex_unlock(&m_stTableMutex)); }

// A thread that held a run lock, or a run's hold on a context, does not exist
// in the child: the locks are made anew, not unlocked, and the contexts are
// neither finished nor deleted (that would call into the platform library
// with the parent's objects). A handle's next run starts on a new context.
void HandleManager::resetInChild() {
  InitRecursive(&m_stTableMutex);
  for (Vorn_Handle_s& slot : m_handles) {
    new (&slot.runLock) std::recursive_mutex;
    for (Vorn_Handle_s::TreeNode& node : slot.treeNodes) node.second.Abandon();
  }
}
