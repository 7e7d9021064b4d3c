#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AndroidLog.h"
#include "JsonLog.h"
#include "Log.h"
#include "LogFile.h"

using namespace QV;

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { m_ulSaved = GetDebugMask(); }
  void TearDown() override {
    LogSetStderr(false);
    QVDebug_SetLevel(m_ulSaved);
    LogSetStderr(true);
  }
  // Lines logged while `fn` runs with the given mask in force.
  template <class F>
  std::vector<CLogEntry> Capture(unsigned long mask, F fn) {
    LogSetStderr(false);
    QVDebug_SetLevel(mask);
    LogCaptureStart();
    fn();
    auto lines = LogCaptureStop();
    LogSetStderr(true);
    return lines;
  }
  unsigned long m_ulSaved = 7;
};

}  // namespace

TEST_F(LogTest, LevelsPrioritiesAndLineFormats) {
  struct Case {
    unsigned long mask, level;
    const char* tag;
    bool shown;
    int priority;
    const char* line;
  } cases[] = {
      {~0UL, 0, nullptr, false, 0, ""},
      {~0UL, 1, "Run", true, LOG_ERROR, "file.cpp:12: m\n"},
      {~0UL, 2, nullptr, true, LOG_ERROR, "file.cpp:12: m\n"},
      {~0UL, 4, "Run", true, LOG_WARN, "file.cpp:12: m\n"},
      {~0UL, 8, "Run", true, LOG_DEBUG, "[Run]file.cpp:12: m\n"},
      {~0UL, 8, nullptr, true, LOG_DEBUG, "file.cpp:12: m\n"},
      {~0UL, 16, "Run", true, LOG_INFO, "file.cpp:12: m\n"},
      {~0UL, 32, "Api", true, LOG_VERBOSE, "[Api]file.cpp:12: m\n"},
      {~0UL, 32, nullptr, true, LOG_VERBOSE, "file.cpp:12: m\n"},
      {1UL, 3, "Tree", true, LOG_DEBUG, "[Tree]file.cpp:12: m\n"},  // any bit shows it
      {4UL, 3, nullptr, false, 0, ""},
      {7UL, 32, "Api", false, 0, ""},
      {~0UL, 64, nullptr, true, LOG_DEBUG, "file.cpp:12: m\n"},
  };
  for (const Case& c : cases) {
    auto lines = Capture(c.mask, [&] { QVDebug_Printf(c.level, c.tag, "/a/b/file.cpp", 12, "%s", "m"); });
    // The mask change itself may log a warning first; look at the last line.
    bool shown = !lines.empty() && lines.back().m_kText.find(": m\n") != std::string::npos;
    EXPECT_EQ(c.shown, shown) << c.level;
    if (!shown || !c.shown) continue;
    EXPECT_EQ(c.priority, lines.back().m_iPriority) << c.level;
    EXPECT_EQ("Vorn", lines.back().m_kTag);
    EXPECT_EQ(c.line, lines.back().m_kText) << c.level;
  }
}

TEST_F(LogTest, FileNamesAndLongMessages) {
  std::string big(5000, 'x');
  auto lines = Capture(~0UL, [&] {
    QVDebug_Printf(4, nullptr, "plain.cpp", 7, "%s", big.c_str());
    QVDebug_Printf(4, nullptr, "dir/", 8, "z");
  });
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("plain.cpp:7: " + big + "\n", lines[lines.size() - 2].m_kText);
  EXPECT_EQ(":8: z\n", lines.back().m_kText);
}

TEST_F(LogTest, NullFormatLogsNothing) {
  const char* none = nullptr;
  auto lines = Capture(~0UL, [&] { QVDebug_Printf(1, "tag", "f.cpp", 1, none); });
  EXPECT_TRUE(lines.empty());
}

TEST_F(LogTest, SetLevelWarnsUnderTheOldMask) {
  LogSetStderr(false);
  QVDebug_SetLevel(7);
  LogCaptureStart();
  QVDebug_SetLevel(0);
  QVDebug_Printf(1, nullptr, "f", 1, "hidden");
  QVDebug_SetLevel(4);  // silent: the mask in force shows nothing
  QVDebug_Printf(4, nullptr, "f", 1, "warn");
  auto lines = LogCaptureStop();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].m_kText.find("Set debug level (0x0)"));
  EXPECT_EQ("f:1: warn\n", lines[1].m_kText);
}

TEST(JsonLog, ShapesOfMembersAndArrays) {
  CJsonLog log;
  log.EnterObjectScope();
  log.Log("k", "%s", "v\"q\nr");
  log.Log("empty", std::vector<CObject*>{});
  log.Log("items", std::vector<std::string>{"a", "b"});
  log.Log("text", std::string("a\"b\\\n"));
  log.Log("none", static_cast<const CObject*>(nullptr));
  log.LeaveObjectScope();
  EXPECT_EQ(
      "{\n\"k\" : \"v\\\"q\\nr\",\n\"empty\" : \n[\n],\n\"items\" : \n[\n\"a\",\n\"b\"\n],\n"
      "\"text\" : \n[\n\"a\\\"b\\\\\",\n\"\"\n],\n\"none\" : \"nullptr\"\n}",
      log.Text());
}

TEST(TextLog, SaveAndClear) {
  CLog log;
  log.Log("%d-", 1);
  log.Log("%s", "two");
  std::string path = std::string(::testing::TempDir()) + "vorn_textlog.txt";
  ASSERT_TRUE(log.Save(path.c_str()));
  FILE* f = std::fopen(path.c_str(), "r");
  char buf[16] = {};
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(5u, std::fread(buf, 1, sizeof buf, f));
  std::fclose(f);
  EXPECT_STREQ("1-two", buf);
  std::remove(path.c_str());
  EXPECT_FALSE(log.Save("/nonexistent-dir/x.txt"));
  log.Clear();
  EXPECT_EQ("", log.Text());
}
