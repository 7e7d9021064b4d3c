// Binding, staged run and settings of the handle API, over a program recorded
// on PoCL: init creates the objects, execute copies the input through a
// kernel into the output, end releases them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>
#include <stdexcept>
#include <memory>
#include <future>
#include <functional>
#include <string>
#include <vector>

#include "cl/CommandTestUtil.h"
#include "Config.h"
#include "ContextLocal.h"
#include "Log.h"
#include "Bool.h"
#include "Program.h"
#include "Tensors.h"
#include "api/handle.h"
#include "cl/CLBuildProgram.h"
#include "cl/CLCreateBuffer.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"
#include "cl/CLCreateKernel.h"
#include "cl/CLCreateProgramWithSource.h"
#include "cl/CLEnqueueNDRangeKernel.h"
#include "cl/CLEnqueueReadBuffer.h"
#include "cl/CLEnqueueWriteBuffer.h"
#include "cl/CLFinish.h"
#include "cl/CLRetainRelease.h"
#include "cl/CLRetainReleaseMemObject.h"
#include "cl/CLSetKernelArg.h"
#include "vorn/vorn.h"

using namespace QV;
using vorn_test::CLogCapture;

namespace {

// Sixteen ints per buffer, so kBytes is 64 with a four-byte int. The client vectors bound for
// execute runs hold kCount ints, because a run copies kBytes from or to the bound address.
constexpr int kCount = 16;
constexpr size_t kBytes = kCount * sizeof(int);
// Expected() repeats this formula on the host, so the two must change together. An input of 103
// gives 207.
const char* kSource =
    "__kernel void scale(__global const int* in, __global int* out) {\n"
    "  size_t i = get_global_id(0);\n"
    "  out[i] = in[i] * 2 + 1;\n"
    "}\n";

// Returns the raw pointer so that Record or AddRecord can be chained onto the attach. The program
// keeps the command alive, so the pointer is good only as long as the program holds it.
template <class T>
T* Attach(CProgram* program, T* command) {
  program->AttachCommand(command);
  return command;
}

// Records the program on PoCL once and keeps its saved body (no header).
class CRecording {
 public:
  // The function-local static runs the recording on the first call and keeps it for the rest of
  // the process. Later tests load the same bytes without recording again.
  static const std::vector<char>& Body() {
    static CRecording ms_kRecording;
    return ms_kRecording.m_kBody;
  }

 private:
  // Makes real objects first, then describes them in a tree of three stages and saves that tree.
  // The recorded handle values act as keys: a replay creates its own objects and looks them up
  // under these old values.
  CRecording() {
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    QV::clGetPlatformIDs(1, &platform, nullptr);
    QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
    cl_context context = QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, nullptr);
    cl_command_queue queue = QV::clCreateCommandQueue(context, device, 0, nullptr);
    cl_mem in = QV::clCreateBuffer(context, CL_MEM_READ_WRITE, kBytes, nullptr, nullptr);
    cl_mem out = QV::clCreateBuffer(context, CL_MEM_READ_WRITE, kBytes, nullptr, nullptr);
    cl_program clProgram = QV::clCreateProgramWithSource(context, 1, &kSource, nullptr, nullptr);
    QV::clBuildProgram(clProgram, 1, &device, "", nullptr, nullptr);
    cl_kernel kernel = QV::clCreateKernel(clProgram, "scale", nullptr);
    // These vectors supply the recorded host addresses. The tensor records and the write and read
    // commands name the same addresses, which is how a replay can put the client's bound memory in
    // their place.
    std::vector<int> hostIn(kCount), hostOut(kCount);

    CPointer<CProgram> top(new CProgram(QV_PROGRAM_ANY));
    // The stages are attached in the order init, execute, end, so they are commands 0, 1 and 2 of
    // the top program. ResetSetsEveryConditionFalse relies on this when it takes command 1.
    CProgram* init = Attach(top.Get(), new CProgram(QV_PROGRAM_INIT));
    Attach(init, new CCLCreateContext)->Record(nullptr, 1, &device, context);
    Attach(init, new CCLCreateCommandQueue)->Record(context, device, 0, queue);
    Attach(init, new CCLCreateBuffer)->Record(context, CL_MEM_READ_WRITE, kBytes, nullptr, in);
    Attach(init, new CCLCreateBuffer)->Record(context, CL_MEM_READ_WRITE, kBytes, nullptr, out);
    Attach(init, new CCLCreateProgramWithSource)->Record(context, 1, &kSource, nullptr, clProgram);
    Attach(init, new CCLBuildProgram)->Record(clProgram, 1, &device, "");
    Attach(init, new CCLCreateKernel)->Record(clProgram, "scale", kernel);
    // A buffer argument is passed as the address of the cl_mem handle with the size of the handle,
    // not the size of the buffer. The recorded arguments below take the same form.
    QV::clSetKernelArg(kernel, 0, sizeof(cl_mem), &in);
    QV::clSetKernelArg(kernel, 1, sizeof(cl_mem), &out);
    Attach(init, new CCLSetKernelArg)->Record(kernel, 0, sizeof(cl_mem), &in);
    Attach(init, new CCLSetKernelArg)->Record(kernel, 1, sizeof(cl_mem), &out);

    CProgram* exec = Attach(top.Get(), new CProgram(QV_PROGRAM_EXECUTE));
    // Each tensor list gets a single record at index 0, the index that the bindings in these tests
    // use. Index 1 or 3 therefore has no data, which BindingFailures depends on.
    Attach(exec, new CInputTensors)->AddRecord(0, hostIn.data(), kBytes, nullptr);
    Attach(exec, new COutputTensors)->AddRecord(0, hostOut.data(), kBytes, nullptr);
    // The write and the read below are both blocking (CL_TRUE), so the client's output is complete
    // once the execute run has returned and can be compared at once.
    Attach(exec, new CCLEnqueueWriteBuffer)->Record(queue, in, CL_TRUE, 0, kBytes, hostIn.data(), 0, nullptr, nullptr);
    // One dimension of 16 work items, one for each int, with the local size left to the driver.
    size_t global = kCount;
    Attach(exec, new CCLEnqueueNDRangeKernel)->Record(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
    Attach(exec, new CCLEnqueueReadBuffer)->Record(queue, out, CL_TRUE, 0, kBytes, hostOut.data(), 0, nullptr, nullptr);
    Attach(exec, new CCLFinish)->Record(queue);

    // This stage has one release for each of the six objects that init creates: kernel, program,
    // two buffers, queue and context. An object added to init needs its release here, or the map
    // count after the end stage no longer comes down to one.
    CProgram* end = Attach(top.Get(), new CProgram(QV_PROGRAM_END));
    Attach(end, new CCLReleaseKernel)->Record(kernel);
    Attach(end, new CCLReleaseProgram)->Record(clProgram);
    Attach(end, new CCLReleaseMemObject)->Record(in);
    Attach(end, new CCLReleaseMemObject)->Record(out);
    Attach(end, new CCLReleaseCommandQueue)->Record(queue);
    Attach(end, new CCLReleaseContext)->Record(context);
    // The tree is local to the constructor, so it has to be saved here. From now on only the bytes
    // are needed.
    m_kBody = vorn_test::SaveBody({top.Get()});

    // The objects of the recording can go, since the saved tree uses their handles only as keys
    // and a replay makes new ones.
    QV::clReleaseKernel(kernel);
    QV::clReleaseProgram(clProgram);
    QV::clReleaseMemObject(in);
    QV::clReleaseMemObject(out);
    QV::clReleaseCommandQueue(queue);
    QV::clReleaseContext(context);
  }

  std::vector<char> m_kBody;
};

// A handle holding the recorded program, loaded from its saved bytes.
class HandleRun : public ::testing::Test {
 protected:
  // Every test loads a tree of its own, so conditions and bindings set by one test do not reach
  // the next. A failed assertion here makes GoogleTest skip the test body but still call TearDown.
  void SetUp() override {
    const std::vector<char>& body = CRecording::Body();
    ASSERT_FALSE(body.empty());
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&m_handle));
    ASSERT_EQ(QV_STATUS_OK, Vorn_LoadByBuffer(m_handle, body.data(), static_cast<int>(body.size())));
    QVObject* node = nullptr;
    ASSERT_EQ(QV_STATUS_OK, Vorn_GetTreeNode(m_handle, 0, &node));
    // A borrowed pointer: the handle owns the program, so m_program must not be used after the
    // handle is released.
    m_program = static_cast<QVProgram*>(node);
  }
  void TearDown() override {
    // The handle is still null when SetUp stopped before creating it.
    if (m_handle) Vorn_ReleaseHandle(m_handle);
  }

  // The seed keeps the rounds apart: seed 1 gives 100 to 115 and seed 2 gives 200 to 215. Output
  // left over from an earlier round therefore cannot pass for the current one.
  static std::vector<int> Input(int seed) {
    std::vector<int> v(kCount);
    for (int i = 0; i < kCount; ++i) v[i] = seed * 100 + i;
    return v;
  }
  // The host version of the kernel: 100 becomes 201 and 115 becomes 231.
  static std::vector<int> Expected(const std::vector<int>& in) {
    std::vector<int> v(in.size());
    for (size_t i = 0; i < in.size(); ++i) v[i] = in[i] * 2 + 1;
    return v;
  }
  // The replay context belongs to the tree node, and the loaded program is node 0. It is null
  // after loading and appears once a run or a per-node setting needs it.
  QV::CContextLocal* Context() const { return m_handle->treeNodes[0].second; }

  Vorn_Handle_s* m_handle = nullptr;
  QVProgram* m_program = nullptr;
};

// Checks that the objects of one init run serve several execute runs, with new client memory bound
// before each of them.
TEST_F(HandleRun, InitOnceThenExecuteWithNewInputs) {
  EXPECT_EQ(nullptr, Context());
  ASSERT_EQ(QV_STATUS_OK, Vorn_Run(m_handle, QV_PROGRAM_INIT, m_program));
  QV::CContextLocal* context = Context();
  ASSERT_NE(nullptr, context);
  size_t objects = context->GetResMap().GetMap().size();
  // Init creates six objects: context, queue, two buffers, program and kernel. The map also has an
  // entry for the device, hence a lower bound and not an exact count.
  EXPECT_GE(objects, 6u);

  for (int round = 1; round <= 3; ++round) {
    // The expected values start at 201, so an element still at -1 shows that the read did not
    // reach it. Both vectors die with the round, which is why the next round must bind again
    // before it runs.
    std::vector<int> in = Input(round), out(kCount, -1);
    ASSERT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, m_program, E_VORN_HOST_SOURCE_INPUT, 0, in.data()));
    ASSERT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, m_program, E_VORN_HOST_SOURCE_OUTPUT, 0, out.data()));
    ASSERT_EQ(QV_STATUS_OK, Vorn_Run(m_handle, QV_PROGRAM_EXECUTE, m_program)) << round;
    EXPECT_EQ(Expected(in), out) << round;
    // The context made by the init run serves every execute run.
    EXPECT_EQ(context, Context());
    // An execute run adds no entries. A growing map would mean that frames leave objects behind.
    EXPECT_EQ(objects, context->GetResMap().GetMap().size());
  }
  // The end stage releases every object; only the device entry stays.
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(m_handle, QV_PROGRAM_END, m_program));
  EXPECT_EQ(1u, context->GetResMap().GetMap().size());
}

TEST_F(HandleRun, BindingCachesTheTensorsOfTheLastProgram) {
  std::vector<int> a(kCount), b(kCount);
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, m_program, E_VORN_HOST_SOURCE_INPUT, 0, a.data()));
  EXPECT_EQ(m_program, m_handle->cachedProgram);
  ASSERT_NE(nullptr, m_handle->cachedInputs);
  // The two caches fill separately: an input binding looks up only the input tensors.
  EXPECT_EQ(nullptr, m_handle->cachedOutputs);
  // This raw pointer stays good after the cache is cleared, because the loaded tree still holds
  // the tensors. The check after the failed binding uses it.
  CDynamicData* input = m_handle->cachedInputs->GetData(0);
  EXPECT_EQ(a.data(), input->GetHostPtr());

  // Descriptor 7 is just a number here. The binding stores it with the protected flag, and no run
  // follows that would import it.
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetFd(m_handle, m_program, E_VORN_HOST_SOURCE_OUTPUT, 0, 7, true));
  CDynamicData* output = m_handle->cachedOutputs->GetData(0);
  EXPECT_EQ(7, output->GetFd());
  EXPECT_TRUE(output->IsProtected());

  // Another program clears the caches; a failed binding leaves the cached program.
  CPointer<CProgram> other(new CProgram);
  // The new program has no input tensors, so the lookup fails, yet the caches of the previous
  // program are already gone by then.
  EXPECT_EQ(QV_STATUS_STREAM_FAILED, Vorn_SetHostPtr(m_handle, other.Get(), E_VORN_HOST_SOURCE_INPUT, 0, b.data()));
  EXPECT_EQ(nullptr, m_handle->cachedInputs);
  EXPECT_EQ(nullptr, m_handle->cachedOutputs);
  // The bound address lives in the tensor data and not in the cache, so dropping the cache does
  // not unbind the first program.
  EXPECT_EQ(a.data(), input->GetHostPtr());
  // Type 0 binds nothing but makes the program the cached one.
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, other.Get(), 0, 0, b.data()));
  EXPECT_EQ(other.Get(), m_handle->cachedProgram);
}

// A program whose cached tensors leave its tree and die with their last
// client reference: the cache keeps them alive, so the next binding (ASan
// watches) touches no freed memory.
TEST_F(HandleRun, CachedTensorsOutliveTheirTree) {
  std::vector<int> a(kCount);
  CPointer<CProgram> program(new CProgram);
  CPointer<CProgram> child(new CProgram);
  CPointer<CInputTensors> inputs(new CInputTensors);
  ASSERT_EQ(QV_STATUS_OK, inputs->AddRecord(0, a.data(), kBytes, nullptr));
  child->AttachCommand(inputs.Get());
  program->AttachCommand(child.Get());
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, program.Get(), E_VORN_HOST_SOURCE_INPUT, 0, a.data()));
  // Takes the child out of the program's tree. The local pointers and the handle's cache are now
  // what keeps the child and its tensors alive.
  program->DetachCommandAt(0);
  // A raw pointer, so that it does not add to the count checked below. Clearing child destroys it
  // and drops its hold on the tensors, and clearing inputs drops the last local one, which leaves
  // a count of 1 for the cache.
  CInputTensors* cached = inputs.Get();
  child = nullptr;
  inputs = nullptr;
  EXPECT_EQ(cached, m_handle->cachedInputs.Get());
  EXPECT_EQ(1, cached->GetReferences()) << "only the cache holds it";
  // The tree no longer contains input tensors, so a fresh search would end in
  // QV_STATUS_STREAM_FAILED. Success shows that the binding went through the cache.
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, program.Get(), E_VORN_HOST_SOURCE_INPUT, 0, a.data()));
  // Binding another program lets the cached objects go.
  CPointer<CProgram> other(new CProgram);
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(m_handle, other.Get(), 0, 0, a.data()));
  // Only the local pointer still counts on the first program; the handle has kept no reference to
  // it after the switch.
  EXPECT_EQ(1, program->GetReferences());
}

TEST_F(HandleRun, BindingFailures) {
  std::vector<int> buffer(kCount);
  // Finds the input data of the loaded program by runtime type, to check at the end that no
  // failing call changed it.
  CDynamicData* input =
      static_cast<CInputTensors*>(m_program->GetObjectByNameRTTI(nullptr, &CInputTensors::ms_kRTTI, false))->GetData(0);
  CPointer<CProgram> empty(new CProgram);
  CPointer<CInputTensors> notProgram(new CInputTensors);
  // The call is wrapped in a function so that it runs inside the loop, after the log capture has
  // been set up. A null message means that the case must log no error at all.
  struct Case {
    const char* what;
    int status;
    std::function<int()> call;
    const char* message;  // expected error line, or null
  };
  // The lambdas capture by reference, so these locals must outlive the table.
  Vorn_Handle_s* handle = m_handle;
  QVProgram* program = m_program;
  void* ptr = buffer.data();
  // Each row breaks one thing and keeps the rest valid, so the status names the check that refused
  // it. A null program gives QV_STATUS_NOT_A_PROGRAM here, whereas Vorn_Run answers null with
  // QV_STATUS_INVALID_ARGUMENT.
  const std::vector<Case> cases = {
      {"bad handle", QV_STATUS_NO_HANDLE, [&] { return Vorn_SetHostPtr(handle + 1, program, 1, 0, ptr); }, nullptr},
      {"type 3", QV_STATUS_INVALID_ARGUMENT, [&] { return Vorn_SetHostPtr(handle, program, 3, 0, ptr); },
       "invalid parameter"},
      {"negative type", QV_STATUS_INVALID_ARGUMENT, [&] { return Vorn_SetHostPtr(handle, program, -1, 0, ptr); },
       "invalid parameter"},
      {"negative type, fd", QV_STATUS_INVALID_ARGUMENT, [&] { return Vorn_SetFd(handle, program, -4, 0, 3, false); },
       "invalid parameter"},
      {"null ptr", QV_STATUS_INVALID_ARGUMENT, [&] { return Vorn_SetHostPtr(handle, program, 1, 0, nullptr); },
       "invalid parameter"},
      {"negative fd", QV_STATUS_INVALID_ARGUMENT, [&] { return Vorn_SetFd(handle, program, 1, 0, -1, false); },
       "invalid parameter"},
      {"null program", QV_STATUS_NOT_A_PROGRAM, [&] { return Vorn_SetHostPtr(handle, nullptr, 1, 0, ptr); }, nullptr},
      {"not a program", QV_STATUS_NOT_A_PROGRAM,
       [&] { return Vorn_SetFd(handle, reinterpret_cast<QVProgram*>(notProgram.Get()), 1, 0, 3, false); }, nullptr},
      {"index 3", QV_STATUS_STREAM_FAILED, [&] { return Vorn_SetHostPtr(handle, program, 1, 3, ptr); },
       "CDynamicData not found, CInputTensors order(3) is incorrect"},
      {"output index 1", QV_STATUS_STREAM_FAILED, [&] { return Vorn_SetFd(handle, program, 2, 1, 3, false); },
       "CDynamicData not found, COutputTensors order(1) is incorrect"},
      {"no inputs", QV_STATUS_STREAM_FAILED, [&] { return Vorn_SetHostPtr(handle, empty.Get(), 1, 0, ptr); },
       "CInputTensors not found"},
      {"no outputs", QV_STATUS_STREAM_FAILED, [&] { return Vorn_SetFd(handle, empty.Get(), 2, 0, 3, false); },
       "COutputTensors not found"},
  };
  for (const Case& c : cases) {
    // A new capture per case, so that lines of earlier cases are not counted.
    CLogCapture log;
    EXPECT_EQ(c.status, c.call()) << c.what;
    if (c.message) {
      EXPECT_EQ(1, log.Count(c.message)) << c.what;
    } else {
      EXPECT_EQ(0, log.Errors()) << c.what;
    }
  }
  // Null and -1 are the unbound values: none of the refused calls wrote a pointer or a descriptor.
  EXPECT_EQ(nullptr, input->GetHostPtr());
  EXPECT_EQ(-1, input->GetFd());
}

TEST_F(HandleRun, RunChecksAndLogs) {
  // A valid program that is never inserted into the handle. Its type passes the check, and the run
  // then fails because the handle has no such tree node.
  CPointer<CProgram> outside(new CProgram);
  CPointer<CInputTensors> notProgram(new CInputTensors);
  EXPECT_EQ(QV_STATUS_NO_HANDLE, Vorn_Run(nullptr, QV_PROGRAM_EXECUTE, m_program));
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_Run(m_handle, QV_PROGRAM_EXECUTE, nullptr));
    EXPECT_EQ(1, log.Count("invalid parameter"));
  }
  EXPECT_EQ(QV_STATUS_NOT_A_PROGRAM,
            Vorn_Run(m_handle, QV_PROGRAM_EXECUTE, reinterpret_cast<QVProgram*>(notProgram.Get())));
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_STREAM_FAILED, Vorn_Run(m_handle, QV_PROGRAM_ANY, outside.Get()));
    EXPECT_EQ(1, log.Count("Vorn_Run"));
    EXPECT_EQ(1, log.Count("LIBRARY_BUILD_VERSION (Vorn-1.0.0.96ea6d0_2020082018)"));
  }
  // A stage the program's children do not have runs nothing but makes the context.
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(m_handle, 8, m_program));
  EXPECT_NE(nullptr, Context());
  EXPECT_TRUE(Context()->GetResMap().GetMap().empty());
}

TEST_F(HandleRun, ResetSetsEveryConditionFalse) {
  CProgram* top = m_program;
  CPointer<CBool> outer(new CBool), inner(new CBool);
  // Both conditions start true, otherwise the reset would have nothing to change.
  outer->Set(true);
  inner->Set(true);
  top->SetBooleanCondition(outer, true);
  // Command 1 is the execute stage. With one condition on the top and one on a child, the test
  // shows that the reset goes down the tree.
  CProgram* child = static_cast<CProgram*>(top->GetCommand(1).Get());
  child->SetBooleanCondition(inner, true);
  EXPECT_EQ(QV_STATUS_OK, Vorn_Reset(m_handle, m_program));
  EXPECT_FALSE(outer->Get());
  EXPECT_FALSE(inner->Get());
  // A program whose condition is false runs nothing.
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(m_handle, QV_PROGRAM_INIT, m_program));
  // The run still makes the replay context, but init's commands are skipped, so the map has no
  // entries.
  EXPECT_TRUE(Context()->GetResMap().GetMap().empty());
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_Reset(m_handle, nullptr));
  EXPECT_EQ(QV_STATUS_NO_HANDLE, Vorn_Reset(nullptr, m_program));
}

TEST_F(HandleRun, ExtendedPropertiesPerTreeNode) {
  CPointer<CProgram> second(new CProgram);
  second->IncrementReferences();  // the handle's reference
  ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(m_handle, second.Get()));
  // One list lacks the closing zero and the other has it. Both are stored with exactly one:
  // {0x40B0, 5} gains a zero, while {0x40B1, 6, 0} stays as it is.
  const int64_t open[] = {0x40B0, 5};
  const int64_t closed[] = {0x40B1, 6, 0};

  // Naming a program limits the call to its node, so node 0 does not even get a context.
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetCLContextExtendedProp(m_handle, open, 2, second.Get()));
  EXPECT_EQ(nullptr, m_handle->treeNodes[0].second);
  ASSERT_NE(nullptr, m_handle->treeNodes[1].second);
  EXPECT_EQ((std::vector<long>{0x40B0, 5, 0}), m_handle->treeNodes[1].second->GetCLContextExtendedProp());

  // A null program means every tree node. The new list replaces the one node 1 already had instead
  // of being added to it.
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetCLContextExtendedProp(m_handle, closed, 3, nullptr));
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ((std::vector<long>{0x40B1, 6, 0}), m_handle->treeNodes[i].second->GetCLContextExtendedProp()) << i;

  CPointer<CProgram> outside(new CProgram);
  EXPECT_EQ(QV_STATUS_NOTHING_FOUND, Vorn_SetCLContextExtendedProp(m_handle, open, 2, outside.Get()));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_SetCLContextExtendedProp(m_handle, nullptr, 2, nullptr));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_SetCLContextExtendedProp(m_handle, open, 0, nullptr));
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_SetCLContextExtendedProp(m_handle, open, -1, nullptr));
  EXPECT_EQ(QV_STATUS_NO_HANDLE, Vorn_SetCLContextExtendedProp(nullptr, open, 2, nullptr));
}

// Reaches the callbacks through their user pointer, so the recorded calls also show that the
// pointer arrives unchanged.
struct CCallbackLog {
  std::vector<std::string> calls;
};
// The 42 is a marker and not an open descriptor. It must not be handed to anything that would use
// or close it.
int AllocCallback(size_t size, void* user) {
  static_cast<CCallbackLog*>(user)->calls.push_back("alloc " + std::to_string(size));
  return 42;
}
void FreeCallback(int fd, void* user) {
  static_cast<CCallbackLog*>(user)->calls.push_back("free " + std::to_string(fd));
}

TEST_F(HandleRun, DescriptorCallbacksPerTreeNode) {
  CCallbackLog client;
  {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_OK, Vorn_SetFunc4Fd(m_handle, AllocCallback, nullptr, FreeCallback, &client, nullptr));
    EXPECT_EQ(1, log.Count("LIBRARY_BUILD_VERSION (Vorn-1.0.0.96ea6d0_2020082018)"));
    // The argument is evaluated after the call above, so Context() already returns the context
    // which that call created for node 0.
    EXPECT_EQ(1, log.Count(Format("Vorn_SetFunc4Fd: i(0), pkContext(%p)", static_cast<void*>(Context()))));
  }
  // A reference into the replay context, valid only while the handle keeps that context.
  CFunc4Fd& callbacks = Context()->GetFunc4Fd();
  ASSERT_TRUE(callbacks.alloc_func);
  EXPECT_FALSE(callbacks.is_protected_func);
  ASSERT_TRUE(callbacks.free_func);
  EXPECT_EQ(&client, callbacks.user);
  EXPECT_EQ(42, callbacks.alloc_func(64, callbacks.user));
  callbacks.free_func(42, callbacks.user);
  EXPECT_EQ((std::vector<std::string>{"alloc 64", "free 42"}), client.calls);

  CPointer<CProgram> outside(new CProgram);
  EXPECT_EQ(QV_STATUS_NOTHING_FOUND,
            Vorn_SetFunc4Fd(m_handle, AllocCallback, nullptr, FreeCallback, &client, outside.Get()));
  EXPECT_EQ(QV_STATUS_NO_HANDLE, Vorn_SetFunc4Fd(nullptr, AllocCallback, nullptr, FreeCallback, &client, nullptr));
  // With no tree nodes, a null program has nothing to apply to, so the result is the same as for a
  // program outside the handle.
  Vorn_Handle_s* empty = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&empty));
  EXPECT_EQ(QV_STATUS_NOTHING_FOUND, Vorn_SetFunc4Fd(empty, nullptr, nullptr, nullptr, nullptr, nullptr));
  Vorn_ReleaseHandle(empty);
}

// Process-wide settings, restored after each case.
class Settings : public ::testing::Test {
 protected:
  // These values are shared by the whole process, so a test that left them changed would affect
  // every test after it.
  void TearDown() override {
    CConfig::GetInstance().m_bRecordEnable = m_bEnable;
    CConfig::GetInstance().m_uiControl = m_uiControl;
    QVDebug_SetLevel(m_ulMask);
  }
  // The initialisers run when GoogleTest constructs the fixture, which it does anew for each test,
  // so they save the values from before the test body.
  bool m_bEnable = CConfig::GetInstance().m_bRecordEnable;
  uint32_t m_uiControl = CConfig::GetInstance().m_uiControl;
  unsigned long m_ulMask = QV::GetDebugMask();
};

TEST_F(Settings, Enable) {
  // Starts as the opposite of the value set next, so reading false proves that the getter wrote to
  // it.
  bool enable = true;
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetEnable(false));
  ASSERT_EQ(QV_STATUS_OK, Vorn_GetEnable(&enable));
  EXPECT_FALSE(enable);
  ASSERT_EQ(QV_STATUS_OK, Vorn_SetEnable(true));
  ASSERT_EQ(QV_STATUS_OK, Vorn_GetEnable(&enable));
  EXPECT_TRUE(enable);
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_GetEnable(nullptr));
}

TEST_F(Settings, DebugLevel) {
  // Level n sets the lowest n + 1 bits: 0 gives 0x1, 2 gives 0x7 and 5 gives 0x3f. The refused
  // levels keep the mask of the row before them, so the order of the rows matters.
  const struct {
    int level;
    int status;
    unsigned long mask;
  } cases[] = {{0, QV_STATUS_OK, 0x1},
               {2, QV_STATUS_OK, 0x7},
               {5, QV_STATUS_OK, 0x3f},
               {6, QV_STATUS_INVALID_ARGUMENT, 0x3f},
               {-1, QV_STATUS_INVALID_ARGUMENT, 0x3f},
               {40, QV_STATUS_INVALID_ARGUMENT, 0x3f}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.status, Vorn_SetDebugLevel(c.level)) << c.level;
    EXPECT_EQ(c.mask, QV::GetDebugMask()) << c.level;
  }
}

TEST_F(Settings, ControlBits) {
  // A known start value with bit 4 set, so the steps below can show that other bits survive.
  CConfig::GetInstance().m_uiControl = 0x10;
  {
    CLogCapture log;
    // The bit number wraps at 32: 33 becomes bit 1 with the value 2, and 0x10 turns into 0x12. The
    // null handle is accepted.
    EXPECT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 33, 1));
    EXPECT_EQ(1, log.Count("Set control (0x12), flags(33), BIT(flags)(2)"));
  }
  // The value 5 sets bit 2 just as 1 would, so 0x12 becomes 0x16. Clearing bit 4 then leaves 0x06,
  // and setting bit 31 gives 0x80000006.
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 2, 5));
  EXPECT_EQ(0x16u, CConfig::GetInstance().m_uiControl.load());
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 4, 0));
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetControl(nullptr, 31, 1));
  EXPECT_EQ(0x80000006u, CConfig::GetInstance().m_uiControl.load());
}

}  // namespace

TEST(HandleWalks, ResetAndBindOnADeepSharedChainFinish) {
  // 64 programs, each holding the next one twice, each with a condition;
  // input tensors at the bottom. A walk along every path would not return.
  std::vector<CPointer<CProgram>> chain;
  std::vector<CPointer<CBool>> conditions;
  for (int i = 0; i < 64; ++i) {
    chain.emplace_back(new CProgram);
    conditions.emplace_back(new CBool(true));
    chain[i]->SetBooleanCondition(conditions[i], true);
    if (i > 0) {
      // Attaching the same child twice doubles the paths at every level, so 2 to the power of 63
      // of them lead to the last program. Only a walk that visits a shared program once can
      // finish.
      chain[i - 1]->AttachCommand(chain[i]);
      chain[i - 1]->AttachCommand(chain[i]);
    }
  }
  CPointer<CInputTensors> inputs(new CInputTensors);
  // Recorded without an address; the size of 16 bytes matches the four ints bound below.
  inputs->AddRecord(0, nullptr, 16, nullptr);
  chain[63]->AttachCommand(inputs);

  Vorn_Handle_s* handle = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  chain[0]->IncrementReferences();  // the handle takes this reference over
  ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, chain[0]));
  int host[4] = {};
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(handle, chain[0], E_VORN_HOST_SOURCE_INPUT, 0, host));
  EXPECT_EQ(host, inputs->GetData(0)->GetHostPtr());
  EXPECT_EQ(QV_STATUS_OK, Vorn_Reset(handle, chain[0]));
  for (int i = 0; i < 64; ++i) EXPECT_FALSE(conditions[i]->Get()) << i;
  Vorn_ReleaseHandle(handle);
}

namespace {

// A command whose run throws what it was made with.
class CThrowingCommand : public CCommand {
 public:
  // The function need not throw. ASaveWithinARunOfTheHandleReturns uses the same class to call
  // back into the API from inside a run.
  explicit CThrowingCommand(std::function<void()> thrower) : m_kThrower(std::move(thrower)) {}
  using CCommand::Run;
  // Reports success when the function returns normally, so the run then goes on as with any other
  // command.
  int Run(QVProgramType, CContextLocal*) override {
    m_kThrower();
    return QV_STATUS_OK;
  }

 private:
  std::function<void()> m_kThrower;
};

// No exception leaves a handle API function: out of memory and anything else
// give 17 with a line that names the function, and the locks the call held
// are free again (another thread runs the handle next).
TEST(HandleApiGuard, ExceptionsBecomeStatus17) {
  // A length_error is reported as out of memory just like bad_alloc, while another standard
  // exception is logged with its own text.
  const struct {
    const char* what;
    std::function<void()> thrower;
    const char* line;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, "'Vorn_Run': out of memory"},
      {"length_error", [] { throw std::length_error("vector"); }, "'Vorn_Run': out of memory"},
      {"runtime_error", [] { throw std::runtime_error("odd"); }, "'Vorn_Run': unexpected exception: odd"},
  };
  for (const auto& c : cases) {
    Vorn_Handle_s* handle = nullptr;
    ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
    QVProgram* program = nullptr;
    ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &program));
    // The handle takes over the reference that Vorn_TreeNodeCreate returned, so no extra one is
    // added as for programs held by a CPointer.
    ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, program));
    // The throwing command sits in an execute stage, so the later run of the end stage passes it
    // by and can succeed.
    CPointer<CProgram> failing(new CProgram(QV_PROGRAM_EXECUTE));
    ASSERT_EQ(QV_STATUS_OK, failing->AttachCommand(new CThrowingCommand(c.thrower)));
    ASSERT_EQ(QV_STATUS_OK, program->AttachCommand(failing));
    {
      CLogCapture log;
      EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_Run(handle, QV_PROGRAM_EXECUTE, program)) << c.what;
      EXPECT_EQ(1, log.Count(c.line)) << c.what;
    }
    // The promise is shared because the thread is detached: if the wait below times out and the
    // test returns, the thread can still write to it.
    auto ran = std::make_shared<std::promise<int>>();
    std::future<int> next = ran->get_future();
    // A thread of its own is needed, since a lock left held might let its owner in again. It is
    // detached because joining a blocked thread would hang the test.
    std::thread([ran, handle, program] { ran->set_value(Vorn_Run(handle, QV_PROGRAM_END, program)); }).detach();
    ASSERT_EQ(std::future_status::ready, next.wait_for(std::chrono::seconds(20))) << c.what;
    EXPECT_EQ(QV_STATUS_OK, next.get()) << c.what;
    // Reached only after the other run has delivered its result, so that thread no longer uses the
    // handle.
    EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
  }
}

// A save of a handle from within a run of that handle (a client callback
// that saves) does not wait for the run it is part of.
TEST(HandleRunLock, ASaveWithinARunOfTheHandleReturns) {
  Vorn_Handle_s* handle = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  QVProgram* program = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &program));
  ASSERT_EQ(QV_STATUS_OK, Vorn_InsertTreeNode(handle, program));
  // Starts at -1 to mark that the command has not run. It is shared because both the command and
  // this test use it, possibly after a timed-out test has returned.
  auto saved = std::make_shared<std::atomic<int>>(-1);
  CPointer<CProgram> frame(new CProgram(QV_PROGRAM_EXECUTE));
  // Runs on the thread that is inside Vorn_Run and asks the same handle for its save size, which
  // would block for good if that call waited for the run to end.
  ASSERT_EQ(QV_STATUS_OK, frame->AttachCommand(new CThrowingCommand([handle, saved] {
    int size = 0;
    *saved = Vorn_GetBufferSize(handle, &size);
  })));
  ASSERT_EQ(QV_STATUS_OK, program->AttachCommand(frame));
  auto ran = std::make_shared<std::promise<int>>();
  std::future<int> run = ran->get_future();
  std::thread([ran, handle, program] { ran->set_value(Vorn_Run(handle, QV_PROGRAM_EXECUTE, program)); }).detach();
  // A deadlock shows up here as a failure after 20 seconds and not as a hanging test.
  ASSERT_EQ(std::future_status::ready, run.wait_for(std::chrono::seconds(20)));
  EXPECT_EQ(QV_STATUS_OK, run.get());
  EXPECT_EQ(QV_STATUS_OK, saved->load());
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
}

}  // namespace
