// Handle API runs and driver checks that depend on the once-per-process
// platform library search: without any library, and on the test platform
// library with other device names and versions or dma-buf imports. Each
// scenario runs in a process of its own (CMakeLists.txt).
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Config.h"
#include "AnonymousFd.h"
#include "ContextLocal.h"
#include "ProcessTests.h"
#include "Program.h"
#include "Tensors.h"
#include "TestPlatform.h"
#include "LogFile.h"
#include "api/handle.h"
#include "cl/ArmExtensions.h"
#include "cl/CLCreateBuffer.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"
#include "cl/CLEnqueueReadBuffer.h"
#include "cl/CLEnqueueWriteBuffer.h"
#include "cl/CLFinish.h"
#include "cl/CLImportMemory.h"
#include "cl/CommandTestUtil.h"
#include "cl/KernelTraceHooks.h"
#include "cl/OpenCL.h"
#include "vorn/vorn.h"

using namespace QV;
using vorn_test::CBodyWriter;
using vorn_test::CLogCapture;
using vorn_test::Scenario;

namespace {

// A handle holding one program (the handle keeps the program's reference).
struct CHandle {
  CHandle() {
    Vorn_CreateHandle(&handle);
    program = new CProgram;
    program->IncrementReferences();
    Vorn_InsertTreeNode(handle, program);
  }
  ~CHandle() { Vorn_ReleaseHandle(handle); }
  CContextLocal* Context() const { return handle->treeNodes[0].second; }

  Vorn_Handle_s* handle = nullptr;
  CProgram* program = nullptr;
};

TEST_F(Scenario, RunWithoutLibrary) {
  vorn_test::HidePlatformLibraries(true);
  CHandle h;
  // The execute and end stages run without looking for the library.
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(h.handle, QV_PROGRAM_EXECUTE, h.program));
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(h.handle, QV_PROGRAM_END, h.program));
  EXPECT_FALSE(CLSymbols::get().m_bSearchAttempted);
  EXPECT_NE(nullptr, h.Context());
  for (uint32_t stage : {1u, 0xffffu}) EXPECT_EQ(QV_STATUS_NO_OPENCL, Vorn_Run(h.handle, stage, h.program)) << stage;
  EXPECT_TRUE(CLSymbols::get().m_bSearchAttempted);
  EXPECT_FALSE(CLSymbols::get().m_bLibraryLoaded);
  // The checks come before the availability test.
  CPointer<CInputTensors> notProgram(new CInputTensors);
  EXPECT_EQ(QV_STATUS_NOT_A_PROGRAM,
            Vorn_Run(h.handle, QV_PROGRAM_INIT, reinterpret_cast<QVProgram*>(notProgram.Get())));
}

// The control bits select the hooks only at the availability test of an
// init or "any" run.
TEST_F(Scenario, ControlBitsTakeEffectAtInitRuns) {
  CLSymbols& table = CLSymbols::get();
  CHandle h;
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 2, 1));
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 1, 1));
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(h.handle, QV_PROGRAM_EXECUTE, h.program));
  EXPECT_EQ(&QV::handleFlushFinishNULL, table.m_pfnFlush.load());
  EXPECT_EQ(&QV::handleCreateKernelNULL, table.m_pfnCreateKernel.load());
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(h.handle, QV_PROGRAM_INIT, h.program));
  EXPECT_EQ(&QV::handleFlushFinishReal, table.m_pfnFlush.load());
  EXPECT_EQ(&QV::handleCreateKernelProfile, table.m_pfnCreateKernel.load());

  ASSERT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 2, 0));
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 1, 0));
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(h.handle, QV_PROGRAM_END, h.program));
  EXPECT_EQ(&QV::handleFlushFinishReal, table.m_pfnFlush.load());
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(h.handle, QV_PROGRAM_ANY, h.program));
  EXPECT_EQ(&QV::handleFlushFinishNULL, table.m_pfnFlush.load());
  EXPECT_EQ(&QV::handleCreateKernelNULL, table.m_pfnCreateKernel.load());
}

// A loaded context command that recorded one device.
CPointer<CCLCreateContext> LoadContext(const std::string& name, const std::string& version) {
  CBodyWriter w;
  w.Root("CCLCreateContext", 0x77).I32(0).I32(1).Str(name).U64(0x1000).Str(name).Str(version).U64(0x2000);
  CStream stream;
  const std::vector<char>& body = w.Bytes();
  if (stream.Load(body.data(), static_cast<int>(body.size()), 0) != 1) return {};
  return CPointer<CCLCreateContext>(stream.GetObjectAt(0)->As<CCLCreateContext>());
}

// The test platform names its device Mali-G78, version "OpenCL 3.0 v1.r38p1-01eac0".
TEST_F(Scenario, CompatOtherNameAndVersion) {
  const struct {
    const char* name;
    const char* version;
    int status;
    const char* error;
  } cases[] = {
      {"Mali-G78", "OpenCL 2.0 v1.r38p1-7f00aa", QV_STATUS_OK, nullptr},
      {"Mali-G78", "OpenCL 3.0 v1.r40p0-01eac0", QV_STATUS_DEVICE_MISMATCH,
       "The driver version number is not matched(r40p0, r38p1)"},
      {"Mali-G71", "OpenCL 3.0 v1.r38p1-01eac0", QV_STATUS_DEVICE_MISMATCH,
       "The device name is not matched(Mali-G71, Mali-G78)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    CHandle h;
    h.program->AttachCommand(LoadContext(c.name, c.version));
    CLogCapture log;
    EXPECT_EQ(c.status, Vorn_CheckDriverCompatibility(h.handle, h.program));
    EXPECT_EQ(c.error ? 1 : 0, log.Errors());
    if (c.error) {
      EXPECT_EQ(1, log.Count(c.error));
    } else {
      EXPECT_EQ(1, log.Count("The driver version number: record(r38p1), current(r38p1)"));
    }
  }
}

// The check ends with the status of the current device query.
void ExpectDeviceQueryFailure(int status) {
  CHandle h;
  h.program->AttachCommand(LoadContext("Mali-G78", "OpenCL 3.0"));
  CLogCapture log;
  EXPECT_EQ(status, Vorn_CheckDriverCompatibility(h.handle, h.program));
  EXPECT_EQ(1, log.Count(Format("Current OpenCL device info is not found(%d)", status)));
}

// Three current devices of one name: the device information is incomplete.
TEST_F(Scenario, CompatDuplicateCurrentNames) { ExpectDeviceQueryFailure(QV_STATUS_DEVICE_MISMATCH); }

TEST_F(Scenario, CompatFailingPlatform) { ExpectDeviceQueryFailure(QV_STATUS_CL_CALL_FAILED); }

// A descriptor holding size bytes of seed, seed + 1, ...; -1 on failure.
int PatternFd(size_t size, unsigned seed) {
  int fd = vorn_test::AnonymousFd("vorn-api-test");
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i);
  if (fd < 0 || write(fd, bytes.data(), size) != static_cast<ssize_t>(size)) return -1;
  return fd;
}

struct CClient {
  std::vector<std::string> calls;
};
int ClientAlloc(size_t size, void* user) {
  static_cast<CClient*>(user)->calls.push_back("alloc " + std::to_string(size));
  return PatternFd(size, 3);
}
void ClientFree(int fd, void* user) {
  static_cast<CClient*>(user)->calls.push_back("free");
  if (fd >= 0) close(fd);
}

// A bound descriptor imported through Vorn_SetFd, and working memory from
// the client's callbacks of Vorn_SetFunc4Fd.
TEST_F(Scenario, RunImportsClientDescriptors) {
  constexpr size_t kSize = 64;
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  ASSERT_EQ(CL_SUCCESS, QV::clGetPlatformIDs(1, &platform, nullptr));
  ASSERT_EQ(CL_SUCCESS, QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr));
  cl_context recContext = QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, recContext);
  int recFd = 0;
  char recHost[kSize] = {};
  cl_mem recWorking = vorn_test::Fake<cl_mem>(0x4000), recImported = vorn_test::Fake<cl_mem>(0x5000);
  const cl_import_properties_arm dma[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};

  CHandle h;
  CPointer<CCLCreateContext> context(new CCLCreateContext);
  ASSERT_EQ(QV_STATUS_OK, context->Record(nullptr, 1, &device, recContext));
  h.program->AttachCommand(context);
  CPointer<CInputTensors> inputs(new CInputTensors);
  inputs->AddRecord(0, recHost, kSize, &recFd);
  h.program->AttachCommand(inputs);
  CPointer<CCLCreateBuffer> working(new CCLCreateBuffer);
  working->Record(recContext, CL_MEM_READ_WRITE, kSize, nullptr, recWorking);
  h.program->AttachCommand(working);
  CPointer<CCLImportMemory> import(new CCLImportMemory);
  import->Record(recContext, CL_MEM_READ_WRITE, dma, &recFd, kSize, recImported);
  h.program->AttachCommand(import);
  QV::clReleaseContext(recContext);

  int bound = PatternFd(kSize, 9);
  ASSERT_GE(bound, 0);
  CClient client;
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetFd(h.handle, h.program, E_VORN_HOST_SOURCE_INPUT, 0, bound, true));
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetFunc4Fd(h.handle, ClientAlloc, nullptr, ClientFree, &client, h.program));
  ASSERT_EQ(QV_STATUS_OK, Vorn_Run(h.handle, QV_PROGRAM_ANY, h.program));
  close(bound);
  EXPECT_EQ((std::vector<std::string>{"alloc 64", "free"}), client.calls);

  void* library = dlopen("libmali.so", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(nullptr, library);
  auto lastImport = reinterpret_cast<TestclLastImportFn>(dlsym(library, "testcl_LastImport"));
  dlclose(library);
  ASSERT_NE(nullptr, lastImport);
  TestclImport last = {};
  EXPECT_EQ(2, lastImport(&last));
  EXPECT_EQ(bound, last.fd);
  // The protected flag given to Vorn_SetFd reaches the import.
  EXPECT_EQ((std::vector<intptr_t>{0x40B2, 0x40B4, 0x40B5, 1, 0}),
            std::vector<intptr_t>(last.properties, last.properties + last.propertyCount));

  // Both buffers are live; the imported one holds the bound descriptor's bytes.
  CContextLocal* replay = h.Context();
  cl_context live = QVResMap_Get(replay, recContext);
  cl_mem mems[] = {QVResMap_Get(replay, recWorking), QVResMap_Get(replay, recImported)};
  ASSERT_NE(nullptr, mems[0]);
  ASSERT_NE(nullptr, mems[1]);
  cl_command_queue queue = QV::clCreateCommandQueue(live, device, 0, nullptr);
  std::vector<unsigned char> bytes(kSize);
  EXPECT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(queue, mems[1], CL_TRUE, 0, kSize, bytes.data(), 0, nullptr, nullptr));
  EXPECT_EQ(9, bytes[0]);
  EXPECT_EQ(9 + kSize - 1, bytes[kSize - 1]);
  QV::clReleaseCommandQueue(queue);
}

// A handle whose program writes the client's input into a buffer and reads
// it back into the client's output without blocking (the test platform
// starts that read late, VORN_TESTCL_DELAY_READ); with failAtEnd, a finish
// on a queue that was never created then fails the run.
struct CQueuedRead {
  static constexpr size_t kSize = 256;

  explicit CQueuedRead(bool failAtEnd) : input(kSize), output(kSize, 0) {
    for (size_t i = 0; i < kSize; ++i) input[i] = static_cast<unsigned char>(i * 7 + 1);
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    QV::clGetPlatformIDs(1, &platform, nullptr);
    QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
    recContext = QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    auto attach = [this](CCommand* command) { h.program->AttachCommand(command); };
    auto* context = new CCLCreateContext;
    context->Record(nullptr, 1, &device, recContext);
    attach(context);
    auto* queue = new CCLCreateCommandQueue;
    queue->Record(recContext, device, 0, recQueue);
    attach(queue);
    auto* buffer = new CCLCreateBuffer;
    buffer->Record(recContext, CL_MEM_READ_WRITE, kSize, nullptr, recMem);
    attach(buffer);
    auto* in = new CInputTensors;
    in->AddRecord(0, recIn, kSize, nullptr);
    attach(in);
    auto* out = new COutputTensors;
    out->AddRecord(0, recOut, kSize, nullptr);
    attach(out);
    auto* write = new CCLEnqueueWriteBuffer;
    write->Record(recQueue, recMem, CL_TRUE, 0, kSize, recIn, 0, nullptr, nullptr);
    attach(write);
    auto* read = new CCLEnqueueReadBuffer;
    read->Record(recQueue, recMem, CL_FALSE, 0, kSize, recOut, 0, nullptr, nullptr);
    attach(read);
    if (failAtEnd) {
      auto* finish = new CCLFinish;
      finish->Record(vorn_test::Fake<cl_command_queue>(0x3100));
      attach(finish);
    }
    QV::clReleaseContext(recContext);
    Vorn_SetHostPtr(h.handle, h.program, E_VORN_HOST_SOURCE_INPUT, 0, input.data());
    Vorn_SetHostPtr(h.handle, h.program, E_VORN_HOST_SOURCE_OUTPUT, 0, output.data());
  }

  unsigned char recIn[kSize] = {}, recOut[kSize] = {};
  cl_context recContext = nullptr;
  cl_command_queue recQueue = vorn_test::Fake<cl_command_queue>(0x3000);
  cl_mem recMem = vorn_test::Fake<cl_mem>(0x4000);
  std::vector<unsigned char> input, output;
  CHandle h;
};

// The read is still queued when the run fails; the run returns only once it
// has landed in the client's memory.
TEST_F(Scenario, FailedRunWaitsForItsQueuedWork) {
  CQueuedRead replay(true);
  EXPECT_EQ(QV_STATUS_NO_LIVE_OBJECT, Vorn_Run(replay.h.handle, QV_PROGRAM_ANY, replay.h.program));
  EXPECT_EQ(replay.input, replay.output);
}

// A release waits for the queued read before it frees anything.
TEST_F(Scenario, ReleaseWaitsForQueuedWork) {
  CQueuedRead replay(false);
  ASSERT_EQ(QV_STATUS_OK, Vorn_Run(replay.h.handle, QV_PROGRAM_ANY, replay.h.program));
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(replay.h.handle));
  EXPECT_EQ(replay.input, replay.output);
}

}  // namespace
