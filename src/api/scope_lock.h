// The handle API's process-wide scope lock, which serialises the calls that
// change handles and their tree nodes. Taken before the handle table's mutex.
#ifndef VORN_API_SCOPE_LOCK_H
#define VORN_API_SCOPE_LOCK_H

#include <pthread.h>

#include "ReadMostlyLock.h"

namespace QV {

// Holds a mutex for its scope: by default the scope lock, which excludes
// every other holder and every reader.
class CScopeLock {
 public:
  CScopeLock();
  explicit CScopeLock(pthread_mutex_t* mutex);
  ~CScopeLock();
  CScopeLock(const CScopeLock&) = delete;
  CScopeLock& operator=(const CScopeLock&) = delete;

 private:
  pthread_mutex_t* m_mutScopeLock;
};

// Holds the scope lock shared with other readers for its scope, for a holder
// that only reads handles and their tree nodes. Readers on different threads
// do not wait for one another, only for a holder of the scope lock.
class CScopeReadLock {
 public:
  CScopeReadLock();
  CScopeReadLock(const CScopeReadLock&) = delete;
  CScopeReadLock& operator=(const CScopeReadLock&) = delete;

 private:
  CReadMostlyLock::CReadGuard m_kGuard;
};

}  // namespace QV

#endif
