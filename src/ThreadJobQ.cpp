#include "ThreadJobQ.h"

#include <cerrno>

#include "Config.h"
#include "ContextGlobal.h"
#include "Log.h"

namespace QV {

const CRTTI CJob::ms_kRTTI("CJob", &CObject::ms_kRTTI);

CThreadJobQ::CThreadJobQ(StartFunction start) {
  // Jobs write to the configuration and read the global context: made
  // first, both outlive the queue and so the job in hand at exit.
  CConfig::GetInstance();
  CContextGlobal::GetInstance();
  m_iStartError = start(&m_kThread, nullptr, &CThreadJobQ::WorkerMain, this);
  if (m_iStartError != 0) QV_LOG(QV_LEVEL_ERROR, nullptr, "Vorn-ThreadJobQ is fail(%d)", m_iStartError);
}

CThreadJobQ::~CThreadJobQ() {
  pthread_mutex_lock(&m_kMutex);
  m_bExit = true;
  pthread_cond_broadcast(&m_kCond);
  pthread_mutex_unlock(&m_kMutex);
  if (m_iStartError == 0) pthread_join(m_kThread, nullptr);

  std::deque<CPointer<CJob>> left;
  pthread_mutex_lock(&m_kMutex);
  left.swap(m_kQueue);
  pthread_mutex_unlock(&m_kMutex);
  left.clear();
  pthread_cond_destroy(&m_kCond);
  pthread_mutex_destroy(&m_kMutex);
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
