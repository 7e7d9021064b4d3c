#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "AndroidLog.h"
#include "Config.h"
#include "ContextGlobal.h"
#include "ProfileDataJob.h"
#include "ThreadJobQ.h"
#include "vorn/QVCore.h"

using QV::CConfig;
using QV::CJob;
using QV::CProfileDataJob;
using QV::CThreadJobQ;

namespace {

// A queue of its own, with the worker started as the library starts it or by
// a stand-in start function.
class CTestJobQ : public CThreadJobQ {
 public:
  CTestJobQ() = default;
  explicit CTestJobQ(StartFunction start) : CThreadJobQ(start) {}
  using CThreadJobQ::ShuttingDown;
};

// A one-shot event.
class CEvent {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(m_kMutex);
    m_bSet = true;
    m_kCond.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_kMutex);
    m_kCond.wait(lock, [this] { return m_bSet; });
  }

 private:
  std::mutex m_kMutex;
  std::condition_variable m_kCond;
  bool m_bSet = false;
};

// Shared record of what the jobs did.
struct CJournal {
  std::mutex m_kMutex;
  std::vector<int> m_kHandled;
  std::atomic<int> m_iDeleted{0};
  std::vector<int> Handled() {
    std::lock_guard<std::mutex> lock(m_kMutex);
    return m_kHandled;
  }
};

// Notes its number when handled; optionally sets `started` first, waits for
// `gate`, and sets `done` afterwards.
class CNoteJob : public CJob {
 public:
  CNoteJob(CJournal* journal, int id, CEvent* gate = nullptr, CEvent* done = nullptr,
           CEvent* started = nullptr)
      : m_pkJournal(journal), m_iId(id), m_pkGate(gate), m_pkDone(done), m_pkStarted(started) {}
  ~CNoteJob() override { ++m_pkJournal->m_iDeleted; }
  void Handle() override {
    if (m_pkStarted) m_pkStarted->Set();
    if (m_pkGate) m_pkGate->Wait();
    {
      std::lock_guard<std::mutex> lock(m_pkJournal->m_kMutex);
      m_pkJournal->m_kHandled.push_back(m_iId);
    }
    if (m_pkDone) m_pkDone->Set();
  }

 private:
  CJournal* m_pkJournal;
  int m_iId;
  CEvent* m_pkGate;
  CEvent* m_pkDone;
  CEvent* m_pkStarted;
};

// Sets an event when handled; touches nothing of the caller's afterwards.
class CSignalJob : public CJob {
 public:
  explicit CSignalJob(CEvent* done) : m_pkDone(done) {}
  void Handle() override { m_pkDone->Set(); }

 private:
  CEvent* m_pkDone;
};

// Waits until every job queued before on `queue` has been handled.
void Drain(CThreadJobQ& queue) {
  CEvent done;
  ASSERT_EQ(queue.EnqueueJob(new CSignalJob(&done)), 0);
  done.Wait();
}

// Polls `condition` for at most ten seconds; true once it holds.
template <class F>
bool WaitFor(F condition) {
  for (int i = 0; i < 10000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

int FailingStart(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

std::string DataJobLine(const char* name, const char* time) {
  char null[32];
  std::snprintf(null, sizeof(null), "%p", static_cast<void*>(nullptr));
  return std::string("queued(0), time(") + time + "), program(" + null + "), kernel(" + null +
         "), name(" + name + "), option(None)\n";
}

}  // namespace

TEST(JobQueueTest, JobsAreHandledInQueueOrderAndThenDeleted) {
  CJournal journal;
  {
    CTestJobQ queue;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(queue.EnqueueJob(new CNoteJob(&journal, i)), 0);
    Drain(queue);
    EXPECT_EQ(journal.m_iDeleted, 100);
  }
  std::vector<int> handled = journal.Handled();
  ASSERT_EQ(handled.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(handled[i], i);
}

TEST(JobQueueTest, ShutDownFinishesTheJobInHandAndReleasesTheRest) {
  CJournal journal;
  CEvent gate, started;
  auto* queue = new CTestJobQ;
  // The first job is in hand, held there until the shut-down has begun.
  ASSERT_EQ(queue->EnqueueJob(new CNoteJob(&journal, 0, &gate, nullptr, &started)), 0);
  started.Wait();
  for (int i = 1; i < 10; ++i) ASSERT_EQ(queue->EnqueueJob(new CNoteJob(&journal, i)), 0);
  CThreadJobQ* base = queue;  // alive until the worker has stopped, which needs the gate
  std::thread destroyer([queue] { delete queue; });
  const bool stopping = WaitFor([base] { return CTestJobQ::ShuttingDown(base); });
  gate.Set();
  destroyer.join();
  ASSERT_TRUE(stopping) << "the destructor did not begin the shut-down";
  // Shut down while job 0 was in hand: it is finished, and no other job is
  // handled; all ten are released.
  EXPECT_EQ(journal.Handled(), std::vector<int>{0});
  EXPECT_EQ(journal.m_iDeleted, 10);
}

TEST(JobQueueTest, WithoutAWorkerJobsAreDroppedAtOnce) {
  CJournal journal;
  QV::LogSetStderr(false);
  QV::LogCaptureStart();
  {
    CTestJobQ queue(&FailingStart);
    EXPECT_EQ(queue.EnqueueJob(new CNoteJob(&journal, 0)), EAGAIN);
    EXPECT_EQ(journal.m_iDeleted, 1);
  }  // the destructor does not wait for a worker that never started
  auto lines = QV::LogCaptureStop();
  QV::LogSetStderr(true);
  EXPECT_TRUE(journal.Handled().empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].m_iPriority, QV::LOG_ERROR);
  std::string expected = ": Vorn-ThreadJobQ is fail(" + std::to_string(EAGAIN) + ")\n";
  EXPECT_NE(lines[0].m_kText.find(expected), std::string::npos) << lines[0].m_kText;
}

TEST(JobQueueTest, NullJobIsRefused) {
  CTestJobQ queue;
  EXPECT_EQ(queue.EnqueueJob(nullptr), EINVAL);
  Drain(queue);
}

TEST(JobQueueTest, ProfileDataJobLines) {
  struct Case {
    const char* label;
    float ms;
    std::string line;
  } cases[] = {
      {"CMemoryCopy", 1.5f, DataJobLine("CMemoryCopy", " 1.50")},
      {nullptr, 0.0f, DataJobLine("Unknown", " 0.00")},
      {"", 12345.678f, DataJobLine("", "12345.68")},
      {"copy", 0.004f, DataJobLine("copy", " 0.00")},
  };
  CConfig& config = CConfig::GetInstance();
  for (const Case& c : cases) {
    config.ClearProfileLog();
    QV::CPointer<CProfileDataJob> job(new CProfileDataJob(c.label, c.ms));
    EXPECT_STREQ(job->GetRTTIName(), "CProfileDataJob");
    EXPECT_TRUE(job->IsDerivedFromClass(&CJob::ms_kRTTI));
    job->Handle();
    EXPECT_EQ(config.GetProfileLogText(), c.line);
  }
  config.ClearProfileLog();
}

TEST(JobQueueTest, LibraryQueueAppendsProfileLinesInOrder) {
  CConfig& config = CConfig::GetInstance();
  config.ClearProfileLog();
  CThreadJobQ& queue = CThreadJobQ::GetInstance();
  EXPECT_EQ(&queue, &CThreadJobQ::GetInstance());
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    std::string name = "job" + std::to_string(i);
    ASSERT_EQ(queue.EnqueueJob(new CProfileDataJob(name.c_str(), static_cast<float>(i))), 0);
    char time[16];
    std::snprintf(time, sizeof(time), "%5.2f", static_cast<double>(i));
    expected += DataJobLine(name.c_str(), time);
  }
  Drain(queue);
  EXPECT_EQ(config.GetProfileLogText(), expected);
  config.ClearProfileLog();
}

// Unloading must never hang: each case ends a process of its own with the
// library's queue (or a queue of its own) in a given state; an alarm turns a
// hang into a failure.
TEST(JobQueueExitTest, UnloadReturnsPromptly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(20);
        CThreadJobQ::GetInstance();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "")
      << "idle worker";
  EXPECT_EXIT(
      {
        alarm(20);
        CThreadJobQ::GetInstance().EnqueueJob(new CProfileDataJob("last", 1.0f));
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "")
      << "exit right after a job";
  EXPECT_EXIT(
      {
        alarm(20);
        CJournal journal;
        for (int round = 0; round < 200; ++round) {
          auto* queue = new CTestJobQ;
          queue->EnqueueJob(new CNoteJob(&journal, round));
          delete queue;
        }
        std::exit(journal.m_iDeleted == 200 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "destroyed right after a job";
}

// A job still in hand when the process exits reads the global context (as
// the kernel profiling job does), which must outlive the queue even when it
// was first used after the queue was made.
TEST(JobQueueExitTest, JobInHandAtExitStillReadsTheGlobalContext) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct CReadAtExitJob : CJob {
    explicit CReadAtExitJob(CEvent* started) : m_pkStarted(started) {}
    void Handle() override {
      m_pkStarted->Set();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // exit is under way
      if (QV::CContextGlobal::GetInstance().GetKernelName(kernel()) != "k") std::_Exit(2);
    }
    static cl_kernel kernel() { return reinterpret_cast<cl_kernel>(0x6100); }
    CEvent* m_pkStarted;
  };
  EXPECT_EXIT(
      {
        alarm(20);
        CThreadJobQ& queue = CThreadJobQ::GetInstance();
        QV::CContextGlobal::GetInstance().RecordKernelName(CReadAtExitJob::kernel(), "k");
        static CEvent started;
        queue.EnqueueJob(new CReadAtExitJob(&started));
        started.Wait();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// LeakSanitizer cannot scan a child made by fork of a process with threads
// (it finds their stacks gone and reports what only they held): no leak
// check there.
std::atomic<bool> gs_bForkedChild{false};
extern "C" int __lsan_is_turned_off() { return gs_bForkedChild ? 1 : 0; }

// Waits at most `seconds` for the child to end; a hung child is killed and
// reported as such.
static testing::AssertionResult ChildExitsWithZero(pid_t pid, int seconds) {
  int status = 0;
  for (int waited = 0; waited < seconds * 100; ++waited) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return testing::AssertionSuccess();
      return testing::AssertionFailure() << "child ended with status " << status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return testing::AssertionFailure() << "child hung";
}

// A child made by fork has only the forking thread: whatever the library's
// worker was doing, the child exits normally (running the queue's
// destructor), and a job it queues finds no worker.
TEST(JobQueueForkTest, ChildExitsNormally) {
  CThreadJobQ& queue = CThreadJobQ::GetInstance();
  ASSERT_EQ(queue.EnqueueJob(new CProfileDataJob("before fork", 1.0f)), 0);
  Drain(queue);
  auto forkAndExit = [&queue] {
    pid_t pid = fork();
    if (pid == 0) {
      gs_bForkedChild = true;
      std::exit(queue.EnqueueJob(new CProfileDataJob("child", 1.0f)) == ECHILD ? 0 : 3);
    }
    return pid;
  };

  pid_t idle = forkAndExit();
  ASSERT_GT(idle, 0);
  EXPECT_TRUE(ChildExitsWithZero(idle, 10)) << "worker waiting";

  // Reachable from here, and never destroyed: in the child, no thread holds
  // the job in hand, and the gate's condition variable shows a waiter.
  static CJournal* journal = new CJournal;
  static CEvent* gate = new CEvent;
  static CJob* inHand = new CNoteJob(journal, 0, gate);
  ASSERT_EQ(queue.EnqueueJob(inHand), 0);
  ASSERT_EQ(queue.EnqueueJob(new CNoteJob(journal, 1)), 0);
  pid_t busy = forkAndExit();
  gate->Set();
  ASSERT_GT(busy, 0);
  EXPECT_TRUE(ChildExitsWithZero(busy, 10)) << "worker in a job, one more queued";
  Drain(queue);
  EXPECT_EQ(journal->Handled(), (std::vector<int>{0, 1})) << "the parent's jobs stay the parent's";
}

// The worker appends profile lines while another thread keeps ending
// profiling: every line lands in exactly one saved file or in the log.
TEST(ConcurrencyTest, WorkerAppendsWhileProfilingEnds) {
  CConfig& config = CConfig::GetInstance();
  ASSERT_EQ(QVConfig_StartProfileCL(), QV_STATUS_OK);
  CTestJobQ queue;
  constexpr int kJobs = 20000;
  std::atomic<bool> handled{false};
  std::thread producer([&] {
    for (int i = 0; i < kJobs; ++i) {
      std::string name = "job" + std::to_string(i);
      queue.EnqueueJob(new CProfileDataJob(name.c_str(), 0.5f));
    }
    Drain(queue);
    handled = true;
  });
  std::string path = ::testing::TempDir() + "vorn_concurrent_" + std::to_string(getpid());
  std::string text;
  for (bool last = false; !last;) {
    last = handled;
    ASSERT_EQ(QVConfig_EndProfileCL(path.c_str()), QV_STATUS_OK);
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  producer.join();
  std::remove(path.c_str());
  text += config.GetProfileLogText();
  config.ClearProfileLog();

  std::multiset<std::string> names;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find("name(");
    ASSERT_NE(at, std::string::npos) << line;
    names.insert(line.substr(at + 5, line.find(')', at) - at - 5));
  }
  ASSERT_EQ(names.size(), static_cast<size_t>(kJobs));
  for (int i = 0; i < kJobs; ++i) ASSERT_EQ(names.count("job" + std::to_string(i)), 1u) << i;
}
