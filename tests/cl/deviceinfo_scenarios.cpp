// Device queries and context replay on the test platform library, which can
// list a device several times, rename it and fail calls. Each scenario runs
// in a process of its own with the library's environment (CMakeLists.txt).
#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "ContextLocal.h"
#include "ProcessTests.h"
#include "TestPlatform.h"
#include "cl/CLCreateContext.h"
#include "cl/CLDeviceQueries.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Scenario;

namespace {

const cl_device_id kRecDevice = reinterpret_cast<cl_device_id>(0x1000);
const cl_context kRecContext = reinterpret_cast<cl_context>(0x2000);

// A loaded context command recorded for one device of the given name.
CPointer<CCLCreateContext> LoadContext(const std::string& name, const std::vector<int64_t>& properties = {}) {
  CBodyWriter w;
  w.Root("CCLCreateContext", 0x77).I32(static_cast<int32_t>(properties.size()));
  for (int64_t p : properties) w.U64(static_cast<uint64_t>(p));
  w.I32(1).Str(name).U64(0x1000).Str(name).Str("OpenCL 3.0").U64(0x2000);
  CStream stream;
  const std::vector<char>& body = w.Bytes();
  if (stream.Load(body.data(), static_cast<int>(body.size()), 0) != 1 || stream.GetObjectCount() != 1) return {};
  return CPointer<CCLCreateContext>(stream.GetObjectAt(0)->As<CCLCreateContext>());
}

// Replays a context command (the replay releases the live context it made).
int Replay(CCLCreateContext* command, CContextLocal& replay) { return command->Run(QV_PROGRAM_ANY, &replay); }

std::vector<cl_device_id> Devices(cl_uint capacity = 64) {
  cl_platform_id platform = nullptr;
  QV::clGetPlatformIDs(1, &platform, nullptr);
  std::vector<cl_device_id> devices(capacity);
  cl_uint count = 0;
  QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, capacity, devices.data(), &count);
  devices.resize(count < capacity ? count : capacity);
  return devices;
}

std::string RealName() {
  std::string name;
  std::vector<cl_device_id> devices = Devices(1);
  if (!devices.empty()) CLGetDeviceText(devices[0], CL_DEVICE_NAME, name);
  return name;
}

}  // namespace

// VORN_TESTCL_DEVICES=3: one device listed three times.
TEST_F(Scenario, DeviceQueryDuplicateNames) {
  std::map<std::string, std::string> info;
  CLogCapture log(7 | QV_LEVEL_DEBUG);
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, CLUtils().GetOpenCLDeviceInfo(info));
  EXPECT_EQ(1, log.Count("GetOpenCLDeviceInfo: Number of devices is 3"));
  EXPECT_EQ(1u, info.size());

  std::vector<cl_device_id> devices = Devices();
  ASSERT_EQ(3u, devices.size());
  CCLCreateContext record;
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, record.Record(nullptr, 3, devices.data(), kRecContext));
  EXPECT_EQ(1u, record.GetDeviceIds().size());

  // A replay selects one live device for the one recorded name.
  CPointer<CCLCreateContext> c = LoadContext(RealName());
  ASSERT_TRUE(c.Get());
  CContextLocal replay;
  EXPECT_EQ(QV_STATUS_OK, Replay(c, replay));
  EXPECT_EQ(devices[0], QVResMap_Get(&replay, kRecDevice));
}

// VORN_TESTCL_DEVICES=40: only the first 32 devices are read.
TEST_F(Scenario, DeviceQueryMoreThan32Devices) {
  std::map<std::string, std::string> info;
  CLogCapture log(7 | QV_LEVEL_DEBUG);
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, CLUtils().GetOpenCLDeviceInfo(info));
  EXPECT_EQ(1, log.Count("GetOpenCLDeviceInfo: Number of devices is 40"));
  EXPECT_EQ(1u, info.size());
  CPointer<CCLCreateContext> c = LoadContext(RealName());
  ASSERT_TRUE(c.Get());
  CContextLocal replay;
  EXPECT_EQ(QV_STATUS_OK, Replay(c, replay));
}

// VORN_TESTCL_DEVICE_NAME / _VERSION: a device of another kind.
TEST_F(Scenario, DeviceQueryOtherNameAndVersion) {
  std::map<std::string, std::string> info;
  EXPECT_EQ(QV_STATUS_OK, CLUtils().GetOpenCLDeviceInfo(info));
  ASSERT_EQ(1u, info.count("Mali-G78"));
  EXPECT_EQ("OpenCL 3.0 v1.r38p1-01eac0", info["Mali-G78"]);
  EXPECT_EQ("r38p1", CLUtils().GetOpenCLDriverVersionNumber(info["Mali-G78"]));

  CPointer<CCLCreateContext> mali = LoadContext("Mali-G78");
  ASSERT_TRUE(mali.Get());
  CContextLocal replay;
  EXPECT_EQ(QV_STATUS_OK, Replay(mali, replay));
  EXPECT_NE(nullptr, QVResMap_Get(&replay, kRecDevice));

  CPointer<CCLCreateContext> other = LoadContext("Some other GPU");
  CContextLocal fresh;
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, Replay(other, fresh));
  EXPECT_EQ(1, log.Count("CCLCreateContext: device count isn't matched"));
}

// VORN_TESTCL_FAIL=clGetDeviceInfo=-30: no device can be named.
TEST_F(Scenario, DeviceQueryFailingDeviceInfo) {
  std::map<std::string, std::string> info;
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, CLUtils().GetOpenCLDeviceInfo(info));
  EXPECT_TRUE(info.empty());

  std::vector<cl_device_id> devices = Devices();
  ASSERT_EQ(1u, devices.size());
  CCLCreateContext record;
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, record.Record(nullptr, 1, devices.data(), kRecContext));
  EXPECT_EQ(1, log.Count("CCLCreateContext::Record: GetDeviceInfo() is failed(25)"));
  EXPECT_TRUE(record.GetDeviceIds().empty());
  EXPECT_TRUE(record.GetDeviceVersion().empty());
}

// A failed platform or device-list query: 24 from both queries, one message
// each, nothing published.
static void ExpectListingFails(const std::string& call, int code) {
  std::map<std::string, std::string> info;
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, CLUtils().GetOpenCLDeviceInfo(info));
  CPointer<CCLCreateContext> c = LoadContext("any");
  ASSERT_TRUE(c.Get());
  CContextLocal replay;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, Replay(c, replay));
  std::string failed = " is failed(" + std::to_string(code) + ")";
  EXPECT_EQ(1, log.Count("GetOpenCLDeviceInfo: " + call + failed));
  EXPECT_EQ(1, log.Count("CCLCreateContext: " + call + failed));
  EXPECT_EQ(2, log.Errors());
  EXPECT_TRUE(replay.GetResMap().GetMap().empty());
}

// VORN_TESTCL_FAIL=clGetDeviceIDs=-1
TEST_F(Scenario, DeviceQueryFailingDeviceList) { ExpectListingFails("clGetDeviceIDs", -1); }

// VORN_TESTCL_FAIL=clGetPlatformIDs=-1001
TEST_F(Scenario, DeviceQueryFailingPlatform) { ExpectListingFails("clGetPlatformIDs", -1001); }

// VORN_TESTCL_FAIL=clCreateContext=-6: the devices stay published.
TEST_F(Scenario, ContextReplayCreateFails) {
  CPointer<CCLCreateContext> c = LoadContext(RealName());
  ASSERT_TRUE(c.Get());
  CContextLocal replay;
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, Replay(c, replay));
  EXPECT_EQ(1, log.Count("CCLCreateContext: clCreateContext is failed(-6)"));
  EXPECT_NE(nullptr, QVResMap_Get(&replay, kRecDevice));
  EXPECT_EQ(nullptr, QVResMap_Get(&replay, kRecContext));
}

// VORN_TESTCL_PRINTF=1: recorded printf properties are replaced by the live
// ones that the dispatch adds.
TEST_F(Scenario, ContextReplayPrintfProperties) {
  CPointer<CCLCreateContext> c = LoadContext(
      RealName(), {CL_CONTEXT_PLATFORM, 0xdead0, CL_PRINTF_CALLBACK_ARM, 0xabc0, CL_PRINTF_BUFFERSIZE_ARM, 100, 0});
  ASSERT_TRUE(c.Get());
  CContextLocal replay;
  ASSERT_EQ(QV_STATUS_OK, Replay(c, replay));

  void* library = dlopen("libmali.so", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(nullptr, library);
  auto last = reinterpret_cast<TestclLastContextPropertiesFn>(dlsym(library, "testcl_LastContextProperties"));
  ASSERT_NE(nullptr, last);
  cl_context_properties given[16] = {};
  size_t n = last(given, 16);
  cl_platform_id platform = nullptr;
  QV::clGetPlatformIDs(1, &platform, nullptr);
  std::vector<cl_context_properties> expected = {
      CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform),
      CL_PRINTF_CALLBACK_ARM, reinterpret_cast<cl_context_properties>(&QV::callback),
      CL_PRINTF_BUFFERSIZE_ARM, 4096, 0};
  EXPECT_EQ(expected, std::vector<cl_context_properties>(given, given + (n < 16 ? n : 16)));
  dlclose(library);
}
