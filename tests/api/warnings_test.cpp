// The warnings of a pop with nothing recorded and of a save while still pushed.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cl/CommandTestUtil.h"
#include "vorn/vorn.h"

using vorn_test::CLogCapture;

namespace {

const char* kNothingRecorded = "no OpenCL call was recorded into program";
const char* kStillPushed = "is saved while still pushed on the calling thread";

// Level 2 lines (error priority) holding `text`.
int ErrorsWith(CLogCapture& log, const std::string& text) {
  // Adds one for each entry that meets both conditions. The tests call this several times on one
  // capture, so Stop has to return the same entries each time.
  int n = 0;
  for (const QV::CLogEntry& e : log.Stop())
    n += e.m_iPriority == QV::LOG_ERROR && e.m_kText.find(text) != std::string::npos;
  return n;
}

class Warnings : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &m_pkRoot));
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &m_pkExec));
    // The execution program is attached as a command of the root, hence the cast, and the root
    // goes into the handle. A save through the handle therefore meets m_pkExec one level below the
    // root.
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeAttachNode(m_pkRoot, reinterpret_cast<QVCommand*>(m_pkExec)));
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&m_pkHandle));
    ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(m_pkHandle, m_pkRoot));
  }
  void TearDown() override {
    Vorn_ReleaseHandle(m_pkHandle);
    Vorn_TreeNodeRelease(m_pkExec);
    CCLDeviceFixture::TearDown();
  }

  QVProgram* m_pkRoot = nullptr;
  QVProgram* m_pkExec = nullptr;
  Vorn_Handle_s* m_pkHandle = nullptr;
};

TEST_F(Warnings, PopWithNothingRecordedWarnsOnce) {
  struct Case {
    const char* what;
    int warnings;
    // The void return is what allows ASSERT macros in these functions; a failed one leaves only
    // the function, and the pop in the loop still runs.
    std::function<void()> pushed;  // runs while the execution program is pushed
  };
  QVProgram* inner = nullptr;
  // Must come before the table, because the functions in it copy the pointer when the table is
  // built.
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &inner));
  const Case cases[] = {
      {"no call", 1, [] {}},
      {"an unrecorded query only", 1,
       [] {
         cl_uint count = 0;
         clGetPlatformIDs(0, nullptr, &count);
       }},
      {"a recorded call", 0, [this] { EXPECT_EQ(CL_SUCCESS, clFinish(m_queue)); }},
      // The calls went into a program pushed above it: nothing to say of either.
      {"a recorded call into a program pushed above", 0,
       [this, inner] {
         ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(inner));
         EXPECT_EQ(CL_SUCCESS, clFinish(m_queue));
         Vorn_TreeNodePopStack();
       }},
      {"a program pushed above that gained nothing", 2,
       [inner] {
         // Both pops warn here, inner's first and then that of m_pkExec. Both programs already
         // hold a clFinish from earlier cases, so the warning depends on what was recorded since
         // the push, not on whether the program is empty.
         ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(inner));
         Vorn_TreeNodePopStack();
       }},
  };
  for (const Case& c : cases) {
    CLogCapture log;
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(m_pkExec));
    c.pushed();
    EXPECT_EQ(QV_STATUS_OK, Vorn_TreeNodePopStack());
    EXPECT_EQ(c.warnings, ErrorsWith(log, kNothingRecorded)) << c.what;
    // With both counts equal, no other error was logged.
    EXPECT_EQ(c.warnings, log.Errors()) << c.what;
  }
  Vorn_TreeNodeRelease(inner);
}

TEST_F(Warnings, SaveWhileStillPushedWarnsOnce) {
  std::vector<char> buffer(4096);
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(m_pkExec));
  ASSERT_EQ(CL_SUCCESS, clFinish(m_queue));
  std::string path = ::testing::TempDir() + "diagnostics_pushed.vorn";
  {
    // The execution program is a child of the saved root.
    CLogCapture log;
    // The warning does not fail the save: the status is still OK.
    EXPECT_EQ(QV_STATUS_OK, Vorn_SaveToFile(m_pkHandle, path.c_str()));
    EXPECT_EQ(QV_STATUS_OK, Vorn_SaveToBuffer(m_pkHandle, buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_EQ(1, ErrorsWith(log, std::string("Vorn_SaveToFile: program(")));
    EXPECT_EQ(1, ErrorsWith(log, std::string("Vorn_SaveToBuffer: program(")));
    // One line for each of the two saves, and the next check shows that they logged no other
    // error.
    EXPECT_EQ(2, ErrorsWith(log, kStillPushed));
    EXPECT_EQ(2, log.Errors());
  }
  EXPECT_EQ(QV_STATUS_OK, Vorn_TreeNodePopStack());
  {
    // A normal record: popped before the save.
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, Vorn_SaveToFile(m_pkHandle, path.c_str()));
    EXPECT_EQ(QV_STATUS_OK, Vorn_SaveToBuffer(m_pkHandle, buffer.data(), static_cast<int>(buffer.size())));
    EXPECT_EQ(0, log.Errors());
  }
  {
    // A program pushed that the saved trees do not hold.
    QVProgram* other = nullptr;
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &other));
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(other));
    ASSERT_EQ(CL_SUCCESS, clFinish(m_queue));
    // The capture starts after the recording, so it holds only what the save logs. The check comes
    // before the pop for the same reason.
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, Vorn_SaveToFile(m_pkHandle, path.c_str()));
    EXPECT_EQ(0, log.Errors());
    Vorn_TreeNodePopStack();
    Vorn_TreeNodeRelease(other);
  }
  std::remove(path.c_str());
}

}  // namespace
