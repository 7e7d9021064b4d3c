// Retain and release commands: the payload and log of all twelve classes,
// their failures, reference counts in the replay context against PoCL's own
// counts, and the record-time memory map of the memory-object pair.
#include <gtest/gtest.h>

#include <CL/cl_icd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "ContextGlobal.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "Program.h"
#include "cl/CLRetainRelease.h"
#include "cl/CLRetainReleaseMemObject.h"

using namespace QV;
using vorn_test::CLogCapture;

namespace {

// One class of the family: what the test expects of it, and a maker that
// records a handle value.
struct CRow {
  const char* className;
  const char* key;       // JSON key of the handle
  std::string nullText;  // message after "<class>: " for a missing handle; %p is the handle
  const char* call;
  bool trace;  // the run is a trace section
  std::function<CCLCommand*(uintptr_t)> make;
};

template <class C>
std::function<CCLCommand*(uintptr_t)> Maker() {
  return [](uintptr_t value) {
    C* command = new C;
    command->Record(reinterpret_cast<typename C::Handle>(value));
    return static_cast<CCLCommand*>(command);
  };
}

#define ROW(Class, key, nullText, call, trace) {#Class, key, nullText, call, trace, Maker<Class>()}
const std::vector<CRow>& Rows() {
  static const std::vector<CRow> rows = {
      ROW(CCLReleaseCommandQueue, "m_cmdQueue", "commandQueue is null", "clReleaseCommandQueue", false),
      ROW(CCLReleaseContext, "m_context", "context is null", "clReleaseContext", false),
      ROW(CCLReleaseKernel, "m_kernel", "kernel is null", "clReleaseKernel", false),
      ROW(CCLReleaseMemObject, "m_mem", "clMem(%p, 0x0) is null", "clReleaseMemObject", true),
      ROW(CCLReleaseProgram, "m_program", "program is null", "clReleaseProgram", false),
      ROW(CCLReleaseEvent, "m_event", "event is null", "clReleaseEvent", true),
      ROW(CCLRetainContext, "m_context", "context is null", "clRetainContext", false),
      ROW(CCLRetainKernel, "m_kernel", "kernel is null", "clRetainKernel", false),
      ROW(CCLRetainProgram, "m_program", "program is null", "clRetainProgram", false),
      ROW(CCLRetainMemObject, "m_mem", "mem is null", "clRetainMemObject", false),
      ROW(CCLRetainCommandQueue, "m_cmdQueue", "cmdQueue is null", "clRetainCommandQueue", false),
      ROW(CCLRetainEvent, "m_event", "event is null", "clRetainEvent", false),
  };
  return rows;
}
#undef ROW

std::string NullMessage(const CRow& row, uintptr_t handle) {
  return std::string(row.className) + ": " +
         Format(row.nullText.c_str(), reinterpret_cast<void*>(handle));
}

int References(CContextLocal& replay, uintptr_t recorded) {
  const CResourceMap::_Data* entry = replay.GetResMap().Find(static_cast<long>(recorded));
  return entry ? entry->references : 0;
}

// A stand-in object whose dispatch table refuses every retain and release,
// for the failure the driver itself never reports on a valid object.
constexpr cl_int kRefused = CL_INVALID_OPERATION;
int gs_iRefusedCalls = 0;
template <class H>
cl_int CL_API_CALL Refuse(H) {
  ++gs_iRefusedCalls;
  return kRefused;
}
struct CRefusingObject {
  CRefusingObject() {
    m_kTable.clRetainCommandQueue = &Refuse<cl_command_queue>;
    m_kTable.clReleaseCommandQueue = &Refuse<cl_command_queue>;
    m_kTable.clRetainContext = &Refuse<cl_context>;
    m_kTable.clReleaseContext = &Refuse<cl_context>;
    m_kTable.clRetainKernel = &Refuse<cl_kernel>;
    m_kTable.clReleaseKernel = &Refuse<cl_kernel>;
    m_kTable.clRetainMemObject = &Refuse<cl_mem>;
    m_kTable.clReleaseMemObject = &Refuse<cl_mem>;
    m_kTable.clRetainProgram = &Refuse<cl_program>;
    m_kTable.clReleaseProgram = &Refuse<cl_program>;
    m_kTable.clRetainEvent = &Refuse<cl_event>;
    m_kTable.clReleaseEvent = &Refuse<cl_event>;
  }
  const cl_icd_dispatch* m_pkDispatch = &m_kTable;
  cl_icd_dispatch m_kTable{};
};

class ProfilingOn {
 public:
  ProfilingOn() { CConfig::GetInstance().m_bProfileCL = true; }
  ~ProfilingOn() { CConfig::GetInstance().m_bProfileCL = false; }
};

}  // namespace

TEST(CLRetainRelease, PayloadLogAndCopyOfEveryClass) {
  const uintptr_t handle = 0x12345678abcdULL;
  for (const CRow& row : Rows()) {
    SCOPED_TRACE(row.className);
    EXPECT_EQ(1u, CObject::ms_pkFactory->count(row.className));
    CPointer<CCLCommand> c(row.make(handle));
    c->SetName("n");
    EXPECT_STREQ(row.className, c->GetRTTIName());
    EXPECT_EQ(&CCLCommand::ms_kRTTI, c->GetRTTI()->GetParent());

    std::vector<char> payload(8);
    std::memcpy(payload.data(), &handle, 8);
    EXPECT_EQ(payload, vorn_test::PayloadBytes(c));
    EXPECT_EQ(c->CCLCommand::GetDiskUsed() + 8, c->GetDiskUsed());
    EXPECT_EQ(c->CCLCommand::GetMemoryUsed() + 8, c->GetMemoryUsed());
    vorn_test::ExpectSameBytesAfterReload(c);
    vorn_test::ExpectRoundTrip(c);

    // One member after "DiskUsed": the handle under the field's name.
    CJsonLog json;
    c->DumpLog(json);
    std::string text = json.Text();
    std::string member = std::string("\"") + row.key + "\" : \"" +
                         Format("%p", reinterpret_cast<void*>(handle)) + "\"";
    size_t disk = text.find("\"DiskUsed\"");
    ASSERT_NE(std::string::npos, disk);
    size_t at = text.find(member, disk);
    EXPECT_NE(std::string::npos, at) << text;
    EXPECT_EQ(std::string::npos, text.find("\" : ", at + member.size())) << text;

    // A copy has the name and a null handle.
    CPointer<CObject> copy(c->CopyConstructTo());
    ASSERT_TRUE(copy.Get());
    EXPECT_EQ("n", copy->GetName());
    EXPECT_EQ(std::vector<char>(8, 0), vorn_test::PayloadBytes(copy));
  }
}

TEST(CLRetainRelease, TruncatedPayloadFailsTheLoad) {
  for (const CRow& row : Rows()) {
    SCOPED_TRACE(row.className);
    CPointer<CCLCommand> c(row.make(0x4242));
    std::vector<char> body = vorn_test::SaveBody({c});
    ASSERT_GT(body.size(), 4u);
    body.resize(body.size() - 4);
    CStream stream;
    CLogCapture log;
    EXPECT_NE(1, stream.Load(body.data(), static_cast<int>(body.size()), 0));
  }
}

TEST(CLRetainRelease, MissingHandleFailsWithoutCallingOpenCL) {
  const uintptr_t unknown = 0xbad0, empty = 0xe0;
  for (const CRow& row : Rows()) {
    SCOPED_TRACE(row.className);
    CContextLocal replay;
    QVResMap_Set(&replay, empty, nullptr, 0);
    for (uintptr_t handle : {uintptr_t{0}, unknown, empty}) {
      CPointer<CCLCommand> c(row.make(handle));
      CLogCapture log;
      EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, c->Run(QV_PROGRAM_ANY, &replay));
      EXPECT_EQ(1, log.Count(NullMessage(row, handle)));
      EXPECT_EQ(1, log.Errors());
    }
    EXPECT_EQ(1, References(replay, empty));
  }
}

TEST(CLRetainRelease, FailedCallKeepsTheCount) {
  static CRefusingObject refusing;
  const uintptr_t recorded = 0x5150;
  for (const CRow& row : Rows()) {
    SCOPED_TRACE(row.className);
    CContextLocal replay;
    QVResMap_Set(&replay, recorded, &refusing);
    replay.GetResMap().IncrementReferences(static_cast<long>(recorded));
    CPointer<CCLCommand> c(row.make(recorded));
    int calls = gs_iRefusedCalls;
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, c->Run(QV_PROGRAM_ANY, &replay));
    EXPECT_EQ(calls + 1, gs_iRefusedCalls);
    EXPECT_EQ(1, log.Count(Format("%s: %s is fail(%d)", row.className, row.call, kRefused)));
    EXPECT_EQ(1, log.Errors());
    EXPECT_EQ(2, References(replay, recorded));
  }
}

TEST(CLRetainRelease, TraceSectionPerRunOfTheMemObjectAndEventReleases) {
  // Without a platform trace library each section's begin and end log "not ready".
  ProfilingOn profiling;
  for (const CRow& row : Rows()) {
    SCOPED_TRACE(row.className);
    CContextLocal replay;
    CPointer<CCLCommand> c(row.make(0));
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, c->Run(QV_PROGRAM_ANY, &replay));
    EXPECT_EQ(row.trace ? 2 : 0, log.Count("Trace function not ready"));
  }
}

namespace {

// A live object of one kind with the PoCL reference count it reports.
struct CKind {
  const char* name;
  std::function<void*(cl_context, cl_device_id)> create;
  std::function<cl_uint(void*)> references;
  std::function<void(void*)> retain, release;
  std::function<CCLCommand*(uintptr_t)> retainCommand, releaseCommand;
  std::string releaseNull;  // the release's message for a missing handle
};

template <class H, class Info>
std::function<cl_uint(void*)> CountBy(cl_int (*query)(H, Info, size_t, void*, size_t*), Info what) {
  return [query, what](void* object) {
    cl_uint count = 0;
    query(static_cast<H>(object), what, sizeof(count), &count, nullptr);
    return count;
  };
}
template <class H>
std::function<void(void*)> CallBy(cl_int (*call)(H)) {
  return [call](void* object) { call(static_cast<H>(object)); };
}

cl_program BuiltProgram(cl_context context, cl_device_id device) {
  const char* source = "kernel void k(global int* p) { p[0] = 1; }";
  cl_int err = CL_SUCCESS;
  cl_program program = QV::clCreateProgramWithSource(context, 1, &source, nullptr, &err);
  if (program) QV::clBuildProgram(program, 1, &device, "", nullptr, nullptr);
  return program;
}

std::vector<CKind> Kinds() {
  return {
      {"queue",
       [](cl_context c, cl_device_id d) -> void* {
         cl_int err = CL_SUCCESS;
         return QV::clCreateCommandQueue(c, d, 0, &err);
       },
       CountBy(&QV::clGetCommandQueueInfo, cl_command_queue_info{CL_QUEUE_REFERENCE_COUNT}),
       CallBy(&QV::clRetainCommandQueue), CallBy(&QV::clReleaseCommandQueue), Maker<CCLRetainCommandQueue>(),
       Maker<CCLReleaseCommandQueue>(), "CCLReleaseCommandQueue: commandQueue is null"},
      {"context",
       [](cl_context, cl_device_id d) -> void* {
         cl_int err = CL_SUCCESS;
         return QV::clCreateContext(nullptr, 1, &d, nullptr, nullptr, &err);
       },
       CountBy(&QV::clGetContextInfo, cl_context_info{CL_CONTEXT_REFERENCE_COUNT}),
       CallBy(&QV::clRetainContext), CallBy(&QV::clReleaseContext), Maker<CCLRetainContext>(), Maker<CCLReleaseContext>(),
       "CCLReleaseContext: context is null"},
      {"buffer",
       [](cl_context c, cl_device_id) -> void* {
         cl_int err = CL_SUCCESS;
         return QV::clCreateBuffer(c, CL_MEM_READ_WRITE, 64, nullptr, &err);
       },
       CountBy(&QV::clGetMemObjectInfo, cl_mem_info{CL_MEM_REFERENCE_COUNT}),
       CallBy(&QV::clRetainMemObject), CallBy(&QV::clReleaseMemObject), Maker<CCLRetainMemObject>(), Maker<CCLReleaseMemObject>(),
       ""},
      {"program",
       [](cl_context c, cl_device_id) -> void* {
         cl_int err = CL_SUCCESS;
         const char* source = "kernel void k() {}";
         return QV::clCreateProgramWithSource(c, 1, &source, nullptr, &err);
       },
       CountBy(&QV::clGetProgramInfo, cl_program_info{CL_PROGRAM_REFERENCE_COUNT}),
       CallBy(&QV::clRetainProgram), CallBy(&QV::clReleaseProgram), Maker<CCLRetainProgram>(), Maker<CCLReleaseProgram>(),
       "CCLReleaseProgram: program is null"},
      {"kernel",
       [](cl_context c, cl_device_id d) -> void* {
         cl_int err = CL_SUCCESS;
         cl_program program = BuiltProgram(c, d);
         cl_kernel kernel = QV::clCreateKernel(program, "k", &err);
         QV::clReleaseProgram(program);
         return kernel;
       },
       CountBy(&QV::clGetKernelInfo, cl_kernel_info{CL_KERNEL_REFERENCE_COUNT}),
       CallBy(&QV::clRetainKernel), CallBy(&QV::clReleaseKernel), Maker<CCLRetainKernel>(), Maker<CCLReleaseKernel>(),
       "CCLReleaseKernel: kernel is null"},
      {"event",
       [](cl_context c, cl_device_id) -> void* {
         cl_int err = CL_SUCCESS;
         return QV::clCreateUserEvent(c, &err);
       },
       CountBy(&QV::clGetEventInfo, cl_event_info{CL_EVENT_REFERENCE_COUNT}),
       CallBy(&QV::clRetainEvent), CallBy(&QV::clReleaseEvent), Maker<CCLRetainEvent>(), Maker<CCLReleaseEvent>(),
       "CCLReleaseEvent: event is null"},
  };
}

class RetainReleaseReplay : public vorn_test::CCLDeviceFixture {};

}  // namespace

// Recorded with the live handle: retain, release, release, release. After a
// save and load, the replay retains once and releases twice in the driver;
// the second release erases the entry and the third finds nothing.
TEST_F(RetainReleaseReplay, CountsFollowTheRecordedReferences) {
  for (const CKind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    void* live = kind.create(m_context, m_device);
    ASSERT_TRUE(live);
    uintptr_t recorded = reinterpret_cast<uintptr_t>(live);
    // One reference for the creating command, one the test keeps.
    kind.retain(live);
    ASSERT_EQ(2u, kind.references(live));

    CPointer<CProgram> recording(new CProgram);
    recording->AttachCommand(kind.retainCommand(recorded));
    for (int i = 0; i < 3; ++i) recording->AttachCommand(kind.releaseCommand(recorded));
    std::unique_ptr<CStream> loaded = vorn_test::ExpectRoundTrip(recording);
    ASSERT_EQ(1, loaded->GetObjectCount());
    auto* program = static_cast<CProgram*>(loaded->GetObjectAt(0)->DynamicCast(&CProgram::ms_kRTTI));
    ASSERT_TRUE(program);

    CContextLocal replay;
    QVResMap_Set(&replay, recorded, live);
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, program->Run(QV_PROGRAM_ANY, &replay));
    std::string missing = kind.releaseNull.empty()
                              ? Format("CCLReleaseMemObject: clMem(%p, 0x0) is null", live)
                              : kind.releaseNull;
    EXPECT_EQ(1, log.Count(missing));
    EXPECT_EQ(1, log.Errors());
    EXPECT_FALSE(replay.GetResMap().Find(static_cast<long>(recorded)));
    EXPECT_EQ(1u, kind.references(live));
    kind.release(live);
  }
}

namespace {

int GlobalReferences(cl_mem mem) {
  return CContextGlobal::GetInstance().WithMemMap([mem](CResourceMap& map) {
    const CResourceMap::_Data* entry = map.Find(detail::HandleValue(mem));
    return entry ? entry->references : 0;
  });
}

}  // namespace

TEST(CLRetainReleaseMemObject, RecordKeepsTheGlobalMemoryMap) {
  cl_mem known = reinterpret_cast<cl_mem>(0x7e570001), unknown = reinterpret_cast<cl_mem>(0x7e570002);
  CContextGlobal::GetInstance().WithMemMap([known](CResourceMap& map) { QVResMap_Set(&map, known, known); });
  CLogCapture log;
  auto retain = [](cl_mem mem) { return CPointer<CCLRetainMemObject>(new CCLRetainMemObject)->Record(mem); };
  auto release = [](cl_mem mem) { return CPointer<CCLReleaseMemObject>(new CCLReleaseMemObject)->Record(mem); };

  EXPECT_EQ(QV_STATUS_OK, retain(known));
  EXPECT_EQ(2, GlobalReferences(known));
  // Neither a memory object the map does not know nor NULL enters it.
  EXPECT_EQ(QV_STATUS_OK, retain(unknown));
  EXPECT_EQ(QV_STATUS_OK, release(unknown));
  EXPECT_EQ(QV_STATUS_OK, retain(nullptr));
  EXPECT_EQ(QV_STATUS_OK, release(nullptr));
  EXPECT_EQ(0, GlobalReferences(unknown));
  EXPECT_EQ(2, GlobalReferences(known));

  EXPECT_EQ(QV_STATUS_OK, release(known));
  EXPECT_EQ(1, GlobalReferences(known));
  EXPECT_EQ(QV_STATUS_OK, release(known));
  EXPECT_FALSE(CContextGlobal::GetInstance().WithMemMap(
      [known](CResourceMap& map) { return QVResMap_Find(&map, known); }));
}

TEST(CLRetainReleaseMemObject, UnboundExternalMemoryIsLeftAloneByTheReleaseOnly) {
  const cl_mem external = reinterpret_cast<cl_mem>(0xe1);
  CContextLocal replay;
  QVResMap_Set(&replay, external, nullptr, 1);
  CPointer<CCLReleaseMemObject> release(new CCLReleaseMemObject);
  release->Record(external);
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, release->Run(QV_PROGRAM_ANY, &replay));
    EXPECT_EQ(QV_STATUS_OK, release->Run(QV_PROGRAM_ANY, &replay));
    const std::string warning =
        Format("CCLReleaseMemObject: external clMem(%p, 0x0) is null", static_cast<void*>(external));
    EXPECT_EQ(2, log.Count(warning));
    for (const CLogEntry& e : log.Stop())
      if (e.m_kText.find(warning) != std::string::npos) {
        EXPECT_EQ(LOG_WARN, e.m_iPriority);
      }
    EXPECT_EQ(0, log.Errors());
  }
  EXPECT_EQ(1, References(replay, 0xe1));

  CPointer<CCLRetainMemObject> retain(new CCLRetainMemObject);
  retain->Record(external);
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, retain->Run(QV_PROGRAM_ANY, &replay));
  EXPECT_EQ(1, log.Count("CCLRetainMemObject: mem is null"));
  EXPECT_EQ(1, References(replay, 0xe1));
}

TEST_F(RetainReleaseReplay, MemObjectReleaseLogsBothHandlesAndOpensItsSection) {
  cl_int err = CL_SUCCESS;
  cl_mem buffer = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, 16, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  const cl_mem recorded = reinterpret_cast<cl_mem>(0xb0f);
  CContextLocal replay;
  QVResMap_Set(&replay, recorded, buffer);
  CPointer<CCLReleaseMemObject> release(new CCLReleaseMemObject);
  release->Record(recorded);
  ProfilingOn profiling;
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_OK, release->Run(QV_PROGRAM_ANY, &replay));
  EXPECT_EQ(1, log.Count(Format("CCLReleaseMemObject: clmem(%p, %p)", static_cast<void*>(recorded),
                                static_cast<void*>(buffer))));
  EXPECT_EQ(2, log.Count("Trace function not ready"));
  EXPECT_FALSE(replay.GetResMap().Find(0xb0f));
}
