// What a replay leaves in the driver: the test platform library counts the
// objects it hands out, and every handle, stage and frame below must bring
// the count back to where it was. Each scenario runs in a process of its own
// on the test platform library (CMakeLists.txt).
#include <dlfcn.h>

#include <vector>

#include "ProcessTests.h"
#include "Program.h"
#include "TestPlatform.h"
#include "api/handle.h"
#include "cl/CLBuildProgram.h"
#include "cl/CLCreateBuffer.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"
#include "cl/CLCreateKernel.h"
#include "cl/CLCreateProgramWithSource.h"
#include "cl/CLEnqueueMemoryCopy.h"
#include "cl/CLEnqueueNDRangeKernel.h"
#include "cl/CLEnqueueReadBuffer.h"
#include "cl/CLPrepareMemoryCopy.h"
#include "cl/CLRetainRelease.h"
#include "cl/CLRetainReleaseMemObject.h"
#include "cl/CLSVMAlloc.h"
#include "cl/CLSVMFree.h"
#include "cl/CLSetKernelArg.h"
#include "cl/CommandTestUtil.h"
#include "ContextLocal.h"
#include "cl/OpenCL.h"
#include "vorn/vorn.h"

using namespace QV;
using vorn_test::Fake;
using vorn_test::Scenario;

namespace {

const cl_context kContext = Fake<cl_context>(0x2000);
const cl_command_queue kQueue = Fake<cl_command_queue>(0x3000);
const cl_mem kBuffer = Fake<cl_mem>(0x4000);
const cl_mem kSource = Fake<cl_mem>(0x4100);
const cl_kernel kCopyKernel = Fake<cl_kernel>(0x6100);
const cl_event kEvent = Fake<cl_event>(0x7000);
void* const kSvm = Fake<void*>(0x800000);
const char* kKernelSource = "__kernel void add1(__global int* a) { a[get_global_id(0)] += 1; }";
constexpr size_t kBytes = 64;

// A count kept by the test platform library; -1 without it.
long PlatformCount(const char* function) {
  void* library = dlopen("libmali.so", RTLD_LAZY | RTLD_NOLOAD);
  auto count = library ? reinterpret_cast<TestclLiveObjectsFn>(dlsym(library, function)) : nullptr;
  if (library) dlclose(library);
  return count ? count() : -1;
}

// Objects of the test platform library still alive.
long LiveObjects() { return PlatformCount("testcl_LiveObjects"); }
// Frees of no live allocation, or in a context no longer alive.
long StraySVMFrees() { return PlatformCount("testcl_StraySVMFrees"); }

cl_device_id Device() {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  QV::clGetPlatformIDs(1, &platform, nullptr);
  QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
  return device;
}

template <class T>
T* Attach(CProgram* program, T* command) {
  program->AttachCommand(command);
  return command;
}

// A tree of init, execute and end stages, recorded with stand-in handles.
struct CTree {
  CTree() {
    top = new CProgram(QV_PROGRAM_ANY);
    init = Attach(top.Get(), new CProgram(QV_PROGRAM_INIT));
    exec = Attach(top.Get(), new CProgram(QV_PROGRAM_EXECUTE));
    end = Attach(top.Get(), new CProgram(QV_PROGRAM_END));
    device = Device();
    Attach(init, new CCLCreateContext)->Record(nullptr, 1, &device, kContext);
    Attach(init, new CCLCreateCommandQueue)->Record(kContext, device, 0, kQueue);
    Attach(init, new CCLCreateBuffer)->Record(kContext, CL_MEM_READ_WRITE, kBytes, nullptr, kBuffer);
  }
  // A kernel over the buffer: program, build, kernel, argument; released at
  // the end. The build and the launch record what live objects tell them.
  void AddKernel() {
    recContext = QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    recProgram = QV::clCreateProgramWithSource(recContext, 1, &kKernelSource, nullptr, nullptr);
    QV::clBuildProgram(recProgram, 1, &device, "", nullptr, nullptr);
    recKernel = QV::clCreateKernel(recProgram, "add1", nullptr);
    Attach(init, new CCLCreateProgramWithSource)->Record(kContext, 1, &kKernelSource, nullptr, recProgram);
    Attach(init, new CCLBuildProgram)->Record(recProgram, 1, &device, "");
    Attach(init, new CCLCreateKernel)->Record(recProgram, "add1", recKernel);
    Attach(init, new CCLSetKernelArg)->Record(recKernel, 0, sizeof(cl_mem), &kBuffer);
    Attach(end, new CCLReleaseKernel)->Record(recKernel);
    Attach(end, new CCLReleaseProgram)->Record(recProgram);
  }
  // The objects of the recording are gone before a replay is counted.
  void EndRecording() {
    if (recKernel) QV::clReleaseKernel(recKernel);
    if (recProgram) QV::clReleaseProgram(recProgram);
    if (recContext) QV::clReleaseContext(recContext);
  }
  // The end stage releases what init made.
  void AddEnd() {
    Attach(end, new CCLReleaseMemObject)->Record(kBuffer);
    Attach(end, new CCLReleaseCommandQueue)->Record(kQueue);
    Attach(end, new CCLReleaseContext)->Record(kContext);
  }
  // A frame that launches with an event and fails before releasing it: its
  // read goes to host memory that nothing bound (status 21).
  void AddFailingFrame() {
    const size_t global = kBytes / sizeof(int);
    Attach(exec, new CCLEnqueueNDRangeKernel)->Record(kQueue, recKernel, 1, nullptr, &global, nullptr, 0, nullptr, kEvent);
    Attach(exec, new CCLEnqueueReadBuffer)
        ->Record(kQueue, kBuffer, CL_TRUE, 0, kBytes, Fake<void*>(0x900000), 1, &kEvent, nullptr);
    Attach(exec, new CCLReleaseEvent)->Record(kEvent);
  }
  // An SVM allocation in init, freed by the end stage when `endFrees`
  // (before it releases the context, as AddEnd after this does).
  void AddSVM(bool endFrees) {
    Attach(init, new CCLSVMAlloc)->Record(kContext, CL_MEM_READ_WRITE, kBytes, 0, kSvm);
    if (endFrees) Attach(end, new CCLSVMFree)->Record(kContext, kSvm);
  }
  // The strided copy from a second buffer into the first.
  void AddStridedCopy() {
    Attach(init, new CCLCreateBuffer)->Record(kContext, CL_MEM_READ_WRITE, kBytes, nullptr, kSource);
    Attach(init, new CCLPrepareMemoryCopy)->Record(kContext, 1, &device, kCopyKernel);
    cl_uint stride[4] = {4, 16, 16, 16}, dimension[4] = {4, 1, 1, 1};
    Attach(exec, new CCLEnqueueMemoryCopy)
        ->Record(kQueue, kCopyKernel, CL_TRUE, kBuffer, kSource, 4, stride, stride, dimension);
    Attach(end, new CCLReleaseMemObject)->Record(kSource);
  }

  CPointer<CProgram> top;
  CProgram* init = nullptr;
  CProgram* exec = nullptr;
  CProgram* end = nullptr;
  cl_device_id device = nullptr;
  cl_context recContext = nullptr;
  cl_program recProgram = nullptr;
  cl_kernel recKernel = nullptr;
};

// A handle holding the tree (one reference of its own).
struct CHandle {
  explicit CHandle(CProgram* program) : program(program) {
    Vorn_CreateHandle(&handle);
    program->IncrementReferences();
    Vorn_InsertTreeNode(handle, program);
  }
  ~CHandle() { Release(); }
  void Release() {
    if (handle) Vorn_ReleaseHandle(handle);
    handle = nullptr;
  }
  int Run(uint32_t stage) { return Vorn_Run(handle, stage, program); }
  // Waits for what a failed run left queued.
  void Finish() {
    handle->treeNodes[0].second->ForEachLive(
        RES_KIND_QUEUE, [](void* queue) { QV::clFinish(static_cast<cl_command_queue>(queue)); });
  }

  Vorn_Handle_s* handle = nullptr;
  CProgram* program = nullptr;
};

}  // namespace

// VORN_TESTCL_FAIL=clCreateKernel=-46: init stops half-way, twice.
TEST_F(Scenario, ReleaseAfterInitFailingHalfWay) {
  CTree tree;
  tree.AddKernel();
  tree.EndRecording();
  const long before = LiveObjects();
  ASSERT_GE(before, 0);
  CHandle h(tree.top.Get());
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, h.Run(QV_PROGRAM_INIT));
  const long held = LiveObjects();
  EXPECT_EQ(before + 4, held);  // context, queue, buffer, program
  // Running it again replaces what the first attempt made.
  EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, h.Run(QV_PROGRAM_INIT));
  EXPECT_EQ(held, LiveObjects());
  h.Release();
  EXPECT_EQ(before, LiveObjects());
}

// A frame that fails between its launch and the release of its event, run
// twice; the end stage then releases everything but that event.
TEST_F(Scenario, ReleaseAfterFrameFailingTwice) {
  CTree tree;
  tree.AddKernel();
  tree.AddEnd();
  tree.AddFailingFrame();
  tree.EndRecording();
  const long before = LiveObjects();
  CHandle h(tree.top.Get());
  ASSERT_EQ(QV_STATUS_OK, h.Run(QV_PROGRAM_INIT));
  const long initialised = LiveObjects();
  EXPECT_EQ(before + 5, initialised);
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, h.Run(QV_PROGRAM_EXECUTE));
  h.Finish();
  EXPECT_EQ(initialised + 1, LiveObjects());
  EXPECT_EQ(QV_STATUS_UNTRANSLATED_PTR, h.Run(QV_PROGRAM_EXECUTE));  // the next frame's event replaces it
  h.Finish();
  EXPECT_EQ(initialised + 1, LiveObjects());
  EXPECT_EQ(QV_STATUS_OK, h.Run(QV_PROGRAM_END));
  EXPECT_EQ(before + 1, LiveObjects());
  h.Release();
  EXPECT_EQ(before, LiveObjects());
}

// Released handles, removed tree nodes, and a clean end stage.
TEST_F(Scenario, ReleaseWithTheHandleOrTreeNode) {
  CTree tree;
  tree.AddKernel();
  tree.AddEnd();
  tree.EndRecording();
  const long before = LiveObjects();
  {
    CHandle released(tree.top.Get());
    ASSERT_EQ(QV_STATUS_OK, released.Run(QV_PROGRAM_INIT));
    ASSERT_EQ(QV_STATUS_OK, released.Run(QV_PROGRAM_INIT));  // created again: the first ones go
    EXPECT_EQ(before + 5, LiveObjects());
    released.Release();
    EXPECT_EQ(before, LiveObjects());
  }
  {
    CHandle removed(tree.top.Get());
    ASSERT_EQ(QV_STATUS_OK, removed.Run(QV_PROGRAM_INIT));
    EXPECT_EQ(before + 5, LiveObjects());
    ASSERT_EQ(QV_STATUS_OK, Vorn_RemoveTreeNode(removed.handle, removed.program));
    removed.program->DecrementReferences();  // the reference came back to us
    EXPECT_EQ(before, LiveObjects());
  }
  CHandle clean(tree.top.Get());
  ASSERT_EQ(QV_STATUS_OK, clean.Run(QV_PROGRAM_INIT));
  ASSERT_EQ(QV_STATUS_OK, clean.Run(QV_PROGRAM_END));
  EXPECT_EQ(before, LiveObjects());
  clean.Release();
  EXPECT_EQ(before, LiveObjects());
}

// The strided copy kernel belongs to the live context it was built in: a
// second run that creates the context again, and the same tree in a second
// handle, each build their own.
TEST_F(Scenario, StridedCopyPerLiveContext) {
  CTree tree;
  tree.AddStridedCopy();
  tree.AddEnd();
  tree.EndRecording();
  const long before = LiveObjects();
  {
    CHandle h(tree.top.Get());
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      vorn_test::CLogCapture log;
      EXPECT_EQ(QV_STATUS_OK, h.Run(QV_PROGRAM_INIT));
      EXPECT_EQ(QV_STATUS_OK, h.Run(QV_PROGRAM_EXECUTE));
      EXPECT_EQ(0, log.Errors());
      EXPECT_EQ(QV_STATUS_OK, h.Run(QV_PROGRAM_END));
      EXPECT_EQ(before + 1, LiveObjects());  // the copy kernel, until the replay goes
    }
  }
  EXPECT_EQ(before, LiveObjects());
  {
    CHandle first(tree.top.Get()), second(tree.top.Get());
    for (CHandle* h : {&first, &second}) {
      EXPECT_EQ(QV_STATUS_OK, h->Run(QV_PROGRAM_INIT));
      EXPECT_EQ(QV_STATUS_OK, h->Run(QV_PROGRAM_EXECUTE));
    }
    EXPECT_EQ(QV_STATUS_OK, first.Run(QV_PROGRAM_EXECUTE));
  }
  EXPECT_EQ(before, LiveObjects());
}

// SVM allocations the replay made and no replayed free freed go with the
// replay context, each once and before the live context they were made in.
TEST_F(Scenario, ReleaseFreesReplaySVM) {
  VORN_REQUIRE_SVM(Device());
  const struct {
    const char* what;
    bool endFrees;
    int initRuns;
    long initialised, ended;  // live objects above the start after init, after end
  } cases[] = {
      {"the end stage frees it", true, 1, 4, 0},
      // The allocation holds its live context until it is freed.
      {"nothing frees it", false, 1, 4, 2},
      // A run again gives back the allocation of the run before, and with
      // it the first context.
      {"init runs twice", false, 2, 4, 2},
      {"init runs ten times", true, 10, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CTree tree;
    tree.AddSVM(c.endFrees);
    tree.AddEnd();
    const long before = LiveObjects();
    const long strays = StraySVMFrees();
    ASSERT_GE(strays, 0);
    CHandle h(tree.top.Get());
    for (int i = 0; i < c.initRuns; ++i) ASSERT_EQ(QV_STATUS_OK, h.Run(QV_PROGRAM_INIT));
    EXPECT_EQ(before + c.initialised, LiveObjects());
    ASSERT_EQ(QV_STATUS_OK, h.Run(QV_PROGRAM_END));
    EXPECT_EQ(before + c.ended, LiveObjects());
    h.Release();
    EXPECT_EQ(before, LiveObjects());
    EXPECT_EQ(strays, StraySVMFrees());
  }
}

// VORN_TESTCL_FAIL=clRetainContext=-5: the allocation cannot hold its live
// context, so it is not made; nothing is left after the handle.
TEST_F(Scenario, ReplaySVMRetainFails) {
  VORN_REQUIRE_SVM(Device());
  CTree tree;
  tree.AddSVM(false);
  tree.AddEnd();
  const long before = LiveObjects();
  ASSERT_GE(before, 0);
  {
    CHandle h(tree.top.Get());
    EXPECT_EQ(QV_STATUS_CL_CALL_FAILED, h.Run(QV_PROGRAM_INIT));
    EXPECT_EQ(before + 3, LiveObjects());  // context, queue, buffer
  }
  EXPECT_EQ(before, LiveObjects());
}
