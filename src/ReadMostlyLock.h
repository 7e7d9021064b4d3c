// A reader-writer lock for data read on many threads and seldom written.
#ifndef VORN_READMOSTLYLOCK_H
#define VORN_READMOSTLYLOCK_H

#include <atomic>
#include <cstddef>
#include <mutex>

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

  // Exclusive: every slot, in order.
  void Lock() {
    for (CSlot& slot : m_akSlots) slot.m_kMutex.lock();
  }
  void Unlock() {
    for (size_t i = kSlots; i-- > 0;) m_akSlots[i].m_kMutex.unlock();
  }

 private:
  struct alignas(64) CSlot {
    std::mutex m_kMutex;
  };

  // Threads take the slots in turn as they first read.
  static size_t ThreadSlot() {
    const size_t slot = ms_uiThreadSlot;
    return slot < kSlots ? slot : (ms_uiThreadSlot = ms_uiNextSlot.fetch_add(1, std::memory_order_relaxed) % kSlots);
  }
  static constexpr size_t kNoSlot = kSlots;
  static inline thread_local size_t ms_uiThreadSlot VORN_TLS_FAST = kNoSlot;
  static inline std::atomic<size_t> ms_uiNextSlot{0};

  mutable CSlot m_akSlots[kSlots];
};

}  // namespace QV

#endif
