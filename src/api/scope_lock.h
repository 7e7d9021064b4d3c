// The handle API's process-wide scope lock, which serialises the calls that
// change handles and their tree nodes. Taken before the handle table's mutex.
#ifndef VORN_API_SCOPE_LOCK_H
#define VORN_API_SCOPE_LOCK_H

#include <pthread.h>

namespace QV {

// Holds a mutex for its scope: by default the scope lock.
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

}  // namespace QV

#endif
