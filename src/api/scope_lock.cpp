#include "api/scope_lock.h"

#include "api/pthread_check.h"

namespace {
pthread_mutex_t _stMutex = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

namespace QV {

CScopeLock::CScopeLock() : CScopeLock(&_stMutex) {}

CScopeLock::CScopeLock(pthread_mutex_t* mutex) : m_mutScopeLock(mutex) {
  QV_PTHREAD_CHECK(pthread_mutex_lock(m_mutScopeLock));
}

CScopeLock::~CScopeLock() { QV_PTHREAD_CHECK(pthread_mutex_unlock(m_mutScopeLock)); }

}  // namespace QV
