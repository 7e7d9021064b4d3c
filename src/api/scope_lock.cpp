#include "api/scope_lock.h"

#include "api/pthread_check.h"

namespace {
pthread_mutex_t _stMutex = PTHREAD_MUTEX_INITIALIZER;
// The readers' side: a holder of the scope lock also holds every slot, a
// reader only its thread's. Constant-initialised, as the mutex is.
QV::CReadMostlyLock gs_kReaders;
}  // namespace

namespace QV {

CScopeLock::CScopeLock() : CScopeLock(&_stMutex) { gs_kReaders.Lock(); }

CScopeLock::CScopeLock(pthread_mutex_t* mutex) : m_mutScopeLock(mutex) {
  QV_PTHREAD_CHECK(pthread_mutex_lock(m_mutScopeLock));
}

CScopeLock::~CScopeLock() {
  if (m_mutScopeLock == &_stMutex) gs_kReaders.Unlock();
  QV_PTHREAD_CHECK(pthread_mutex_unlock(m_mutScopeLock));
}

CScopeReadLock::CScopeReadLock() : m_kGuard(gs_kReaders) {}

}  // namespace QV
