#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AndroidLog.h"
#include "Config.h"
#include "vorn/QVCore.h"

using QV::CConfig;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Leaves the process-wide configuration as it found it.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bRecord = QVConfig_IsRecordEnable();
    m_kPath = ::testing::TempDir() + "vorn_profile_" + std::to_string(getpid()) + ".txt";
  }
  void TearDown() override {
    CConfig& c = CConfig::GetInstance();
    QVConfig_EnableRecord(m_bRecord);
    QVConfig_DebugBitTrue(false);
    c.m_bProfileCL = false;
    c.ClearProfileLog();
    std::remove(m_kPath.c_str());
  }
  bool m_bRecord = true;
  std::string m_kPath;
};

}  // namespace

TEST_F(ConfigTest, DefaultsOfAFreshInstance) {
  CConfig& c = CConfig::GetInstance();
  EXPECT_TRUE(QVConfig_IsRecordEnable());
  EXPECT_FALSE(c.m_bProfileCL);
  EXPECT_FALSE(c.m_bDebugBitTrue);
  EXPECT_EQ(&c, &CConfig::GetInstance());
}

TEST_F(ConfigTest, SwitchesSetTheirFlags) {
  CConfig& c = CConfig::GetInstance();
  for (bool on : {false, true, false}) {
    EXPECT_EQ(QVConfig_EnableRecord(on), QV_STATUS_OK);
    EXPECT_EQ(QVConfig_IsRecordEnable(), on);
    EXPECT_EQ(c.m_bRecordEnable, on);
    EXPECT_EQ(QVConfig_DebugBitTrue(on), QV_STATUS_OK);
    EXPECT_EQ(c.m_bDebugBitTrue, on);
  }
}

TEST_F(ConfigTest, StartClearsTheLogAndTurnsProfilingOn) {
  CConfig& c = CConfig::GetInstance();
  c.AppendProfileLine("stale\n");
  EXPECT_EQ(QVConfig_StartProfileCL(), QV_STATUS_OK);
  EXPECT_TRUE(c.m_bProfileCL);
  EXPECT_EQ(c.GetProfileLogText(), "");
  c.AppendProfileLine("one\n");
  EXPECT_EQ(QVConfig_StartProfileCL(), QV_STATUS_OK);
  EXPECT_TRUE(c.m_bProfileCL);
  EXPECT_EQ(c.GetProfileLogText(), "");
}

TEST_F(ConfigTest, EndWritesTheLinesInOrderAndClearsTheLog) {
  CConfig& c = CConfig::GetInstance();
  ASSERT_EQ(QVConfig_StartProfileCL(), QV_STATUS_OK);
  c.AppendProfileLine("first\n");
  c.AppendProfileLine("second\n");
  EXPECT_EQ(QVConfig_EndProfileCL(m_kPath.c_str()), QV_STATUS_OK);
  EXPECT_FALSE(c.m_bProfileCL);
  EXPECT_EQ(ReadFile(m_kPath), "first\nsecond\n");
  EXPECT_EQ(c.GetProfileLogText(), "");
}

TEST_F(ConfigTest, EndWithoutStartWritesWhatWasCollected) {
  EXPECT_EQ(QVConfig_EndProfileCL(m_kPath.c_str()), QV_STATUS_OK);
  EXPECT_EQ(access(m_kPath.c_str(), F_OK), 0);
  EXPECT_EQ(ReadFile(m_kPath), "");

  CConfig::GetInstance().AppendProfileLine("left over\n");
  EXPECT_EQ(QVConfig_EndProfileCL(m_kPath.c_str()), QV_STATUS_OK);
  EXPECT_EQ(ReadFile(m_kPath), "left over\n");
}

TEST_F(ConfigTest, EndToAnUnwritablePathStillEndsAndClears) {
  CConfig& c = CConfig::GetInstance();
  ASSERT_EQ(QVConfig_StartProfileCL(), QV_STATUS_OK);
  c.AppendProfileLine("lost\n");
  EXPECT_EQ(QVConfig_EndProfileCL("/nonexistent-vorn-dir/profile.txt"), QV_STATUS_OK);
  EXPECT_FALSE(c.m_bProfileCL);
  EXPECT_EQ(c.GetProfileLogText(), "");
}

TEST_F(ConfigTest, EndWithNullPathIsRefusedAndChangesNothing) {
  CConfig& c = CConfig::GetInstance();
  ASSERT_EQ(QVConfig_StartProfileCL(), QV_STATUS_OK);
  c.AppendProfileLine("kept\n");
  QV::LogSetStderr(false);
  QV::LogCaptureStart();
  EXPECT_EQ(QVConfig_EndProfileCL(nullptr), QV_STATUS_INVALID_ARGUMENT);
  auto lines = QV::LogCaptureStop();
  QV::LogSetStderr(true);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].m_iPriority, QV::LOG_ERROR);
  EXPECT_NE(lines[0].m_kText.find(": invalid parameter\n"), std::string::npos);
  EXPECT_TRUE(c.m_bProfileCL);
  EXPECT_EQ(c.GetProfileLogText(), "kept\n");
}
