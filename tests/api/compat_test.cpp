// Driver compatibility check of the handle API against PoCL's device.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Program.h"
#include "Stream.h"
#include "LogFile.h"
#include "cl/CLCreateContext.h"
#include "cl/CommandTestUtil.h"
#include "vorn/vorn.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;

namespace {

using Devices = std::vector<std::pair<std::string, std::string>>;  // name, version

// A loaded context command that recorded the given devices.
CPointer<CCLCreateContext> LoadContext(const Devices& devices) {
  CBodyWriter w;
  w.Root("CCLCreateContext", 0x77).I32(0).I32(static_cast<int32_t>(devices.size()));
  for (size_t i = 0; i < devices.size(); ++i) w.Str(devices[i].first).U64(0x1000 + i);
  for (const auto& d : devices) w.Str(d.first).Str(d.second);
  w.U64(0x2000);
  CStream stream;
  const std::vector<char>& body = w.Bytes();
  if (stream.Load(body.data(), static_cast<int>(body.size()), 0) != 1) return {};
  return CPointer<CCLCreateContext>(stream.GetObjectAt(0)->As<CCLCreateContext>());
}

class DriverCompatibility : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&m_handle));
    m_program = new CProgram;
    m_program->IncrementReferences();
    ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(m_handle, m_program));
    m_kName = DeviceText(CL_DEVICE_NAME);
    m_kVersion = DeviceText(CL_DEVICE_VERSION);
  }
  void TearDown() override {
    if (m_handle) Vorn_ReleaseHandle(m_handle);
    CCLDeviceFixture::TearDown();
  }
  // Attaches a context command recording the devices, in a nested program.
  void AddContext(const Devices& devices) {
    CPointer<CProgram> nested(new CProgram);
    CPointer<CCLCreateContext> context = LoadContext(devices);
    ASSERT_TRUE(context);
    nested->AttachCommand(context);
    m_program->AttachCommand(nested);
  }

  Vorn_Handle_s* m_handle = nullptr;
  CProgram* m_program = nullptr;
  std::string m_kName, m_kVersion;
};

TEST_F(DriverCompatibility, RecordedOnThisDeviceMatches) {
  CPointer<CCLCreateContext> recorded(new CCLCreateContext);
  ASSERT_EQ(QV_STATUS_OK, recorded->Record(nullptr, 1, &m_device, m_context));
  m_program->AttachCommand(recorded);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_OK, Vorn_CheckDriverCompatibility(m_handle, m_program));
  EXPECT_EQ(1, log.Count("Vorn_CheckDriverCompatibility"));
  EXPECT_EQ(1, log.Count("CCLCreateContext node count(1)"));
  EXPECT_EQ(1, log.Count(Format("The device names: record(%s), current(%s)", m_kName.c_str(), m_kName.c_str())));
  EXPECT_EQ(0, log.Errors());
}

TEST_F(DriverCompatibility, VersionTextsMayDifferOutsideTheDriverNumber) {
  // PoCL's version text holds no driver number; one that only adds text
  // without a second point compares equal.
  AddContext({{m_kName, m_kVersion + " extra"}});
  AddContext({});  // a context command without devices compares nothing
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_OK, Vorn_CheckDriverCompatibility(m_handle, m_program));
  EXPECT_EQ(1, log.Count("CCLCreateContext node count(2)"));
  EXPECT_EQ(1, log.Count("The driver version number: record(), current()"));
}

TEST_F(DriverCompatibility, Mismatches) {
  const struct {
    const char* what;
    Devices second;  // recorded by the second context command (the first matches)
    std::string message;
  } cases[] = {
      {"driver number", {{"", "OpenCL 3.0 v1.r38p1-01eac0"}}, "The driver version number is not matched(r38p1, )"},
      {"device name", {{"Mali-G78", "OpenCL 3.0"}}, "The device name is not matched(Mali-G78, %s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_program->ClearCommands();
    AddContext({{m_kName, m_kVersion}});
    Devices second = c.second;
    if (second[0].first.empty()) second[0].first = m_kName;
    AddContext(second);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, Vorn_CheckDriverCompatibility(m_handle, m_program));
    EXPECT_EQ(1, log.Count(Format(c.message.c_str(), m_kName.c_str())));
    EXPECT_EQ(1, log.Errors());
  }
}

TEST_F(DriverCompatibility, ChecksAndNoContextCommand) {
  CPointer<CCLCreateContext> notProgram = LoadContext({});
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NOTHING_FOUND, Vorn_CheckDriverCompatibility(m_handle, m_program));
    EXPECT_EQ(1, log.Count("CCLCreateContext node count(0)"));
    EXPECT_EQ(1, log.Count("CCLCreateContext is not found"));
  }
  EXPECT_EQ(QV_STATUS_NO_HANDLE, Vorn_CheckDriverCompatibility(nullptr, m_program));
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_CheckDriverCompatibility(m_handle, nullptr));
    EXPECT_EQ(1, log.Count("invalid parameter"));
  }
  EXPECT_EQ(QV_STATUS_NOT_A_PROGRAM,
            Vorn_CheckDriverCompatibility(m_handle, reinterpret_cast<QVProgram*>(notProgram.Get())));
}

}  // namespace
