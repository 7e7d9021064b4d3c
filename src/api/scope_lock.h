// The handle API's process-wide scope lock, which serialises the calls that
// change handles and their tree nodes. Taken before the handle table's mutex.
#ifndef VORN_API_SCOPE_LOCK_H
#define VORN_API_SCOPE_LOCK_H

#include <pthread.h>

namespace QV {

// Holds the scope lock for its scope.
class CScopeLock {
 public:
  CScopeLock();
  ~CScopeLock();
  CScopeLock(const CScopeLock&) = delete;
  CScopeLock& operator=(const CScopeLock&) = delete;

 private:
  pthread_mutex_t* m_mutScopeLock;
};

}  // namespace QV

#endif
