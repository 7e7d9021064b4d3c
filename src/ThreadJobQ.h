// Background work: jobs handed to a single worker thread, one at a time, in order.
#ifndef VORN_THREADJOBQ_H
#define VORN_THREADJOBQ_H

#include <pthread.h>

#include <deque>

#include "Object.h"

namespace QV {

// A unit of work run once on the worker thread.
class CJob : public CObject {
 public:
  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  virtual void Handle() = 0;

  static const CRTTI ms_kRTTI;
};

class CThreadJobQ {
 public:
  static CThreadJobQ& GetInstance() {
    static CThreadJobQ gs_kThreadJobQ;
    return gs_kThreadJobQ;
  }

  // Stops the worker after the job in hand (and at most one more already
  // queued); jobs still queued are released unhandled.
  virtual ~CThreadJobQ();
  CThreadJobQ(const CThreadJobQ&) = delete;
  CThreadJobQ& operator=(const CThreadJobQ&) = delete;

  // Queues a job created by the caller (the queue's reference is its only
  // one) and wakes the worker. Without a worker the job is dropped at once
  // and the thread-start error is returned (ECHILD in a child made by fork,
  // which has no worker).
  int EnqueueJob(CJob* job);

 protected:
  using StartFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  // Starts the worker with `start`; the library's instance uses pthread_create.
  explicit CThreadJobQ(StartFunction start = &pthread_create);
  // True once the destructor has begun the shut-down: lets a test release a
  // job in hand only then.
  static bool ShuttingDown(CThreadJobQ* queue);

 private:
  static void* WorkerMain(void* self);
  void Work();

  // fork: the queues are quiet while the process is copied; a child's copy
  // starts over without a worker and without the parent's jobs.
  static void RegisterForFork(CThreadJobQ* queue);
  static void UnregisterForFork(CThreadJobQ* queue);
  static void PrepareFork();
  static void ParentAfterFork();
  static void ChildAfterFork();
  void ResetInChild();

  pthread_t m_kThread{};
  pthread_mutex_t m_kMutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t m_kCond = PTHREAD_COND_INITIALIZER;
  std::deque<CPointer<CJob>> m_kQueue;
  bool m_bExit = false;
  int m_iStartError = 0;  // non-zero: there is no worker
  // The parent's jobs in a child made by fork: neither handled nor released
  // there (releasing one may call into the platform library).
  std::deque<CPointer<CJob>>* m_pkForkedJobs = nullptr;
  CThreadJobQ* m_pkNextForFork = nullptr;
};

}  // namespace QV

#endif
