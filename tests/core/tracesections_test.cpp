// Trace sections where the platform has no "libandroid.so".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AndroidLog.h"
#include "Config.h"
#include "TraceSections.h"
#include "vorn/QVCore.h"

using QV::CConfig;
using QV::CScopedTrace;

namespace {

class SysTraceTest : public ::testing::Test {
 protected:
  void TearDown() override { CConfig::GetInstance().m_bProfileCL = false; }

  // Texts of the lines logged while `fn` runs; all of them must be errors.
  template <class F>
  static std::vector<std::string> Logged(F fn) {
    QV::LogSetStderr(false);
    QV::LogCaptureStart();
    fn();
    std::vector<std::string> texts;
    for (const QV::CLogEntry& e : QV::LogCaptureStop()) {
      EXPECT_EQ(e.m_iPriority, QV::LOG_ERROR) << e.m_kText;
      texts.push_back(e.m_kText.substr(e.m_kText.find(": ") + 2));
    }
    QV::LogSetStderr(true);
    return texts;
  }
};

const std::string kNotReady = "Trace function not ready\n";

}  // namespace

TEST_F(SysTraceTest, InitWithoutTheLibraryLogsAndKeepsWorking) {
  auto lines = Logged([] { QVSysTrace_Init(); });
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Can't load libandroid.so (", 0), 0u) << lines[0];
  EXPECT_TRUE(Logged([] { QVSysTrace_Exit(); }).empty());
}

TEST_F(SysTraceTest, BeginAndEndSayTracingIsNotReady) {
  std::string longName(200, 'x');
  EXPECT_EQ(Logged([] { QVSysTrace_Begin("CCLFinish"); }), std::vector<std::string>{kNotReady});
  EXPECT_EQ(Logged([&] { QVSysTrace_Begin("%s", longName.c_str()); }),
            std::vector<std::string>{kNotReady});
  EXPECT_EQ(Logged([] { QVSysTrace_End(); }), std::vector<std::string>{kNotReady});
}

TEST_F(SysTraceTest, ScopedTraceFollowsTheProfilingFlag) {
  CConfig& config = CConfig::GetInstance();
  struct Case {
    bool atStart, atEnd;
    size_t lines;  // "not ready" once per section call made
  } cases[] = {
      {false, false, 0},
      {true, true, 2},
      {true, false, 1},   // switched off during the run: the section is left open
      {false, true, 0},   // switched on during the run: no section was begun
  };
  for (const Case& c : cases) {
    auto lines = Logged([&] {
      config.m_bProfileCL = c.atStart;
      CScopedTrace trace("CCLEnqueueMapBuffer");
      config.m_bProfileCL = c.atEnd;
    });
    EXPECT_EQ(lines, std::vector<std::string>(c.lines, kNotReady)) << c.atStart << c.atEnd;
  }
}
