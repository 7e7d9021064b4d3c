// Trace sections with the test stand-in for "libandroid.so" on the library
// search path: it is opened at start-up and counts the calls it gets.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "Config.h"
#include "TraceSections.h"
#include "vorn/QVCore.h"

using QV::CConfig;
using QV::CScopedTrace;

namespace {

// What the stand-in saw; `loaded` is false when it is not in the process.
struct CStubCounts {
  bool loaded = false;
  int begins = 0, ends = 0, isEnabledCalls = 0;
  std::string lastName;
};

CStubCounts Counts() {
  CStubCounts c;
  void* lib = dlopen("libandroid.so", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return c;
  auto count = [lib](const char* name) {
    auto fn = reinterpret_cast<int (*)()>(dlsym(lib, name));
    return fn ? fn() : -1;
  };
  c.loaded = true;
  c.begins = count("AtraceStub_Begins");
  c.ends = count("AtraceStub_Ends");
  c.isEnabledCalls = count("AtraceStub_IsEnabledCalls");
  auto last = reinterpret_cast<const char* (*)()>(dlsym(lib, "AtraceStub_LastName"));
  c.lastName = last ? last() : "";
  dlclose(lib);
  return c;
}

class SysTraceAndroidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_kBefore = Counts();
    ASSERT_TRUE(m_kBefore.loaded) << "the stand-in libandroid.so was not opened at start-up";
    QV::LogSetStderr(false);
    QV::LogCaptureStart();
  }
  void TearDown() override {
    CConfig::GetInstance().m_bProfileCL = false;
    std::vector<QV::CLogEntry> lines = QV::LogCaptureStop();
    QV::LogSetStderr(true);
    for (const QV::CLogEntry& e : lines)
      if (!m_bExpectLog) ADD_FAILURE() << "unexpected log line: " << e.m_kText;
  }
  // Sections begun and ended since the test started.
  std::pair<int, int> Sections() const {
    CStubCounts now = Counts();
    return {now.begins - m_kBefore.begins, now.ends - m_kBefore.ends};
  }
  CStubCounts m_kBefore;
  bool m_bExpectLog = false;
};

}  // namespace

TEST_F(SysTraceAndroidTest, BeginAndEndReachThePlatform) {
  QVSysTrace_Begin("CCLFinish");
  EXPECT_EQ(Counts().lastName, "CCLFinish");
  QVSysTrace_Begin("%s(%d)", "CCLFlush", 7);
  EXPECT_EQ(Counts().lastName, "CCLFlush(7)");
  QVSysTrace_End();
  QVSysTrace_End();
  EXPECT_EQ(Sections(), std::make_pair(2, 2));
  EXPECT_EQ(Counts().isEnabledCalls, 0);  // looked up, never called
}

TEST_F(SysTraceAndroidTest, LongNamesAreCutTo127Characters) {
  std::string name(200, 'n');
  name[126] = 'e';
  QVSysTrace_Begin("%s", name.c_str());
  QVSysTrace_End();
  EXPECT_EQ(Counts().lastName, name.substr(0, 127));
}

TEST_F(SysTraceAndroidTest, ScopedTraceOpensAndClosesWithProfiling) {
  CConfig& config = CConfig::GetInstance();
  struct Case {
    bool atStart, atEnd;
    int begins, ends;
  } cases[] = {
      {false, false, 0, 0},
      {true, true, 1, 1},
      {true, false, 1, 0},  // switched off during the run: left open
      {false, true, 0, 0},  // switched on during the run: nothing to end
  };
  for (const Case& c : cases) {
    CStubCounts before = Counts();
    {
      config.m_bProfileCL = c.atStart;
      CScopedTrace trace("CCLEnqueueNDRangeKernel");
      config.m_bProfileCL = c.atEnd;
    }
    CStubCounts after = Counts();
    EXPECT_EQ(after.begins - before.begins, c.begins) << c.atStart << c.atEnd;
    EXPECT_EQ(after.ends - before.ends, c.ends) << c.atStart << c.atEnd;
    if (c.begins) {
      EXPECT_EQ(after.lastName, "CCLEnqueueNDRangeKernel");
    }
  }
}

TEST_F(SysTraceAndroidTest, NestedScopesStayBalanced) {
  CConfig::GetInstance().m_bProfileCL = true;
  {
    CScopedTrace outer("CProgram");
    {
      CScopedTrace inner("CCLSetKernelArg");
      EXPECT_EQ(Sections(), std::make_pair(2, 0));
    }
    EXPECT_EQ(Sections(), std::make_pair(2, 1));
  }
  EXPECT_EQ(Sections(), std::make_pair(2, 2));
}

TEST_F(SysTraceAndroidTest, ExitClosesTheLibraryAndInitReopensIt) {
  m_bExpectLog = true;
  QVSysTrace_Exit();
  EXPECT_FALSE(Counts().loaded);
  QVSysTrace_Exit();  // already closed: nothing
  QVSysTrace_Begin("CCLFinish");
  QVSysTrace_End();
  std::vector<QV::CLogEntry> lines = QV::LogCaptureStop();
  ASSERT_EQ(lines.size(), 2u);
  for (const QV::CLogEntry& e : lines) {
    EXPECT_EQ(e.m_iPriority, QV::LOG_ERROR);
    EXPECT_NE(e.m_kText.find(": Trace function not ready\n"), std::string::npos) << e.m_kText;
  }

  QV::LogCaptureStart();
  QVSysTrace_Init();
  EXPECT_TRUE(QV::LogCaptureStop().empty());
  ASSERT_TRUE(Counts().loaded);
  CStubCounts reopened = Counts();  // counts start again with the reloaded library
  QVSysTrace_Begin("again");
  QVSysTrace_End();
  EXPECT_EQ(Counts().begins - reopened.begins, 1);
  EXPECT_EQ(Counts().ends - reopened.ends, 1);
  QV::LogCaptureStart();
}

// A library without ATrace_isEnabled, in a process started with it on the
// search path: start-up says so, begin is not ready, end still works.
TEST(SysTraceAndroidPartialTest, MissingSymbolIsLoggedAndBeginIsNotReady) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("LD_LIBRARY_PATH", VORN_TEST_ANDROID_PARTIAL_DIR, 1);
  EXPECT_EXIT(
      {
        CStubCounts before = Counts();
        QV::LogSetStderr(false);
        QV::LogCaptureStart();
        QVSysTrace_Begin("CCLFinish");
        QVSysTrace_End();
        std::vector<QV::CLogEntry> lines = QV::LogCaptureStop();
        CStubCounts after = Counts();
        bool ok = before.loaded && after.begins == before.begins && after.ends == before.ends + 1 &&
                  lines.size() == 1 &&
                  lines[0].m_kText.find(": Trace function not ready\n") != std::string::npos;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Can't find ATrace_XXXX symbol");
}
