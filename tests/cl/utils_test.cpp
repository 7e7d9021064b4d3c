#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CommandTestUtil.h"
#include "vorn/QVCore.h"

using vorn_test::CLogCapture;

TEST(CompareAsFloatTest, TolerancesAndResults) {
  struct Case {
    std::vector<float> result, golden;
    size_t bytes;
    int expected;
  } cases[] = {
      {{1.0f, 0.005f}, {1.0099f, 0.0050999f}, 8, 0},  // relative and absolute tolerance
      {{101.5f}, {100.0f}, 4, 30},
      {{0.0002f}, {0.0f}, 4, 30},
      {{0.00005f}, {0.0f}, 4, 0},
      {{1.0f, 2.0f, 99.0f}, {1.0f, 2.0f, 0.0f}, 10, 0},  // trailing bytes ignored
      {{1.0f, 2.0f, 99.0f}, {1.0f, 2.0f, 0.0f}, 12, 30},
      {{NAN, 1.0f}, {1.0f, NAN}, 8, 0},  // NaN never mismatches
      {{-5.0f}, {-5.04f}, 4, 0},
  };
  for (const Case& c : cases) {
    CLogCapture log;
    EXPECT_EQ(c.expected, QVUtils_CompareAsFloat(c.result.data(), c.golden.data(), c.bytes)) << c.bytes;
    EXPECT_EQ(c.expected == 0 ? 1 : 0, log.Count("Result is matched!!"));
  }
}

TEST(CompareAsFloatTest, InvalidArgumentsAndShortSizes) {
  float v[1] = {1.0f};
  struct Case {
    const float *result, *golden;
    size_t bytes;
    int expected;
  } cases[] = {{nullptr, v, 4, 17}, {v, nullptr, 4, 17}, {v, v, 0, 17}, {v, v, 3, 30}};
  for (const Case& c : cases) {
    CLogCapture log;
    EXPECT_EQ(c.expected, QVUtils_CompareAsFloat(c.result, c.golden, c.bytes));
    EXPECT_EQ(c.expected == 17 ? 1 : 0, log.Count("invalid parameter"));
    EXPECT_EQ(c.expected == 30 ? 1 : 0, log.Count("Compare size is zero!!"));
  }
}

TEST(CompareAsFloatTest, LogsFirstTenValuesAndStopsAtEleventhMismatch) {
  std::vector<float> result(15, 1.0f), golden(15, 2.0f);
  CLogCapture log;
  EXPECT_EQ(30, QVUtils_CompareAsFloat(result.data(), golden.data(), result.size() * 4));
  EXPECT_EQ(11, log.Count("Result is not matched to golden value"));
  EXPECT_EQ(1, log.Count("Check Result 0 = 1.000000"));
  EXPECT_EQ(1, log.Count("Check Golden 9 = 2.000000"));
  EXPECT_EQ(0, log.Count("Check Result 10 = 1.000000"));
  EXPECT_EQ(1, log.Count("Result 10 = 1.000000"));
  EXPECT_EQ(0, log.Count("Result 11 = 1.000000"));
  EXPECT_EQ(0, log.Count("Result is matched!!"));
}
