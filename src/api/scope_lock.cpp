#include "api/scope_lock.h"

#include "api/handle.h"
#include "api/pthread_check.h"

namespace {
pthread_mutex_t _stMutex = PTHREAD_MUTEX_INITIALIZER;
// The readers' side: a holder of the scope lock also holds every slot, a
// reader only its thread's. Constant-initialised, as the mutex is.
QV::CReadMostlyLock gs_kReaders;

// fork: taken as a holder of the scope lock takes it, then the handle
// table's mutex, so that no handle call is half-way through a change while
// the process is copied. The child has only the forking thread: its copies of
// the locks may show holders and waiters that do not exist there, so they
// are made anew, not unlocked.
void PrepareFork() {
  QV_PTHREAD_CHECK(pthread_mutex_lock(&_stMutex));
  gs_kReaders.Lock();
  _ghVornH.lockForFork();
}

void ParentAfterFork() {
  _ghVornH.unlockForFork();
  gs_kReaders.Unlock();
  QV_PTHREAD_CHECK(pthread_mutex_unlock(&_stMutex));
}

void ChildAfterFork() {
  _stMutex = PTHREAD_MUTEX_INITIALIZER;
  gs_kReaders.ResetInChild();
  _ghVornH.resetInChild();
}

[[maybe_unused]] const int gs_iForkHandlers = pthread_atfork(&PrepareFork, &ParentAfterFork, &ChildAfterFork);
}  // namespace

namespace QV {

CScopeLock::CScopeLock() {
  QV_PTHREAD_CHECK(pthread_mutex_lock(&_stMutex));
  gs_kReaders.Lock();
}

CScopeLock::~CScopeLock() {
  gs_kReaders.Unlock();
  QV_PTHREAD_CHECK(pthread_mutex_unlock(&_stMutex));
}

CScopeReadLock::CScopeReadLock() : m_kGuard(gs_kReaders) {}

}  // namespace QV
