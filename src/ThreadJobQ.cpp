#include "ThreadJobQ.h"

#include <cerrno>
#include <utility>

#include "Config.h"
#include "ContextGlobal.h"
#include "Log.h"

namespace QV {

const CRTTI CJob::ms_kRTTI("CJob", &CObject::ms_kRTTI);

namespace {

// Every queue, for the fork handlers.
pthread_mutex_t gs_kForkMutex = PTHREAD_MUTEX_INITIALIZER;
CThreadJobQ* gs_pkForkQueues = nullptr;
pthread_once_t gs_kForkOnce = PTHREAD_ONCE_INIT;

}  // namespace

void CThreadJobQ::RegisterForFork(CThreadJobQ* queue) {
  pthread_once(&gs_kForkOnce, [] { pthread_atfork(&PrepareFork, &ParentAfterFork, &ChildAfterFork); });
  pthread_mutex_lock(&gs_kForkMutex);
  queue->m_pkNextForFork = gs_pkForkQueues;
  gs_pkForkQueues = queue;
  pthread_mutex_unlock(&gs_kForkMutex);
}

void CThreadJobQ::UnregisterForFork(CThreadJobQ* queue) {
  pthread_mutex_lock(&gs_kForkMutex);
  for (CThreadJobQ** link = &gs_pkForkQueues; *link; link = &(*link)->m_pkNextForFork) {
    if (*link != queue) continue;
    *link = queue->m_pkNextForFork;
    break;
  }
  pthread_mutex_unlock(&gs_kForkMutex);
}

// No queue is in the middle of a change when the process is copied.
void CThreadJobQ::PrepareFork() {
  pthread_mutex_lock(&gs_kForkMutex);
  for (CThreadJobQ* q = gs_pkForkQueues; q; q = q->m_pkNextForFork) pthread_mutex_lock(&q->m_kMutex);
}

void CThreadJobQ::ParentAfterFork() {
  for (CThreadJobQ* q = gs_pkForkQueues; q; q = q->m_pkNextForFork) pthread_mutex_unlock(&q->m_kMutex);
  pthread_mutex_unlock(&gs_kForkMutex);
}

// The child has only the forking thread. Its copies of the mutexes and
// condition variable may show owners and waiters that do not exist here, so
// they are made anew, not unlocked or destroyed.
void CThreadJobQ::ChildAfterFork() {
  gs_kForkMutex = PTHREAD_MUTEX_INITIALIZER;
  for (CThreadJobQ* q = gs_pkForkQueues; q; q = q->m_pkNextForFork) q->ResetInChild();
}

void CThreadJobQ::ResetInChild() {
  m_kMutex = PTHREAD_MUTEX_INITIALIZER;
  m_kCond = PTHREAD_COND_INITIALIZER;
  if (!m_kQueue.empty()) {
    if (!m_pkForkedJobs) m_pkForkedJobs = new std::deque<CPointer<CJob>>;
    for (auto& job : m_kQueue) m_pkForkedJobs->push_back(std::move(job));
    m_kQueue.clear();
  }
  m_bExit = false;
  m_iStartError = ECHILD;  // no worker to join or to hand jobs to
}

CThreadJobQ::CThreadJobQ(StartFunction start) {
  // Jobs write to the configuration and read the global context: made
  // first, both outlive the queue and so the job in hand at exit.
  CConfig::GetInstance();
  CContextGlobal::GetInstance();
  RegisterForFork(this);
  m_iStartError = start(&m_kThread, nullptr, &CThreadJobQ::WorkerMain, this);
  if (m_iStartError != 0) QV_LOG(QV_LEVEL_ERROR, nullptr, "Vorn-ThreadJobQ is fail(%d)", m_iStartError);
}

CThreadJobQ::~CThreadJobQ() {
  UnregisterForFork(this);
  pthread_mutex_lock(&m_kMutex);
  m_bExit = true;
  pthread_cond_broadcast(&m_kCond);
  pthread_mutex_unlock(&m_kMutex);
  if (m_iStartError == 0) pthread_join(m_kThread, nullptr);

  // The jobs left go one by one outside the lock, with no container built.
  for (;;) {
    CPointer<CJob> job;
    pthread_mutex_lock(&m_kMutex);
    if (!m_kQueue.empty()) {
      job = std::move(m_kQueue.front());
      m_kQueue.pop_front();
    }
    pthread_mutex_unlock(&m_kMutex);
    if (!job) break;
  }
  pthread_cond_destroy(&m_kCond);
  pthread_mutex_destroy(&m_kMutex);
}

bool CThreadJobQ::ShuttingDown(CThreadJobQ* queue) {
  pthread_mutex_lock(&queue->m_kMutex);
  const bool exit = queue->m_bExit;
  pthread_mutex_unlock(&queue->m_kMutex);
  return exit;
}

int CThreadJobQ::EnqueueJob(CJob* job) {
  CPointer<CJob> held(job);  // a job that is not queued goes with this reference
  if (!job) return EINVAL;
  if (m_iStartError != 0) return m_iStartError;
  pthread_mutex_lock(&m_kMutex);
  m_kQueue.push_back(std::move(held));
  pthread_mutex_unlock(&m_kMutex);
  return pthread_cond_broadcast(&m_kCond);
}

void* CThreadJobQ::WorkerMain(void* self) {
  static_cast<CThreadJobQ*>(self)->Work();
  return nullptr;
}

void CThreadJobQ::Work() {
  for (;;) {
    CPointer<CJob> job;
    bool exit;
    pthread_mutex_lock(&m_kMutex);
    while (m_kQueue.empty() && !m_bExit) pthread_cond_wait(&m_kCond, &m_kMutex);
    if (!m_kQueue.empty()) {
      job = std::move(m_kQueue.front());
      m_kQueue.pop_front();
    }
    exit = m_bExit;
    pthread_mutex_unlock(&m_kMutex);
    if (!job) {
      if (exit) return;
      continue;
    }
    job->Handle();
    pthread_mutex_lock(&m_kMutex);
    exit = m_bExit;
    pthread_mutex_unlock(&m_kMutex);
    job = nullptr;
    if (exit) return;
  }
}

}  // namespace QV
