// Device queries on PoCL; the driver version inside a version text.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CommandTestUtil.h"
#include "cl/CLDeviceQueries.h"

using namespace QV;
using vorn_test::CLogCapture;

class DeviceInfo : public vorn_test::CCLDeviceFixture {};

TEST_F(DeviceInfo, ListsTheDeviceOfThePlatform) {
  std::map<std::string, std::string> info;
  CLogCapture log(7 | QV_LEVEL_DEBUG);
  EXPECT_EQ(QV_STATUS_OK, CLUtils().GetOpenCLDeviceInfo(info));
  EXPECT_EQ(1, log.Count("GetOpenCLDeviceInfo: Number of devices is 1"));
  ASSERT_EQ(1u, info.size());
  EXPECT_EQ(DeviceText(CL_DEVICE_VERSION), info.at(DeviceText(CL_DEVICE_NAME)));
}

TEST_F(DeviceInfo, EntriesAlreadyInTheMapCount) {
  std::map<std::string, std::string> info{{"Other device", "OpenCL 1.2"}};
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, CLUtils().GetOpenCLDeviceInfo(info));
  EXPECT_EQ(2u, info.size());
  // Asking again replaces the device's version, adds nothing.
  info[DeviceText(CL_DEVICE_NAME)] = "stale";
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, CLUtils().GetOpenCLDeviceInfo(info));
  EXPECT_EQ(DeviceText(CL_DEVICE_VERSION), info.at(DeviceText(CL_DEVICE_NAME)));
}

TEST(DriverVersionNumber, BetweenSecondPointAndHyphen) {
  struct Case {
    const char* version;
    const char* number;
  } cases[] = {
      {"OpenCL 3.0 x1.abc-12", "abc"},
      {"OpenCL 3.0", ""},
      {"OpenCL 3.0 x1.abc", ""},
      {"OpenCL 3.0 v1.r38p1-01eac0.9e5d", "r38p1"},
      {"OpenCL 3.0 v1.-x", ""},
      {"", ""},
      {"1.2-3.4-5", "4"},
  };
  CLUtils utils;
  for (const Case& k : cases) {
    CLogCapture log(7 | QV_LEVEL_DEBUG);
    EXPECT_EQ(k.number, utils.GetOpenCLDriverVersionNumber(k.version)) << k.version;
    EXPECT_EQ(1, log.Count(std::string("GetOpenCLDriverVersionNumber: Version Number of \"") + k.version +
                           "\" is " + k.number));
  }
}
