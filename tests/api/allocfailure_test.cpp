// Allocation failure behind the exported functions: each row sweeps n over
// its operation, failing the n-th allocation of the calling thread, until the
// operation runs without meeting a failure. At every step no exception may
// leave the operation and its result must be one it documents; each row runs
// in a child process, so that a terminate fails that row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "AndroidLog.h"
#include "CommandTestUtil.h"
#include "FailingNew.h"
#include "Program.h"
#include "cl/KernelTraceHooks.h"
#include "cl/OpenCL.h"
#include "vorn/QVCore.h"
#include "vorn/vorn.h"

namespace vorn_test {
namespace {

// The kernel takes one buffer and nothing else, so a single clSetKernelArg makes it ready to
// launch.
const char* kKernelSource = "__kernel void add1(__global int* a) { a[get_global_id(0)] += 1; }";
constexpr size_t kItems = 16;
// Upper bound of a sweep. An operation that still meets the failure at this n counts as one more
// fault, so a sweep cannot run forever.
constexpr long kMaxSteps = 100000;

// One run of an operation with the n-th allocation failing.
struct CStep {
  bool injected = false;  // the operation met the failure
  bool threw = false;     // an exception left it
  std::string fault;      // what else went wrong, if anything
};

// Arms the failure around the operation alone, so that a row's own set-up and checks are not
// counted. An operation with 3 own allocations is injected for n = 1, 2 and 3; at n = 4 the
// countdown does not reach 0 and step.injected stays false.
template <class F>
void RunArmed(CStep& step, long n, F&& operation) {
  FailNthAllocation(n);
  try {
    operation();
  } catch (...) {
    step.threw = true;
  }
  // Reached after an exception too, since the handler above swallows it. Disarming comes before
  // any check, because building a fault text allocates.
  step.injected = Disarm();
}

// The statuses a row accepts while a failure is injected. The -1 that rows start from is none of
// them, so an operation that never assigned its status is noticed.
bool IsStatus(int status) {
  return status == QV_STATUS_OK || status == QV_STATUS_INVALID_ARGUMENT || status == QV_STATUS_STREAM_FAILED;
}

// Commands a program holds.
int Commands(QVProgram* object) {
  auto* program = reinterpret_cast<QV::CProgram*>(object);
  int n = 0;
  // Null slots are left out, so the result can be smaller than GetCommandCount.
  for (int i = 0; i < program->GetCommandCount(); ++i) n += program->GetCommand(i) != nullptr;
  return n;
}

// Marker lines since the last TraceOn, which sets it back to 0.
long gs_lMarkerLines = 0;
// Marker writer of the trace rows: it counts the call and ignores the text. It allocates nothing,
// so it does not shift which allocation is the n-th.
int CountMarker(char*) {
  ++gs_lMarkerLines;
  return 0;
}

// Declared ahead because CRow holds a pointer to a member of the fixture, while the fixture takes
// CRow as its parameter type.
class AllocationFailure;
struct CRow {
  const char* name;
  void (AllocationFailure::*step)(CStep& step, long n);
};
// Found by GoogleTest through the argument's namespace; a failing row is then printed by name
// instead of as raw bytes.
void PrintTo(const CRow& row, std::ostream* out) { *out << row.name; }

class AllocationFailure : public CCLDeviceFixture, public ::testing::WithParamInterface<CRow> {
 protected:
  void SetUp() override {
    // In this style the child starts the test program anew and runs SetUp itself, so its sweep
    // works on OpenCL objects of its own process and not on a forked copy of a threaded driver.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QV::LogSetStderr(false);
    CCLDeviceFixture::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it has to be looked
    // for here before the context is used.
    if (HasFatalFailure()) return;
    cl_int error = CL_SUCCESS;
    m_buffer = clCreateBuffer(m_context, CL_MEM_READ_WRITE, kItems * sizeof(int), nullptr, &error);
    ASSERT_EQ(CL_SUCCESS, error);
    m_program = clCreateProgramWithSource(m_context, 1, &kKernelSource, nullptr, &error);
    ASSERT_EQ(CL_SUCCESS, error);
    ASSERT_EQ(CL_SUCCESS, clBuildProgram(m_program, 1, &m_device, nullptr, nullptr, nullptr));
    m_kernel = clCreateKernel(m_program, "add1", &error);
    ASSERT_EQ(CL_SUCCESS, error);
    ASSERT_EQ(CL_SUCCESS, clSetKernelArg(m_kernel, 0, sizeof(cl_mem), &m_buffer));

    // A recorded launch, saved: what save, size, load and release work on.
    // The launch also has the platform build its work-group function, which
    // the sweeps would otherwise meet.
    QVProgram* tree = nullptr;
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &tree));
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePushStack(tree));
    // The argument is set a second time on purpose: the call above was made with no program pushed
    // and so is not part of the tree.
    EXPECT_EQ(CL_SUCCESS, clSetKernelArg(m_kernel, 0, sizeof(cl_mem), &m_buffer));
    EXPECT_EQ(CL_SUCCESS, Launch());
    EXPECT_EQ(CL_SUCCESS, clFinish(m_queue));
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodePopStack());
    // One command each for the argument, the launch and the finish.
    ASSERT_EQ(3, Commands(tree));
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&m_handle));
    ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(m_handle, tree));  // takes the reference
    // The size without any failure, against which the BufferSize row compares.
    ASSERT_EQ(QV_STATUS_OK, Vorn_GetBufferSize(m_handle, &m_iSize));
    ASSERT_EQ(QV_STATUS_OK, Vorn_SaveToFile(m_handle, m_kPath.c_str()));
  }
  void TearDown() override { Close(); }

  // Runs from TearDown and also from the child, which leaves through std::exit and so never
  // reaches TearDown. The pointers are cleared so that a second call does not release them again.
  void Close() {
    if (m_handle) Vorn_ReleaseHandle(m_handle);
    if (m_kernel) clReleaseKernel(m_kernel);
    if (m_program) clReleaseProgram(m_program);
    if (m_buffer) clReleaseMemObject(m_buffer);
    m_handle = nullptr;
    m_kernel = nullptr;
    m_program = nullptr;
    m_buffer = nullptr;
    CCLDeviceFixture::Close();
    std::remove(m_kPath.c_str());
    std::remove(m_kCopy.c_str());
  }

  cl_int Launch() {
    const size_t global = kItems;
    return clEnqueueNDRangeKernel(m_queue, m_kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
  }

  // The row's sweep; the faults found, one line each on standard error.
  int Sweep(const CRow& row) {
    int faults = 0;
    // Starts at 1, as a countdown of 0 means disarmed. An operation with k own allocations takes k
    // + 1 steps if k stays the same.
    for (long n = 1; n <= kMaxSteps; ++n) {
      CStep step;
      (this->*row.step)(step, n);
      if (step.threw) step.fault += " an exception left the operation;";
      if (!step.fault.empty()) {
        std::fprintf(stderr, "%s, allocation %ld failing:%s\n", row.name, n, step.fault.c_str());
        ++faults;
      }
      // Tested after the faults are counted, so the last step, which ran without a failure, is
      // checked as well.
      if (!step.injected) return faults;
    }
    std::fprintf(stderr, "%s: still allocating after %ld steps\n", row.name, kMaxSteps);
    return faults + 1;
  }

  // Collects the text instead of using EXPECT macros, because the child reports through its exit
  // code, which is made from the fault count. It allocates, so it may be called only once RunArmed
  // has returned.
  static void Expect(CStep& step, bool ok, const char* what) {
    if (!ok) step.fault += std::string(" ") + what + ";";
  }

 public:  // the rows

  // A query, the first call of a new thread, whose context cannot be made:
  // the call is forwarded, with an error line.
  void FirstCallOnNewThread(CStep& step, long n) {
    QV::LogCaptureStart();
    // The countdown is thread-local, so arming happens inside the new thread. Each step needs
    // another thread, since only a thread's first call has to make the context.
    std::thread([&] {
      cl_uint count = 0;
      cl_int result = CL_INVALID_VALUE;
      RunArmed(step, n, [&] { result = clGetPlatformIDs(0, nullptr, &count); });
      Expect(step, result == CL_SUCCESS && count > 0, "not the platform's result");
    }).join();
    int lines = 0;
    for (const QV::CLogEntry& entry : QV::LogCaptureStop())
      lines += entry.m_iPriority == QV::LOG_ERROR && entry.m_kText.find("out of memory") != std::string::npos;
    // An injected failure gives exactly one out-of-memory line, an undisturbed run none.
    Expect(step, lines == (step.injected ? 1 : 0), "error lines");
  }

  // A push and a recorded call on a new thread: the call is the platform's
  // and recorded whole or not at all.
  void FirstCallOnNewThreadPushed(CStep& step, long n) {
    QVProgram* program = nullptr;
    if (Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &program)) return Expect(step, false, "set-up");
    std::thread([&] {
      int pushed = -1;
      cl_int result = CL_INVALID_VALUE;
      // Push, call and pop share one armed run, so as n grows the failure can land in any of the
      // three.
      RunArmed(step, n, [&] {
        pushed = Vorn_TreeNodePushStack(program);
        result = clFinish(m_queue);
        Vorn_TreeNodePopStack();
      });
      Expect(step, pushed == QV_STATUS_OK || pushed == QV_STATUS_INVALID_ARGUMENT, "push status");
      Expect(step, result == CL_SUCCESS, "not the platform's result");
      const int commands = Commands(program);
      // One command is right only if the push succeeded; no command is accepted here and judged by
      // the next check.
      Expect(step, commands == 0 || (commands == 1 && pushed == QV_STATUS_OK), "recorded though not pushed");
      Expect(step, step.injected || commands == 1, "not recorded without a failure");
    }).join();
    Vorn_TreeNodeRelease(program);
  }

  // Create and push run unarmed, so the failure can only hit the recorded call. The program is new
  // at each step, so the command count starts from 0.
  void RecordedCall(CStep& step, long n) {
    QVProgram* program = nullptr;
    if (Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &program) || Vorn_TreeNodePushStack(program))
      return Expect(step, false, "set-up");
    cl_int result = CL_INVALID_VALUE;
    RunArmed(step, n, [&] { result = clSetKernelArg(m_kernel, 0, sizeof(cl_mem), &m_buffer); });
    Vorn_TreeNodePopStack();
    Expect(step, result == CL_SUCCESS, "not the platform's result");
    const int commands = Commands(program);
    // With a failure the call may be recorded or lost, but not recorded twice; without one it must
    // be there exactly once.
    Expect(step, step.injected ? commands <= 1 : commands == 1, "recorded more than once or not at all");
    Vorn_TreeNodeRelease(program);
  }

  // Writes to the copy's path, which leaves the file that the loading rows read untouched.
  void SaveToFile(CStep& step, long n) {
    int status = -1;
    RunArmed(step, n, [&] { status = Vorn_SaveToFile(m_handle, m_kCopy.c_str()); });
    Expect(step, IsStatus(status) && (step.injected || status == QV_STATUS_OK), "status");
  }

  void BufferSize(CStep& step, long n) {
    int status = -1, size = 0;
    RunArmed(step, n, [&] { status = Vorn_GetBufferSize(m_handle, &size); });
    Expect(step, IsStatus(status) && (step.injected || status == QV_STATUS_OK), "status");
    // The size is compared only on success; a failed query is judged by its status alone.
    Expect(step, status != QV_STATUS_OK || size == m_iSize, "size");
  }

  void LoadByFile(CStep& step, long n) {
    Vorn_Handle_s* handle = nullptr;
    if (Vorn_CreateHandle(&handle)) return Expect(step, false, "set-up");
    int status = -1, count = -1;
    RunArmed(step, n, [&] { status = Vorn_LoadByFile(handle, m_kPath.c_str()); });
    Expect(step, IsStatus(status) && (step.injected || status == QV_STATUS_OK), "status");
    Vorn_GetTreeNodeCount(handle, &count);
    // A failed load must leave the fresh handle empty rather than with part of a tree.
    Expect(step, count == (status == QV_STATUS_OK ? 1 : 0), "tree nodes of a failed load");
    Vorn_ReleaseHandle(handle);
  }

  // Stricter than the other status rows: releasing has to answer OK even when an allocation fails
  // on the way. The stream is loaded again at each step because the release uses it up.
  void StreamRelease(CStep& step, long n) {
    QVStream* stream = QVStream_Create();
    if (QVStream_LoadByFile(stream, m_kPath.c_str())) return Expect(step, false, "set-up");
    int status = -1;
    RunArmed(step, n, [&] { status = QVStream_Release(stream); });
    Expect(step, status == QV_STATUS_OK, "status");
  }

  // Kernel trace on: a hook writes both its lines or none.
  void TraceCreateKernel(CStep& step, long n) {
    TraceOn();
    cl_int error = CL_INVALID_VALUE;
    cl_kernel kernel = nullptr;
    RunArmed(step, n, [&] { kernel = clCreateKernel(m_program, "add1", &error); });
    Expect(step, kernel && error == CL_SUCCESS, "not the platform's result");
    // A count of 1 would be half a pair and is always a fault; 0 passes only if the failure was
    // injected.
    Expect(step, gs_lMarkerLines == 2 || (step.injected && gs_lMarkerLines == 0), "marker lines");
    if (kernel) clReleaseKernel(kernel);
    TraceOff();
  }

  void TraceEnqueueNDRangeKernel(CStep& step, long n) {
    TraceOn();
    cl_int result = CL_INVALID_VALUE;
    RunArmed(step, n, [&] { result = Launch(); });
    Expect(step, result == CL_SUCCESS, "not the platform's result");
    Expect(step, gs_lMarkerLines == 2 || (step.injected && gs_lMarkerLines == 0), "marker lines");
    // Waits for the launch before the trace is switched off and the next step starts.
    clFinish(m_queue);
    TraceOff();
  }

  // The count is cleared last, so lines written while switching on are not counted.
  static void TraceOn() {
    Vorn_SetControl(nullptr, 1, 1);  // kernel trace
    QV::opencl_is_available();       // selects the hooks
    QV::SetMarkerWriter(&CountMarker);
    gs_lMarkerLines = 0;
  }
  static void TraceOff() {
    QV::SetMarkerWriter(nullptr);
    Vorn_SetControl(nullptr, 1, 0);
    QV::opencl_is_available();
  }

 protected:
  cl_mem m_buffer = nullptr;
  cl_program m_program = nullptr;
  cl_kernel m_kernel = nullptr;
  Vorn_Handle_s* m_handle = nullptr;
  int m_iSize = 0;
  // The process ID keeps the child's files apart from the parent's, so Close in one does not
  // delete what the other still uses.
  const std::string m_kPath = "/tmp/vorn_allocfailure_" + std::to_string(getpid()) + ".bin";
  const std::string m_kCopy = m_kPath + ".copy";
};

TEST_P(AllocationFailure, NoExceptionNoTerminate) {
  const CRow& row = GetParam();
  // The block runs in the child only. A terminate or crash ends the child by a signal, which does
  // not match exit code 0, so it fails this row and leaves the others to run.
  EXPECT_EXIT(
      {
        const int faults = Sweep(row);
        Close();
        std::exit(faults ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

const CRow kRows[] = {
    {"FirstCallOnNewThread", &AllocationFailure::FirstCallOnNewThread},
    {"FirstCallOnNewThreadPushed", &AllocationFailure::FirstCallOnNewThreadPushed},
    {"RecordedCall", &AllocationFailure::RecordedCall},
    {"SaveToFile", &AllocationFailure::SaveToFile},
    {"BufferSize", &AllocationFailure::BufferSize},
    {"LoadByFile", &AllocationFailure::LoadByFile},
    {"StreamRelease", &AllocationFailure::StreamRelease},
    {"TraceCreateKernel", &AllocationFailure::TraceCreateKernel},
    {"TraceEnqueueNDRangeKernel", &AllocationFailure::TraceEnqueueNDRangeKernel},
};

// The row name becomes part of the test name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Rows, AllocationFailure, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<CRow>& info) { return info.param.name; });

}  // namespace
}  // namespace vorn_test
