// fork while another thread is inside the handle API: the child starts with
// locks it can take and without the parent's replay contexts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "ContextLocal.h"
#include "Log.h"
#include "Program.h"
#include "api/handle.h"
#include "api/scope_lock.h"
#include "vorn/vorn.h"

namespace {

constexpr auto kHold = std::chrono::milliseconds(50);
constexpr auto kChildLimit = std::chrono::seconds(10);

// The child's exit status, or -1 when it was still running at the limit (it
// is killed then).
int WaitBounded(pid_t child) {
  const auto end = std::chrono::steady_clock::now() + kChildLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(HandleFork, ChildOfAForkDuringACallCanUseTheHandleApi) {
  const unsigned long mask = QV::GetDebugMask();
  Vorn_SetDebugLevel(0);
  Vorn_Handle_s* handle = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  QV::CProgram* program = new QV::CProgram(QV_PROGRAM_ANY);
  program->IncrementReferences();  // the handle's
  ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, program));
  ASSERT_EQ(QV_STATUS_OK, Vorn_Run(handle, QV_PROGRAM_EXECUTE, program));  // makes the replay context
  ASSERT_NE(nullptr, handle->treeNodes[0].second.Get());

  const struct {
    const char* what;
    std::function<void()> hold;  // what the other thread holds while the fork happens
  } cases[] = {
      {"the scope lock", [] { QV::CScopeLock lock; std::this_thread::sleep_for(kHold); }},
      {"a reader's slot", [] { QV::CScopeReadLock lock; std::this_thread::sleep_for(kHold); }},
      {"a handle's run lock",
       [handle] {
         std::lock_guard<std::recursive_mutex> run(handle->runLock);
         std::this_thread::sleep_for(kHold);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> holding{false}, forked{false};
    // Lives on until the fork is done: the fork waits for a lock it holds.
    std::thread holder([&] {
      holding = true;
      c.hold();
      while (!forked) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
    std::this_thread::sleep_for(kHold / 5);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Only async-signal-safe exits from here: the test framework stays out.
      Vorn_Handle_s* fresh = nullptr;
      if (Vorn_CreateHandle(&fresh) != QV_STATUS_OK) _exit(1);
      if (Vorn_ReleaseHandle(fresh) != QV_STATUS_OK) _exit(2);
      // The parent's handle and program stay; its replay context does not.
      if (handle->treeNodes.size() != 1 || handle->treeNodes[0].second.Get() != nullptr) _exit(3);
      if (Vorn_Reset(handle, program) != QV_STATUS_OK) _exit(4);
      _exit(0);
    }
    forked = true;
    holder.join();
    EXPECT_EQ(0, WaitBounded(child));
  }
  EXPECT_NE(nullptr, handle->treeNodes[0].second.Get());
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
  QVDebug_SetLevel(mask);
}
