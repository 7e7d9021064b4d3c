// A reader-writer lock for data read on many threads and seldom written.
#ifndef VORN_READMOSTLYLOCK_H
#define VORN_READMOSTLYLOCK_H

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>

#include "TlsModel.h"

namespace QV {

// Each reader locks the mutex of its thread's slot and a writer locks every
// slot, so readers on different threads neither wait for one another nor
// share a cache line.
class CReadMostlyLock {
 public:
  static constexpr size_t kSlots = 16;

  class CReadGuard {
   public:
    explicit CReadGuard(const CReadMostlyLock& lock) : m_pkMutex(&lock.m_akSlots[ThreadSlot()].m_kMutex) {
      m_pkMutex->lock();
    }
    ~CReadGuard() { m_pkMutex->unlock(); }
    CReadGuard(const CReadGuard&) = delete;
    CReadGuard& operator=(const CReadGuard&) = delete;

   private:
    std::mutex* m_pkMutex;
  };

  class CWriteGuard {
   public:
    explicit CWriteGuard(CReadMostlyLock& lock) : m_pkLock(&lock) { m_pkLock->Lock(); }
    ~CWriteGuard() { m_pkLock->Unlock(); }
    CWriteGuard(const CWriteGuard&) = delete;
    CWriteGuard& operator=(const CWriteGuard&) = delete;

   private:
    CReadMostlyLock* m_pkLock;
  };

  // The calling thread's slot. A thread takes one as it first reads: one of
  // those that the fewest live threads hold, so that up to kSlots threads at
  // a time, however many came and went before them, read slots of their own.
  static size_t ThreadSlot() {
    const size_t slot = ms_uiThreadSlot;
    return slot < kSlots ? slot : TakeSlot();
  }

  // Exclusive: every slot, in order.
  void Lock() {
    for (CSlot& slot : m_akSlots) slot.m_kMutex.lock();
  }
  void Unlock() {
    for (size_t i = kSlots; i-- > 0;) m_akSlots[i].m_kMutex.unlock();
  }
  // In a child made by fork: every slot anew, free. The parent's copies may
  // show holders and waiters that do not exist in the child.
  void ResetInChild() {
    for (CSlot& slot : m_akSlots) new (&slot.m_kMutex) std::mutex;
  }

 private:
  struct alignas(64) CSlot {
    std::mutex m_kMutex;
  };

  __attribute__((noinline)) static size_t TakeSlot() {
    size_t slot;
    unsigned users;
    do {
      slot = 0;
      users = ms_auiSlotUsers[0].load(std::memory_order_relaxed);
      for (size_t i = 1; i < kSlots; ++i) {
        const unsigned n = ms_auiSlotUsers[i].load(std::memory_order_relaxed);
        if (n < users) slot = i, users = n;
      }
    } while (!ms_auiSlotUsers[slot].compare_exchange_weak(users, users + 1, std::memory_order_relaxed));
    // Given back as the thread exits; a read after that keeps the slot.
    struct CHold {
      size_t m_uiSlot;
      ~CHold() { ms_auiSlotUsers[m_uiSlot].fetch_sub(1, std::memory_order_relaxed); }
    };
    static thread_local CHold hold{slot};
    ms_uiThreadSlot = slot;
    return slot;
  }
  static constexpr size_t kNoSlot = kSlots;
  static inline thread_local size_t ms_uiThreadSlot VORN_TLS_FAST = kNoSlot;
  static inline std::atomic<unsigned> ms_auiSlotUsers[kSlots] = {};

  mutable CSlot m_akSlots[kSlots];
};

}  // namespace QV

#endif
