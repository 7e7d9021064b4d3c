// Kernel commands: record on PoCL with real handles, stream, replay in a fresh
// replay context and check the live kernels and the arguments they were given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextGlobal.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "LogFile.h"
#include "cl/CLCreateKernel.h"
#include "cl/CLCreateKernelsInProgram.h"
#include "cl/CLSetKernelArg.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Fake;

namespace {

const char* const kSource =
    "__kernel void fill(__global int* out, int n) {\n"
    "  int i = get_global_id(0);\n"
    "  out[i] = n + i;\n"
    "}\n"
    "__kernel void pair(__global long* out, long2 v) { out[0] = v.x; out[1] = v.y; }\n"
    "__kernel void stage(__global int* out, __local int* tmp) {\n"
    "  int i = get_local_id(0);\n"
    "  tmp[i] = i * 3;\n"
    "  barrier(CLK_LOCAL_MEM_FENCE);\n"
    "  out[i] = tmp[get_local_size(0) - 1 - i];\n"
    "}\n";

const cl_program kRecProgram = Fake<cl_program>(0x4000);
const cl_kernel kRecKernel = Fake<cl_kernel>(0x5000);
const cl_mem kRecBuffer = Fake<cl_mem>(0x6000);

std::string KernelName(cl_kernel kernel) {
  char name[64] = {};
  QV::clGetKernelInfo(kernel, CL_KERNEL_FUNCTION_NAME, sizeof(name) - 1, name, nullptr);
  return name;
}

// Debug bit set for the scope, restored after.
class CDebugBit {
 public:
  explicit CDebugBit(bool on) : m_bWas(CConfig::GetInstance().m_bDebugBitTrue.exchange(on)) {}
  ~CDebugBit() { CConfig::GetInstance().m_bDebugBitTrue.store(m_bWas); }

 private:
  bool m_bWas;
};

// A memory object entered in the global context's record-time map, as the
// memory-object commands do, and removed again at the end of the scope.
class CKnownMemObject {
 public:
  explicit CKnownMemObject(cl_mem mem) : m_mem(mem) {
    CContextGlobal::GetInstance().WithMemMap([mem](CResourceMap& map) { QVResMap_Set(&map, mem, mem); });
  }
  ~CKnownMemObject() { Forget(); }
  void Forget() {
    cl_mem mem = m_mem;
    CContextGlobal::GetInstance().WithMemMap(
        [mem](CResourceMap& map) { QVResMap_DecrementReferences(&map, mem); });
  }

 private:
  cl_mem m_mem;
};

std::vector<cl_mem> KernelMemObjects(cl_kernel kernel) {
  std::vector<cl_mem> out;
  CContextGlobal::GetInstance().GetKernelMemObjects(kernel, out);
  return out;
}

// A JSON dump of one object.
std::string Json(CObject* object) {
  CJsonLog json;
  object->DumpLog(json);
  return json.Text();
}
bool HasMember(const std::string& json, const std::string& key, const std::string& value) {
  return json.find("\"" + key + "\" : \"" + value + "\"") != std::string::npos;
}

class Kernel : public vorn_test::CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    cl_int err = CL_SUCCESS;
    const char* source = kSource;
    m_program = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(m_program, 1, &m_device, "", nullptr, nullptr));
    QVResMap_Set(&m_kReplay, kRecProgram, m_program);
  }
  void TearDown() override {
    m_kReplay.ReleaseOwned();  // the kernels the replay made
    for (cl_mem mem : m_kBuffers) QV::clReleaseMemObject(mem);
    if (m_program) QV::clReleaseProgram(m_program);
    CCLDeviceFixture::TearDown();
  }
  cl_mem Buffer(size_t size) {
    cl_int err = CL_SUCCESS;
    cl_mem mem = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, size, nullptr, &err);
    EXPECT_EQ(CL_SUCCESS, err);
    m_kBuffers.push_back(mem);
    return mem;
  }
  // Replays a kernel creation of `name` published under kRecKernel.
  cl_kernel ReplayKernel(const char* name) {
    CPointer<CCLCreateKernel> create(new CCLCreateKernel);
    create->Record(kRecProgram, name, kRecKernel);
    EXPECT_EQ(QV_STATUS_OK, create->Run(QV_PROGRAM_ANY, &m_kReplay));
    return QVResMap_Get(&m_kReplay, kRecKernel);
  }
  // Records an argument, reloads it from the stream and runs the copy.
  int ReplayArg(cl_uint index, size_t size, const void* value, cl_kernel kernel = kRecKernel) {
    CPointer<CCLSetKernelArg> arg(new CCLSetKernelArg);
    arg->Record(kernel, index, size, value);
    vorn_test::ExpectSameBytesAfterReload(arg);
    std::vector<char> body = vorn_test::SaveBody({arg});
    CStream loaded;
    EXPECT_EQ(1, loaded.Load(body.data(), static_cast<int>(body.size()), 0));
    if (loaded.GetObjectCount() != 1) return -1;
    return static_cast<CCLSetKernelArg*>(loaded.GetObjectAt(0))->Run(QV_PROGRAM_ANY, &m_kReplay);
  }
  template <class T>
  std::vector<T> Launch(cl_kernel kernel, cl_mem out, size_t count, size_t local = 0) {
    std::vector<T> data(count);
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueNDRangeKernel(m_queue, kernel, 1, nullptr, &count,
                                                     local ? &local : nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, out, CL_TRUE, 0, count * sizeof(T),
                                                  data.data(), 0, nullptr, nullptr));
    return data;
  }

  cl_program m_program = nullptr;
  CContextLocal m_kReplay;
  std::vector<cl_mem> m_kBuffers;
};

}  // namespace

TEST_F(Kernel, CreateKernelRecordsStreamsAndReplays) {
  cl_int err = CL_SUCCESS;
  cl_kernel recorded = QV::clCreateKernel(m_program, "fill", &err);
  ASSERT_EQ(CL_SUCCESS, err);
  CPointer<CCLCreateKernel> c(new CCLCreateKernel);
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, c->Record(m_program, "fill", recorded));
    EXPECT_EQ(1, log.Count(Format("CCLCreateKernel::Record: kernel_name(fill), m_kernel(%p)",
                                  static_cast<void*>(recorded))));
  }
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 20 + 4, c->GetDiskUsed());
  EXPECT_EQ((CBodyWriter().U64(reinterpret_cast<uintptr_t>(m_program)).Str("fill")
                 .U64(reinterpret_cast<uintptr_t>(recorded)).Bytes()),
            vorn_test::PayloadBytes(c));
  vorn_test::ExpectSameBytesAfterReload(c);
  std::string json = Json(c);
  EXPECT_TRUE(HasMember(json, "m_program     ", Format("%p", static_cast<void*>(m_program))));
  EXPECT_TRUE(HasMember(json, "m_szKernelName", "fill"));
  EXPECT_TRUE(HasMember(json, "m_kernel      ", Format("%p", static_cast<void*>(recorded))));
  EXPECT_TRUE(HasMember(json, "DiskUsed", std::to_string(c->GetDiskUsed())));

  // Replay against the live program published for the recorded one.
  CContextLocal replay;
  QVResMap_Set(&replay, m_program, m_program);
  ASSERT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &replay));
  cl_kernel live = QVResMap_Get(&replay, recorded);
  ASSERT_NE(nullptr, live);
  EXPECT_NE(recorded, live);
  EXPECT_EQ("fill", KernelName(live));
  EXPECT_EQ("fill", CContextGlobal::GetInstance().GetKernelName(live));
  QV::clReleaseKernel(recorded);
}

cl_kernel gs_lastCreated = nullptr;
void CatchCreatedKernel(cl_kernel kernel, const char*) { gs_lastCreated = kernel; }

TEST_F(Kernel, CreateKernelWithRecordedZeroStillNamesTheKernel) {
  CPointer<CCLCreateKernel> c(new CCLCreateKernel);
  c->Record(kRecProgram, "stage", nullptr);
  // The trace hook sees the kernel that the map does not get.
  CreateKernelHook was = CLSymbols::get().m_pfnCreateKernel.exchange(&CatchCreatedKernel);
  gs_lastCreated = nullptr;
  int status = c->Run(QV_PROGRAM_ANY, &m_kReplay);
  CLSymbols::get().m_pfnCreateKernel.store(was);
  ASSERT_EQ(QV_STATUS_OK, status);
  ASSERT_NE(nullptr, gs_lastCreated);
  EXPECT_EQ(1u, m_kReplay.GetResMap().GetMap().size());  // the program only
  EXPECT_EQ("stage", CContextGlobal::GetInstance().GetKernelName(gs_lastCreated));
  QV::clReleaseKernel(gs_lastCreated);
}

TEST_F(Kernel, CreateKernelFailures) {
  struct Case {
    const char* what;
    cl_program recordedProgram;
    bool published;
    const char* name;
    int status;
    std::string message;
  } cases[] = {
      {"recorded 0", nullptr, false, "fill", QV_STATUS_NO_LIVE_OBJECT, "CCLCreateKernel: program is null"},
      {"no entry", Fake<cl_program>(0x4100), false, "fill", QV_STATUS_NO_LIVE_OBJECT,
       "CCLCreateKernel: program is null"},
      {"null live program", Fake<cl_program>(0x4200), true, "fill", QV_STATUS_NO_LIVE_OBJECT,
       "CCLCreateKernel: program is null"},
      {"unknown kernel name", kRecProgram, false, "nosuch", QV_STATUS_CL_CALL_FAILED,
       Format("CCLCreateKernel: clCreateKernel is fail(%d)", CL_INVALID_KERNEL_NAME)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.published) QVResMap_Set(&m_kReplay, k.recordedProgram, nullptr);
    CPointer<CCLCreateKernel> c(new CCLCreateKernel);
    c->Record(k.recordedProgram, k.name, kRecKernel);
    CLogCapture log;
    EXPECT_EQ(k.status, c->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(k.message));
    EXPECT_EQ(1, log.Errors());
    EXPECT_FALSE(QVResMap_Find(&m_kReplay, kRecKernel));
  }
}

TEST_F(Kernel, KernelsInProgramPublishedByPosition) {
  cl_kernel recorded[3] = {};
  cl_uint count = 0;
  ASSERT_EQ(CL_SUCCESS, QV::clCreateKernelsInProgram(m_program, 3, recorded, &count));
  ASSERT_EQ(3u, count);
  CPointer<CCLCreateKernelsInProgram> c(new CCLCreateKernelsInProgram);
  EXPECT_EQ(QV_STATUS_OK, c->Record(m_program, 3, recorded));
  EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 12 + 8 * 3, c->GetDiskUsed());
  CBodyWriter payload;
  payload.U64(reinterpret_cast<uintptr_t>(m_program)).I32(3);
  for (cl_kernel k : recorded) payload.U64(reinterpret_cast<uintptr_t>(k));
  EXPECT_EQ(payload.Bytes(), vorn_test::PayloadBytes(c));
  vorn_test::ExpectSameBytesAfterReload(c);
  std::string json = Json(c);
  EXPECT_TRUE(HasMember(json, "m_program", Format("%p", static_cast<void*>(m_program))));
  EXPECT_NE(std::string::npos,
            json.find("\"m_kernels\" : \n[\n\"" + Format("%p", static_cast<void*>(recorded[0])) +
                      "\",\n\"" + Format("%p", static_cast<void*>(recorded[1])) + "\""));

  CContextLocal replay;
  QVResMap_Set(&replay, m_program, m_program);
  ASSERT_EQ(QV_STATUS_OK, c->Run(QV_PROGRAM_ANY, &replay));
  EXPECT_EQ(4u, replay.GetResMap().GetMap().size());
  for (cl_kernel k : recorded) {
    cl_kernel live = QVResMap_Get(&replay, k);
    ASSERT_NE(nullptr, live);
    EXPECT_NE(k, live);
    EXPECT_EQ(KernelName(k), KernelName(live));
    QV::clReleaseKernel(k);
  }
}

TEST_F(Kernel, KernelsInProgramFailures) {
  CPointer<CCLCreateKernelsInProgram> missing(new CCLCreateKernelsInProgram);
  missing->Record(Fake<cl_program>(0x4100), 0, nullptr);
  EXPECT_TRUE(missing->GetKernels().empty());
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, missing->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLCreateKernelsInProgram: program is null"));
  }
  // One slot for a program of three kernels: the driver refuses.
  cl_kernel one = kRecKernel;
  CPointer<CCLCreateKernelsInProgram> tooFew(new CCLCreateKernelsInProgram);
  tooFew->Record(kRecProgram, 1, &one);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, tooFew->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(1, log.Count(Format("CCLCreateKernelsInProgram: clCreateKernel is fail(%d)", CL_INVALID_VALUE)));
  EXPECT_FALSE(QVResMap_Find(&m_kReplay, kRecKernel));
}

TEST_F(Kernel, SetKernelArgRecordTellsMemoryObjectsFromValues) {
  cl_mem buffer = Buffer(64);
  cl_mem released = Buffer(64);
  CKnownMemObject known(buffer);
  {
    CKnownMemObject gone(released);
  }
  const int32_t n = 7;
  struct {
    cl_mem first;
    int64_t second;
  } wide = {buffer, 99};
  const uint64_t unknown = 0x1234;
  uint8_t large[40];  // more bytes than the command holds inside itself
  for (size_t i = 0; i < sizeof(large); ++i) large[i] = static_cast<uint8_t>(i + 1);
  struct Case {
    const char* what;
    size_t size;
    const void* value;
    cl_mem mem;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"buffer", sizeof(cl_mem), &buffer, buffer, {}},
      {"int", sizeof(n), &n, nullptr, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&n),
                                                           reinterpret_cast<const uint8_t*>(&n) + 4)},
      {"local memory", 1024, nullptr, nullptr, {}},
      {"16 bytes led by a buffer", sizeof(wide), &wide, buffer, {}},
      {"unknown handle", 8, &unknown,
       nullptr, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&unknown),
                                     reinterpret_cast<const uint8_t*>(&unknown) + 8)},
      {"released buffer", sizeof(cl_mem), &released, nullptr,
       std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&released),
                            reinterpret_cast<const uint8_t*>(&released) + 8)},
      {"40 bytes", sizeof(large), large, nullptr, std::vector<uint8_t>(large, large + sizeof(large))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CPointer<CCLSetKernelArg> a(new CCLSetKernelArg);
    EXPECT_EQ(QV_STATUS_OK, a->Record(kRecKernel, 3, k.size, k.value));
    EXPECT_EQ(k.mem, a->GetMemObject());
    EXPECT_EQ(k.bytes, a->GetBuffer());
    EXPECT_EQ(a->CCLCommand::GetDiskUsed() + 32 + static_cast<int>(k.bytes.size()), a->GetDiskUsed());
    CBodyWriter payload;
    payload.U64(reinterpret_cast<uintptr_t>(kRecKernel)).I32(3).U64(k.size)
        .I32(static_cast<int32_t>(k.bytes.size())).Raw(k.bytes.data(), k.bytes.size())
        .U64(reinterpret_cast<uintptr_t>(k.mem));
    EXPECT_EQ(payload.Bytes(), vorn_test::PayloadBytes(a));
    vorn_test::ExpectSameBytesAfterReload(a);
  }

  CPointer<CCLSetKernelArg> a(new CCLSetKernelArg);
  a->Record(kRecKernel, 1, sizeof(n), &n);
  std::string json = Json(a);
  EXPECT_TRUE(HasMember(json, "m_kernel ", Format("%p", static_cast<void*>(kRecKernel))));
  EXPECT_TRUE(HasMember(json, "m_index  ", "1"));
  EXPECT_TRUE(HasMember(json, "m_size   ", "4"));
  EXPECT_TRUE(HasMember(json, "m_kBuffer", Format("%p", static_cast<const void*>(a->GetBuffer().data()))));
  EXPECT_TRUE(HasMember(json, "m_clMem  ", Format("%p", static_cast<void*>(nullptr))));
}

TEST_F(Kernel, KernelMemoryArgumentsInDebugMode) {
  cl_mem buffer = Buffer(64);
  cl_mem other = Buffer(64);
  CKnownMemObject known(buffer);
  CKnownMemObject knownOther(other);
  const cl_kernel kernel = Fake<cl_kernel>(0x5800);
  const int32_t n = 3;
  CPointer<CCLSetKernelArg> a(new CCLSetKernelArg);
  {
    CDebugBit off(false);
    a->Record(kernel, 0, sizeof(cl_mem), &buffer);
    EXPECT_TRUE(KernelMemObjects(kernel).empty());
  }
  CDebugBit on(true);
  a->Record(kernel, 2, sizeof(cl_mem), &other);
  a->Record(kernel, 0, sizeof(cl_mem), &buffer);
  EXPECT_EQ((std::vector<cl_mem>{buffer, other}), KernelMemObjects(kernel));
  // A plain value at an index forgets the buffer there.
  a->Record(kernel, 2, sizeof(n), &n);
  EXPECT_EQ((std::vector<cl_mem>{buffer}), KernelMemObjects(kernel));
  // A new kernel recorded under the same handle starts with no arguments.
  CPointer<CCLCreateKernel> create(new CCLCreateKernel);
  create->Record(kRecProgram, "fill", kernel);
  EXPECT_TRUE(KernelMemObjects(kernel).empty());
  a->Record(kernel, 0, sizeof(cl_mem), &buffer);
  cl_kernel kernels[] = {Fake<cl_kernel>(0x5700), kernel};
  CPointer<CCLCreateKernelsInProgram> all(new CCLCreateKernelsInProgram);
  all->Record(kRecProgram, 2, kernels);
  EXPECT_TRUE(KernelMemObjects(kernel).empty());
}

TEST_F(Kernel, SetKernelArgReplayPassesLiveBufferAndValue) {
  cl_mem recordedBuffer = Buffer(8 * sizeof(int32_t));
  cl_mem liveBuffer = Buffer(8 * sizeof(int32_t));
  QVResMap_Set(&m_kReplay, recordedBuffer, liveBuffer);
  cl_kernel kernel = ReplayKernel("fill");
  ASSERT_NE(nullptr, kernel);
  const int32_t n = 5;
  {
    CKnownMemObject known(recordedBuffer);
    ASSERT_EQ(QV_STATUS_OK, ReplayArg(0, sizeof(cl_mem), &recordedBuffer));
  }
  ASSERT_EQ(QV_STATUS_OK, ReplayArg(1, sizeof(n), &n));
  std::vector<int32_t> out = Launch<int32_t>(kernel, liveBuffer, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(n + i, out[i]) << i;
}

TEST_F(Kernel, SetKernelArgReplaysLocalMemory) {
  cl_mem out = Buffer(4 * sizeof(int32_t));
  QVResMap_Set(&m_kReplay, kRecBuffer, out);
  cl_kernel kernel = ReplayKernel("stage");
  ASSERT_NE(nullptr, kernel);
  CPointer<CCLSetKernelArg> buffer(new CCLSetKernelArg);
  {
    CKnownMemObject known(kRecBuffer);
    buffer->Record(kRecKernel, 0, sizeof(cl_mem), &kRecBuffer);
  }
  ASSERT_EQ(QV_STATUS_OK, buffer->Run(QV_PROGRAM_ANY, &m_kReplay));
  EXPECT_EQ(out, buffer->GetReplayMemObject());
  ASSERT_EQ(QV_STATUS_OK, ReplayArg(1, 4 * sizeof(int32_t), nullptr));
  EXPECT_EQ((std::vector<int32_t>{9, 6, 3, 0}), Launch<int32_t>(kernel, out, 4, 4));
}

TEST_F(Kernel, SetKernelArgWideValueLedByBufferReadsNoFurther) {
  cl_mem out = Buffer(2 * sizeof(int64_t));
  QVResMap_Set(&m_kReplay, kRecBuffer, out);
  cl_kernel kernel = ReplayKernel("pair");
  ASSERT_NE(nullptr, kernel);
  struct {
    cl_mem first;
    int64_t second;
  } wide = {out, 99};
  // The recorded value is the buffer; the rest of the value is not kept.
  const cl_mem recordedPair = Fake<cl_mem>(0x6100);
  QVResMap_Set(&m_kReplay, recordedPair, out);
  wide.first = recordedPair;
  CKnownMemObject known(kRecBuffer);
  CKnownMemObject knownPair(recordedPair);
  ASSERT_EQ(QV_STATUS_OK, ReplayArg(0, sizeof(cl_mem), &kRecBuffer));
  ASSERT_EQ(QV_STATUS_OK, ReplayArg(1, sizeof(wide), &wide));
  Launch<int64_t>(kernel, out, 1);
  std::vector<int64_t> both(2);
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, out, CL_TRUE, 0, sizeof(int64_t) * 2, both.data(),
                                                0, nullptr, nullptr));
  EXPECT_EQ(static_cast<int64_t>(reinterpret_cast<uintptr_t>(out)), both[0]);
  EXPECT_EQ(0, both[1]);
}

TEST_F(Kernel, SetKernelArgFailures) {
  cl_kernel kernel = ReplayKernel("fill");
  ASSERT_NE(nullptr, kernel);
  {
    CPointer<CCLSetKernelArg> a(new CCLSetKernelArg);
    const int32_t n = 1;
    a->Record(Fake<cl_kernel>(0x5900), 1, sizeof(n), &n);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, a->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count("CCLSetKernelArg: kernel is null"));
  }
  {
    // A two-byte value for an int argument.
    const int16_t small = 2;
    CPointer<CCLSetKernelArg> a(new CCLSetKernelArg);
    a->Record(kRecKernel, 1, sizeof(small), &small);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, a->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLSetKernelArg: clSetKernelArg is fail(%d)", CL_INVALID_ARG_SIZE)));
    const void* bytes = a->GetBuffer().data();
    EXPECT_EQ(1, log.Count(Format("CCLSetKernelArg: kernel(%p, %p), index(%d), size(%d), m_clMem(%p), "
                                  "m_kBuffer(%p), ptr(%p)",
                                  static_cast<void*>(kRecKernel), static_cast<void*>(kernel), 1, 2,
                                  static_cast<void*>(nullptr), bytes, bytes)));
  }
  {
    // A recorded buffer without a live one would reach the kernel as NULL.
    CPointer<CCLSetKernelArg> a(new CCLSetKernelArg);
    {
      CKnownMemObject known(kRecBuffer);
      a->Record(kRecKernel, 0, sizeof(cl_mem), &kRecBuffer);
    }
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, a->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(nullptr, a->GetReplayMemObject());
    EXPECT_EQ(1, log.Count("CCLSetKernelArg: clMem is null"));
    EXPECT_EQ(1, log.Errors());
  }
}

// Loaded memory-object arguments whose size no device takes fail before any
// value of that size is made.
TEST_F(Kernel, SetKernelArgRefusesSizesNoDeviceTakes) {
  cl_mem live = Buffer(16);
  QVResMap_Set(&m_kReplay, kRecBuffer, live);
  cl_kernel kernel = ReplayKernel("fill");
  ASSERT_NE(nullptr, kernel);
  for (uint64_t size : {uint64_t(1) << 63, uint64_t(3) << 30}) {
    SCOPED_TRACE(size);
    std::vector<char> body = CBodyWriter()
                                 .Root("CCLSetKernelArg", 0x99)
                                 .U64(reinterpret_cast<uintptr_t>(kRecKernel))
                                 .I32(0)
                                 .U64(size)
                                 .I32(0)
                                 .U64(reinterpret_cast<uintptr_t>(kRecBuffer))
                                 .Bytes();
    CStream stream;
    ASSERT_EQ(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, stream.GetObjectAt(0)->As<CCLSetKernelArg>()->Run(QV_PROGRAM_ANY, &m_kReplay));
    EXPECT_EQ(1, log.Count(Format("CCLSetKernelArg: clSetKernelArg is fail(%d)", CL_INVALID_ARG_SIZE)));
  }
}

TEST(CLSetKernelArg, LoadRejectsValueBytesThatDifferFromTheSize) {
  struct Case {
    uint64_t size;
    int32_t count;
    bool loads;
  } cases[] = {{4, 4, true}, {1024, 0, true}, {1024, 4, false}, {2, 4, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.size);
    const uint8_t bytes[4] = {1, 2, 3, 4};
    CBodyWriter w;
    w.Root("CCLSetKernelArg", 0x99).U64(0x5000).I32(1).U64(k.size).I32(k.count).Raw(bytes, k.count).U64(0);
    std::vector<char> body = w.Bytes();
    CLogCapture log;
    CStream stream;
    EXPECT_EQ(k.loads ? 1 : 0, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  }
  // A count past the end of the record fails the load.
  std::vector<char> body = CBodyWriter().Root("CCLSetKernelArg", 0x99).U64(0x5000).I32(1).U64(4).I32(400).U64(0).Bytes();
  CLogCapture log;
  CStream stream;
  EXPECT_EQ(0, stream.Load(body.data(), static_cast<int>(body.size()), 0));
}

TEST(CLKernelCommands, CopiesCarryTheNameOnly) {
  CPointer<CCLSetKernelArg> a(new CCLSetKernelArg);
  const int32_t n = 4;
  a->Record(kRecKernel, 2, sizeof(n), &n);
  a->SetName("arg");
  CPointer<CCLSetKernelArg> copy(static_cast<CCLSetKernelArg*>(a->CopyConstructTo()));
  EXPECT_EQ("arg", copy->GetName());
  EXPECT_EQ(nullptr, copy->GetKernel());
  EXPECT_EQ(0u, copy->GetIndex());
  EXPECT_TRUE(copy->GetBuffer().empty());
  CPointer<CCLCreateKernel> k(new CCLCreateKernel);
  k->Record(kRecProgram, "fill", kRecKernel);
  CPointer<CCLCreateKernel> kc(static_cast<CCLCreateKernel*>(k->CopyConstructTo()));
  EXPECT_TRUE(kc->GetKernelName().empty());
  EXPECT_EQ(nullptr, kc->GetKernel());
}
