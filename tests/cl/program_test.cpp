// Program commands: record sources, binaries and builds on PoCL, stream them,
// replay them in a fresh replay context and run the kernel they make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "ContextGlobal.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "LogFile.h"
#include "cl/CLBuildProgram.h"
#include "cl/CLCreateProgramWithBinary.h"
#include "cl/CLCreateProgramWithSource.h"
#include "cl/OpenCL.h"

using namespace QV;
using vorn_test::CLogCapture;

namespace {

const char* kSource = "__kernel void add1(__global int* a) { a[get_global_id(0)] += 1; }";

const cl_context kRecContext = reinterpret_cast<cl_context>(0x2000);
const cl_program kRecProgram = reinterpret_cast<cl_program>(0x5000);
const cl_device_id kRecDevice = reinterpret_cast<cl_device_id>(0x1000);

template <class T>
T* Loaded(const std::unique_ptr<CStream>& stream) {
  return stream->GetObjectCount() == 1 ? stream->GetObjectAt(0)->As<T>() : nullptr;
}

class ProgramCommands : public vorn_test::CCLDeviceFixture {
 protected:
  void TearDown() override {
    m_kReplay.ReleaseOwned();  // the programs the replay made
    for (cl_program p : m_kLive) QV::clReleaseProgram(p);
    CCLDeviceFixture::TearDown();
  }
  // A live program from kSource, built when asked.
  cl_program LiveProgram(bool build) {
    cl_int err = CL_SUCCESS;
    cl_program p = QV::clCreateProgramWithSource(m_context, 1, &kSource, nullptr, &err);
    EXPECT_EQ(CL_SUCCESS, err);
    m_kLive.push_back(p);
    if (build) {
      EXPECT_EQ(CL_SUCCESS, QV::clBuildProgram(p, 1, &m_device, nullptr, nullptr, nullptr));
    }
    return p;
  }
  // The replayed program under `recorded` (the replay releases it).
  cl_program Replayed(cl_program recorded) { return QVResMap_Get(&m_kReplay, recorded); }
  // Runs add1 of a built program over four ints and expects each raised by one.
  void ExpectKernelRuns(cl_program program) {
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = QV::clCreateKernel(program, "add1", &err);
    ASSERT_EQ(CL_SUCCESS, err);
    int data[4] = {1, 2, 3, 4};
    cl_mem buffer = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof(data), data, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    QV::clSetKernelArg(kernel, 0, sizeof(buffer), &buffer);
    size_t global = 4;
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueNDRangeKernel(m_queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, buffer, CL_TRUE, 0, sizeof(data), data, 0, nullptr, nullptr));
    EXPECT_EQ((std::vector<int>{2, 3, 4, 5}), std::vector<int>(data, data + 4));
    QV::clReleaseMemObject(buffer);
    QV::clReleaseKernel(kernel);
  }
  std::string Version() const { return DeviceText(CL_DEVICE_VERSION); }

  CContextLocal m_kReplay;
  std::vector<cl_program> m_kLive;
};

}  // namespace

TEST(CLCreateProgramWithSource, RecordCopiesEachSource) {
  const char* strings[] = {"abcdefgh", "second", "third"};
  const size_t lengths[] = {5, 0, 3};
  struct Case {
    cl_uint count;
    const char** strings;
    const size_t* lengths;
    std::vector<std::string> sources;
  } cases[] = {
      {3, strings, nullptr, {"abcdefgh", "second", "third"}},
      {2, strings, lengths, {"abcde", "second"}},
      {3, strings, lengths, {"abcde", "second", "thi"}},
      {0, strings, nullptr, {}},
      {2, nullptr, nullptr, {}},  // not read through
  };
  for (const Case& c : cases) {
    CPointer<CCLCreateProgramWithSource> s(new CCLCreateProgramWithSource);
    EXPECT_EQ(QV_STATUS_OK, s->Record(kRecContext, c.count, c.strings, c.lengths, kRecProgram));
    EXPECT_EQ(c.sources, s->GetSources());
    EXPECT_EQ(kRecProgram, s->GetCLProgram());
    long long expected = s->CCLCommand::GetDiskUsed() + 28;
    for (const std::string& t : c.sources) expected += 4 + static_cast<long long>(t.size());
    EXPECT_EQ(expected, s->GetDiskUsed());
    // Four fields of its own on a 64-bit target: context, first string and
    // program (8 bytes each) and the source list (a 24-byte vector).
    EXPECT_EQ(s->CCLCommand::GetMemoryUsed() + 48, s->GetMemoryUsed());
    vorn_test::ExpectSameBytesAfterReload(s);
  }
}

TEST(CLProgramCommands, JsonKeysAndCopies) {
  const char* strings[] = {"src"};
  CPointer<CCLCreateProgramWithSource> s(new CCLCreateProgramWithSource);
  s->SetName("source");
  s->Record(kRecContext, 1, strings, nullptr, kRecProgram);
  CJsonLog json;
  s->DumpLog(json);
  std::string text = json.Text();
  EXPECT_NE(std::string::npos, text.find("\"m_string \" : \"" + Format("%p", static_cast<const void*>(strings[0]))));
  EXPECT_NE(std::string::npos, text.find("\"m_program\" : \"0x5000\""));
  EXPECT_EQ(std::string::npos, text.find("\"src\""));  // sources are not logged
  CPointer<CObject> copy(s->CopyConstructTo());
  EXPECT_EQ("source", copy->GetName());
  EXPECT_TRUE(copy->As<CCLCreateProgramWithSource>()->GetSources().empty());

  const unsigned char bin[] = {1, 2, 3};
  const unsigned char* binaries[] = {bin};
  const size_t sizes[] = {3};
  CPointer<CCLCreateProgramWithBinary> b(new CCLCreateProgramWithBinary);
  b->Record(kRecContext, 1, &kRecDevice, sizes, binaries, kRecProgram);
  CJsonLog bjson;
  b->DumpLog(bjson);
  std::string binaryEntry = Format("%p - 3", static_cast<const void*>(b->GetBinaries()[0].data()));
  EXPECT_NE(std::string::npos, bjson.Text().find("\"m_binaries\" : \n[\n\"" + binaryEntry + "\""));
  EXPECT_NE(std::string::npos, bjson.Text().find("\"m_context \" : \"0x2000\""));
  EXPECT_EQ(b->CCLCommand::GetDiskUsed() + 24 + 8 + 4 + 3, b->GetDiskUsed());

  std::vector<char> body = vorn_test::CBodyWriter()
                               .Root("CCLBuildProgram", 0x92)
                               .U64(0x5000)
                               .I32(0)
                               .Str("-DX=1")
                               .I32(1)
                               .Str("OpenCL 3.0 X")
                               .Bytes();
  CStream stream;
  ASSERT_EQ(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  CJsonLog buildJson;
  stream.GetObjectAt(0)->DumpLog(buildJson);
  const std::string buildText = buildJson.Text();
  EXPECT_NE(std::string::npos, buildText.find("\"m_program  \" : \"0x5000\""));
  EXPECT_NE(std::string::npos, buildText.find("\"m_szOptions\" : \"-DX=1\""));
  EXPECT_NE(std::string::npos, buildText.find("\"m_deviceCLVersion\" : \n[\n\"OpenCL 3.0 X\""));
}

TEST_F(ProgramCommands, SourceAndBuildReplayFromTheStream) {
  cl_program recorded = LiveProgram(false);
  CPointer<CCLCreateProgramWithSource> s(new CCLCreateProgramWithSource);
  s->Record(m_context, 1, &kSource, nullptr, recorded);
  CPointer<CCLBuildProgram> b(new CCLBuildProgram);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_OK, b->Record(recorded, 1, &m_device, nullptr));
  log.Stop();
  EXPECT_EQ((std::vector<std::string>{Version()}), b->GetDeviceCLVersions());
  EXPECT_EQ(b->CCLCommand::GetDiskUsed() + 20 + 8 + 4 + static_cast<long long>(Version().size()), b->GetDiskUsed());

  CPointer<CObject> copy(b->CopyConstructTo());
  CCLBuildProgram* c = copy->As<CCLBuildProgram>();
  EXPECT_EQ(recorded, c->GetProgram());
  EXPECT_EQ(1u, c->GetDeviceList().size());
  EXPECT_TRUE(c->GetDeviceCLVersions().empty());

  auto sLoaded = vorn_test::ExpectRoundTrip(s);
  auto bLoaded = vorn_test::ExpectRoundTrip(b);
  ASSERT_NE(nullptr, Loaded<CCLCreateProgramWithSource>(sLoaded));
  ASSERT_NE(nullptr, Loaded<CCLBuildProgram>(bLoaded));
  QVResMap_Set(&m_kReplay, m_context, m_context);
  QVResMap_Set(&m_kReplay, m_device, m_device);
  ASSERT_EQ(QV_STATUS_OK, Loaded<CCLCreateProgramWithSource>(sLoaded)->Run(QV_PROGRAM_ANY, &m_kReplay));
  cl_program live = Replayed(recorded);
  ASSERT_NE(nullptr, live);
  EXPECT_NE(recorded, live);
  ASSERT_EQ(QV_STATUS_OK, Loaded<CCLBuildProgram>(bLoaded)->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ("", CContextGlobal::GetInstance().GetProgramBuildOption(live));
  ExpectKernelRuns(live);
}

TEST_F(ProgramCommands, SourceToBinaryReplaysWithoutTheCompiler) {
  cl_program recorded = LiveProgram(true);
  CPointer<CCLCreateProgramWithSource> s(new CCLCreateProgramWithSource);
  s->Record(m_context, 1, &kSource, nullptr, recorded);
  CPointer<CCLCreateProgramWithBinary> target(new CCLCreateProgramWithBinary);
  ASSERT_EQ(QV_STATUS_OK, s->UpdateCLCreateProgramWithBinary(target));
  size_t size = 0;
  QV::clGetProgramInfo(recorded, CL_PROGRAM_BINARY_SIZES, sizeof(size), &size, nullptr);
  EXPECT_EQ(m_context, target->GetContext());
  EXPECT_EQ(recorded, target->GetProgram());
  EXPECT_EQ(std::vector<cl_device_id>{m_device}, target->GetDeviceList());
  ASSERT_EQ(1u, target->GetBinaries().size());
  EXPECT_EQ(size, target->GetBinaries()[0].size());

  auto loaded = vorn_test::ExpectRoundTrip(target);
  CCLCreateProgramWithBinary* b = Loaded<CCLCreateProgramWithBinary>(loaded);
  ASSERT_NE(nullptr, b);
  QVResMap_Set(&m_kReplay, m_context, m_context);
  QVResMap_Set(&m_kReplay, m_device, m_device);
  ASSERT_EQ(QV_STATUS_OK, b->Run(QV_PROGRAM_ANY, &m_kReplay));
  cl_program live = Replayed(recorded);
  ASSERT_NE(nullptr, live);
  CPointer<CCLBuildProgram> build(new CCLBuildProgram);
  {
    CLogCapture quiet;
    build->Record(recorded, 0, nullptr, "-cl-fast-relaxed-math");
  }
  ASSERT_EQ(QV_STATUS_OK, build->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ("-cl-fast-relaxed-math", CContextGlobal::GetInstance().GetProgramBuildOption(live));
  ExpectKernelRuns(live);
}

TEST_F(ProgramCommands, FailedRunsAndTheirMessages) {
  const unsigned char junk[] = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 'n'};
  const unsigned char* binaries[] = {junk};
  const size_t sizes[] = {sizeof(junk)};
  const char* bad = "__kernel void f( { }";

  CPointer<CCLCreateProgramWithSource> noContext(new CCLCreateProgramWithSource);
  noContext->Record(kRecContext, 1, &kSource, nullptr, kRecProgram);
  CPointer<CCLCreateProgramWithBinary> noDevice(new CCLCreateProgramWithBinary);
  noDevice->Record(m_context, 1, &kRecDevice, sizes, binaries, kRecProgram);
  CPointer<CCLCreateProgramWithBinary> junkBinary(new CCLCreateProgramWithBinary);
  junkBinary->Record(m_context, 1, &m_device, sizes, binaries, kRecProgram);
  CPointer<CCLBuildProgram> noProgram(new CCLBuildProgram);
  CPointer<CCLCreateProgramWithSource> badSource(new CCLCreateProgramWithSource);
  CPointer<CCLBuildProgram> badBuild(new CCLBuildProgram);
  {
    CLogCapture quiet;
    noProgram->Record(nullptr, 0, nullptr, nullptr);
  }

  QVResMap_Set(&m_kReplay, m_context, m_context);
  QVResMap_Set(&m_kReplay, m_device, m_device);
  struct Case {
    CCLCommand* command;
    int status;
    std::string message;
  } cases[] = {
      {noContext, QV_STATUS_NO_LIVE_OBJECT, "CCLCreateProgramWithSource: context is null"},
      {noDevice, QV_STATUS_NO_LIVE_OBJECT, "CCLCreateProgramWithBinary: deviceIDs[i] is null"},
      {noProgram, QV_STATUS_NO_LIVE_OBJECT, "CCLBuildProgram: program is null"},
  };
  for (const Case& c : cases) {
    CLogCapture log;
    EXPECT_EQ(c.status, c.command->Run(QV_PROGRAM_ANY, &m_kReplay)) << c.message;
    EXPECT_EQ(1, log.Count(c.message));
    EXPECT_EQ(1, log.Errors());
  }
  EXPECT_FALSE(QVResMap_Find(&m_kReplay, kRecProgram));

  {  // The driver rejects the binary, as a call error or a binary status.
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, junkBinary->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLCreateProgramWithBinary: clCreateProgramWithBinary is fail(%d)", CL_INVALID_BINARY)) +
                     log.Count(Format("CCLCreateProgramWithBinary: clCreateProgramWithBinary binary_status[0] is fail(%d)",
                                      CL_INVALID_BINARY)));
    EXPECT_FALSE(QVResMap_Find(&m_kReplay, kRecProgram));
  }
  {  // A source that does not compile fails at its build; a build naming an unknown device does not call.
    cl_program recorded = LiveProgram(false);
    badSource->Record(m_context, 1, &bad, nullptr, recorded);
    CPointer<CCLBuildProgram> unknownDevice(new CCLBuildProgram);
    {
      CLogCapture quiet;
      badBuild->Record(recorded, 1, &m_device, nullptr);
      unknownDevice->Record(recorded, 1, &kRecDevice, nullptr);
    }
    ASSERT_EQ(QV_STATUS_OK, badSource->Run(QV_PROGRAM_ANY, &m_kReplay));
    ASSERT_NE(nullptr, Replayed(recorded));
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, unknownDevice->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, badBuild->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLBuildProgram: deviceList is null"));
    EXPECT_EQ(1, log.Count(Format("CCLBuildProgram: clBuildProgram is failed(%d)", CL_BUILD_PROGRAM_FAILURE)));
  }
}

TEST_F(ProgramCommands, ProgramRecordedAsZeroIsNotPublished) {
  CPointer<CCLCreateProgramWithSource> s(new CCLCreateProgramWithSource);
  s->Record(kRecContext, 1, &kSource, nullptr, nullptr);
  QVResMap_Set(&m_kReplay, kRecContext, m_context);
  EXPECT_EQ(QV_STATUS_OK, s->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_FALSE(QVResMap_Find(&m_kReplay, static_cast<cl_program>(nullptr)));
}

TEST_F(ProgramCommands, UpdateToBinaryNeedsALiveProgram) {
  CPointer<CCLCreateProgramWithBinary> target(new CCLCreateProgramWithBinary);
  CPointer<CCLCreateProgramWithSource> none(new CCLCreateProgramWithSource);
  none->Record(m_context, 1, &kSource, nullptr, nullptr);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_PROGRAM_INFO_FAILED, none->UpdateCLCreateProgramWithBinary(target));
  EXPECT_EQ(1, log.Count("CCLCreateProgramWithSource: m_program((nil)) is null"));
  EXPECT_TRUE(target->GetBinaries().empty());
}

TEST(CLBuildProgram, RecordOnADeadHandleReportsTheQuery) {
  CPointer<CCLBuildProgram> b(new CCLBuildProgram);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_PROGRAM_INFO_FAILED, b->Record(nullptr, 0, nullptr, "-DX=1"));
  EXPECT_EQ(1, log.Count(Format("CCLBuildProgram: clGetProgramInfo CL_PROGRAM_NUM_DEVICES is failed(%d)", CL_INVALID_PROGRAM)));
  EXPECT_EQ(1, log.Count("CCLBuildProgram::Record: GetDeviceCLVersion() is failed(23)"));
  EXPECT_EQ(1, log.Count("CCLBuildProgram::Record: options(-DX=1)"));
  EXPECT_EQ("-DX=1", b->GetOptions());
  vorn_test::ExpectSameBytesAfterReload(b);
}

// PoCL never rejects a build with CL_INVALID_BINARY: the build entry is
// replaced for these runs only; the device versions are the driver's.
TEST_F(ProgramCommands, InvalidBinaryBuildComparesDeviceVersions) {
  cl_program recorded = LiveProgram(false);
  CPointer<CCLBuildProgram> same(new CCLBuildProgram);
  {
    CLogCapture quiet;
    ASSERT_EQ(QV_STATUS_OK, same->Record(recorded, 0, nullptr, nullptr));
  }
  std::vector<char> body = vorn_test::CBodyWriter()
                               .Root("CCLBuildProgram", 0x91)
                               .U64(reinterpret_cast<uintptr_t>(recorded))
                               .I32(0)
                               .Str("")
                               .I32(1)
                               .Str("OpenCL 9.9 elsewhere")
                               .Bytes();
  CStream stream;
  ASSERT_EQ(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  CCLBuildProgram* other = stream.GetObjectAt(0)->As<CCLBuildProgram>();
  ASSERT_NE(nullptr, other);
  QVResMap_Set(&m_kReplay, recorded, recorded);

  auto& entry = CLSymbols::get().clBuildProgram;
  auto real = entry;
  entry = [](cl_program, cl_uint, const cl_device_id*, const char*, void (*)(cl_program, void*), void*) {
    return static_cast<cl_int>(CL_INVALID_BINARY);
  };
  CLogCapture equal;
  int equalStatus = same->Run(QV_PROGRAM_ANY, &m_kReplay);
  equal.Stop();
  CLogCapture differ;
  int differStatus = other->Run(QV_PROGRAM_ANY, &m_kReplay);
  differ.Stop();
  entry = real;

  const std::string failed = Format("CCLBuildProgram: clBuildProgram is failed(%d)", CL_INVALID_BINARY);
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, equalStatus);
  EXPECT_EQ(1, equal.Count(failed));
  EXPECT_EQ(1, equal.Errors());
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, differStatus);
  EXPECT_EQ(1, differ.Count(failed));
  ASSERT_EQ(2, differ.Errors());
  const std::string message = "CCLBuildProgram: the Device Version is different.\n\tRecord Stage...\n"
                              "\t\tOpenCL 9.9 elsewhere\n\tPlay Stage...\n\t\t" + Version() + "\n";
  int found = 0;
  for (const CLogEntry& e : differ.Stop()) found += e.m_kText.find(": " + message) != std::string::npos;
  EXPECT_EQ(1, found);
}

// A device whose version cannot be read: the build is still recorded, and a
// replayed CL_INVALID_BINARY reports the failed version query.
TEST_F(ProgramCommands, UnreadableDeviceVersionGives25) {
  cl_program recorded = LiveProgram(false);
  QVResMap_Set(&m_kReplay, recorded, recorded);
  QVResMap_Set(&m_kReplay, m_device, m_device);
  CLSymbols& symbols = CLSymbols::get();
  static auto realInfo = symbols.clGetDeviceInfo;
  realInfo = symbols.clGetDeviceInfo;
  auto realBuild = symbols.clBuildProgram;
  symbols.clGetDeviceInfo = [](cl_device_id d, cl_device_info what, size_t size, void* value, size_t* ret) {
    return what == CL_DEVICE_VERSION ? static_cast<cl_int>(CL_INVALID_VALUE) : realInfo(d, what, size, value, ret);
  };
  symbols.clBuildProgram = [](cl_program, cl_uint, const cl_device_id*, const char*, void (*)(cl_program, void*),
                              void*) { return static_cast<cl_int>(CL_INVALID_BINARY); };
  CPointer<CCLBuildProgram> b(new CCLBuildProgram);
  CLogCapture recordLog;
  int recordStatus = b->Record(recorded, 1, &m_device, nullptr);
  recordLog.Stop();
  CLogCapture runLog;
  int runStatus = b->Run(QV_PROGRAM_ANY, &m_kReplay);
  runLog.Stop();
  symbols.clGetDeviceInfo = realInfo;
  symbols.clBuildProgram = realBuild;

  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, recordStatus);
  EXPECT_EQ(1, recordLog.Count("CCLBuildProgram::Record: GetDeviceCLVersion() is failed(25)"));
  EXPECT_TRUE(b->GetDeviceCLVersions().empty());
  EXPECT_EQ(1u, b->GetDeviceList().size());
  vorn_test::ExpectSameBytesAfterReload(b);
  EXPECT_EQ(QV_STATUS_DEVICE_MISMATCH, runStatus);
  EXPECT_EQ(1, runLog.Count(Format("CCLBuildProgram: clBuildProgram is failed(%d)", CL_INVALID_BINARY)));
  EXPECT_EQ(1, runLog.Count("CCLBuildProgram: GetDeviceCLVersion() is failed(25)"));
  EXPECT_EQ(2, runLog.Errors());
}
