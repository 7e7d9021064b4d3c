#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AndroidLog.h"
#include "Config.h"
#include "ContextTls.h"
#include "Program.h"
#include "vorn/QVCore.h"

using QV::CContextTls;
using QV::CDisableProgramStack;
using QV::CPointer;
using QV::CProgram;

namespace {

// A program that reports its deletion.
class CTrackedProgram : public CProgram {
 public:
  explicit CTrackedProgram(std::atomic<int>* deleted) : m_piDeleted(deleted) {}
  ~CTrackedProgram() override { ++*m_piDeleted; }

 private:
  std::atomic<int>* m_piDeleted;
};

// Each test starts and ends with an empty, enabled stack and recording on.
class ContextTlsTest : public ::testing::Test {
 protected:
  void SetUp() override { QVConfig_EnableRecord(true); }
  void TearDown() override {
    QVConfig_EnableRecord(true);
    QV::CProgramStack& stack = CContextTls::GetInstance()->m_kProgramStack;
    stack.Clear();
    stack.Enable();
  }
};

}  // namespace

TEST_F(ContextTlsTest, PushPopAndTopHoldReferences) {
  CPointer<CProgram> a(new CProgram), b(new CProgram);
  EXPECT_EQ(QVProgramStack_GetTop(), nullptr);
  EXPECT_EQ(QVProgramStack_Push(a), QV_STATUS_OK);
  EXPECT_EQ(QVProgramStack_Push(b), QV_STATUS_OK);
  EXPECT_EQ(a->GetReferences(), 2);
  EXPECT_EQ(QVProgramStack_GetTop(), b.Get());
  EXPECT_EQ(b->GetReferences(), 2);  // GetTop takes no reference
  QVProgramStack_Pop();
  EXPECT_EQ(b->GetReferences(), 1);
  EXPECT_EQ(QVProgramStack_GetTop(), a.Get());
  QVProgramStack_Pop();
  EXPECT_EQ(a->GetReferences(), 1);
  EXPECT_EQ(QVProgramStack_GetTop(), nullptr);
  QVProgramStack_Pop();  // an empty stack stays empty
  EXPECT_EQ(QVProgramStack_GetTop(), nullptr);
}

TEST_F(ContextTlsTest, PopReleasesTheLastReference) {
  std::atomic<int> deleted{0};
  ASSERT_EQ(QVProgramStack_Push(new CTrackedProgram(&deleted)), QV_STATUS_OK);
  EXPECT_EQ(deleted, 0);
  QVProgramStack_Pop();
  EXPECT_EQ(deleted, 1);
}

TEST_F(ContextTlsTest, NullPushIsRefusedWhileRecording) {
  QV::LogSetStderr(false);
  QV::LogCaptureStart();
  EXPECT_EQ(QVProgramStack_Push(nullptr), QV_STATUS_INVALID_ARGUMENT);
  auto lines = QV::LogCaptureStop();
  QV::LogSetStderr(true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].m_iPriority, QV::LOG_ERROR);
  EXPECT_NE(lines[0].m_kText.find(": invalid parameter\n"), std::string::npos);
  EXPECT_EQ(QVProgramStack_GetTop(), nullptr);
}

TEST_F(ContextTlsTest, RecordingOffIgnoresPushAndPopButNotGetTop) {
  CPointer<CProgram> before(new CProgram), during(new CProgram);
  ASSERT_EQ(QVProgramStack_Push(before), QV_STATUS_OK);
  QVConfig_EnableRecord(false);
  EXPECT_EQ(QVProgramStack_Push(during), QV_STATUS_OK);
  EXPECT_EQ(QVProgramStack_Push(nullptr), QV_STATUS_OK);
  EXPECT_EQ(during->GetReferences(), 1);
  EXPECT_EQ(QVProgramStack_GetTop(), before.Get());
  QVProgramStack_Pop();
  EXPECT_EQ(QVProgramStack_GetTop(), before.Get());
  QVConfig_EnableRecord(true);
  QVProgramStack_Pop();
  EXPECT_EQ(QVProgramStack_GetTop(), nullptr);
}

TEST_F(ContextTlsTest, GuardHidesTheTopUntilTheOutermostGuardEnds) {
  CPointer<CProgram> p(new CProgram);
  ASSERT_EQ(QVProgramStack_Push(p), QV_STATUS_OK);
  {
    CDisableProgramStack outer;
    EXPECT_EQ(QVProgramStack_GetTop(), nullptr);
    {
      CDisableProgramStack inner;
      EXPECT_EQ(QVProgramStack_GetTop(), nullptr);
    }
    EXPECT_EQ(QVProgramStack_GetTop(), nullptr);  // still inside the outer call
  }
  EXPECT_EQ(QVProgramStack_GetTop(), p.Get());
  EXPECT_EQ(p->GetReferences(), 2);
}

TEST_F(ContextTlsTest, EachThreadHasItsOwnStack) {
  CPointer<CProgram> mine(new CProgram);
  ASSERT_EQ(QVProgramStack_Push(mine), QV_STATUS_OK);
  CContextTls* main = CContextTls::GetInstance();
  CProgram* seenFirst = mine;
  CContextTls* other = nullptr;
  std::thread t([&] {
    other = CContextTls::GetInstance();
    seenFirst = QVProgramStack_GetTop();
    CPointer<CProgram> theirs(new CProgram);
    QVProgramStack_Push(theirs);
    EXPECT_EQ(QVProgramStack_GetTop(), theirs.Get());
    QVProgramStack_Pop();
  });
  t.join();
  EXPECT_NE(other, main);
  EXPECT_EQ(seenFirst, nullptr);
  EXPECT_EQ(QVProgramStack_GetTop(), mine.Get());
}

TEST_F(ContextTlsTest, ThreadExitReleasesProgramsStillPushed) {
  std::atomic<int> deleted{0};
  CPointer<CProgram> shared(new CTrackedProgram(&deleted));
  std::thread t([&] {
    QVProgramStack_Push(new CTrackedProgram(&deleted));  // only the stack holds it
    QVProgramStack_Push(shared);
    EXPECT_EQ(shared->GetReferences(), 2);
  });
  t.join();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(shared->GetReferences(), 1);
}
