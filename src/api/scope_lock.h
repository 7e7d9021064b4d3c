// The handle API's process-wide scope lock, which serialises the calls that
// change handles and their tree nodes. Taken before the handle table's mutex.
#ifndef VORN_API_SCOPE_LOCK_H
#define VORN_API_SCOPE_LOCK_H

#include "ReadMostlyLock.h"

namespace QV {

// Holds the scope lock for its scope, which excludes every other holder and
// every reader.
class CScopeLock {
 public:
  CScopeLock();
  ~CScopeLock();
  CScopeLock(const CScopeLock&) = delete;
  CScopeLock& operator=(const CScopeLock&) = delete;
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
