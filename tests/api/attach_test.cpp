// Recording functions called directly, and the entry points' recording step
// in this process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ContextTls.h"
#include "Program.h"
#include "StreamTestUtil.h"
#include "cl/CLEnqueueMarkerWithWaitList.h"
#include "cl/CommandTestUtil.h"
#include "vorn/QVCL.h"
#include "vorn/QVCore.h"
#include "vorn/vorn.h"
#include "vorn/vornAttachCL.h"

namespace {

using vorn_test::CLogCapture;
using vorn_test::Fake;

// A program of its own, pushed on the calling thread's stack while it lives.
class CPushed {
 public:
  // The push lasts as long as the object does, so a test that returns early from a failed ASSERT
  // still pops.
  CPushed() : m_pkProgram(new QV::CProgram(QV_PROGRAM_ANY)) { QVProgramStack_Push(m_pkProgram); }
  // Pops whatever is on top, so pushes made later on this thread must be undone first. The body
  // runs before the member pointer is destroyed, which keeps the program alive until it is off the
  // stack.
  ~CPushed() { QVProgramStack_Pop(); }
  QV::CProgram* operator->() const { return m_pkProgram; }
  QV::CProgram* Get() const { return m_pkProgram; }
  // Class names of the commands, in order.
  std::vector<std::string> Classes() const {
    std::vector<std::string> names;
    // Empty slots are skipped, so the list can be shorter than GetCommandCount.
    for (int i = 0; i < m_pkProgram->GetCommandCount(); ++i)
      if (QV::CCommand* c = m_pkProgram->GetCommand(i)) names.push_back(c->GetRTTIName());
    return names;
  }

 private:
  QV::CPointer<QV::CProgram> m_pkProgram;
};

// Calls a stub with value-initialised arguments and a null program.
template <class... A>
int CallWithDefaults(int (*stub)(QVProgram*, A...)) {
  // The parameter types are deduced from the stub's signature, so one helper fits them all: A{}
  // gives null for a pointer and 0 for a number.
  return stub(nullptr, A{}...);
}

TEST(AttachStub, EveryStubLogsAndAnswers3WhateverItsArguments) {
  struct Stub {
    const char* name;
    std::function<int()> call;
  };
  std::vector<Stub> stubs;
// The list in calls.def is expanded with this macro empty, so only its stub rows add an entry.
#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_CL_STUB(name, kind, ret, params, args) \
  stubs.push_back({"Vorn_Attach" #name, [] { return CallWithDefaults(&Vorn_Attach##name); }});
#include "cl/calls.def"
  // Pins the number of stub rows: a call that becomes a stub, or stops being one, has to be
  // reflected here.
  ASSERT_EQ(43u, stubs.size());
  for (const Stub& stub : stubs) {
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, stub.call()) << stub.name;
    EXPECT_EQ(1, log.Count(stub.name)) << stub.name;
    EXPECT_EQ(1, log.Count("no implementation for recording")) << stub.name;
  }
  // The same answer is expected with a real program, which must stay empty.
  QV::CProgram program(QV_PROGRAM_ANY);
  EXPECT_EQ(QV_STATUS_NOT_RECORDABLE, Vorn_AttachclUnloadCompiler(&program));
  EXPECT_EQ(QV_STATUS_NOT_RECORDABLE,
            Vorn_AttachclImportMemoryARM(&program, Fake<cl_context>(8), 0, nullptr, nullptr, 0, Fake<cl_mem>(16)));
  EXPECT_EQ(0, program.GetCommandCount());
}

// Each case calls a recording function directly with one required argument null or zero. The
// handles are fakes, since the refusal has to come from looking at the arguments and not from the
// platform.
TEST(AttachRequired, MissingArgumentGives17AndLeavesTheProgramAlone) {
  cl_device_id device = Fake<cl_device_id>(0x10);
  cl_context context = Fake<cl_context>(0x20);
  cl_command_queue queue = Fake<cl_command_queue>(0x30);
  cl_mem mem = Fake<cl_mem>(0x40);
  cl_kernel kernel = Fake<cl_kernel>(0x50);
  int value = 0;
  void* svm = &value;
  struct Case {
    const char* what;
    std::function<int(QVProgram*)> call;
  };
  const Case cases[] = {
      {"buffer of size 0",
       [&](QVProgram* p) { return Vorn_AttachclCreateBuffer(p, context, 0, 0, nullptr, mem); }},
      {"failed buffer",
       [&](QVProgram* p) { return Vorn_AttachclCreateBuffer(p, context, 0, 16, nullptr, nullptr); }},
      {"argument of size 0",
       [&](QVProgram* p) { return Vorn_AttachclSetKernelArg(p, kernel, 0, 0, &value); }},
      {"SVM flags 0", [&](QVProgram* p) { return Vorn_AttachclSVMAlloc(p, context, 0, 64, 0, svm); }},
      {"SVM free of null", [&](QVProgram* p) { return Vorn_AttachclSVMFree(p, context, nullptr); }},
      {"map flags 0",
       [&](QVProgram* p) {
         return Vorn_AttachclEnqueueMapBuffer(p, queue, mem, CL_TRUE, 0, 0, 16, 0, nullptr, nullptr, svm);
       }},
      {"SVM map flags 0",
       [&](QVProgram* p) {
         return Vorn_AttachclEnqueueSVMMap(p, queue, CL_TRUE, 0, svm, 16, 0, nullptr, nullptr);
       }},
      {"context of no devices",
       [&](QVProgram* p) { return Vorn_AttachclCreateContext(p, nullptr, 0, &device, context); }},
      {"marker without event", [&](QVProgram* p) { return Vorn_AttachclEnqueueMarker(p, queue, nullptr); }},
      {"launch of dimension 0",
       [&](QVProgram* p) {
         size_t global = 4;
         return Vorn_AttachclEnqueueNDRangeKernel(p, queue, kernel, 0, nullptr, &global, nullptr, 0,
                                                  nullptr, nullptr);
       }},
      {"read into null",
       [&](QVProgram* p) {
         return Vorn_AttachclEnqueueReadBuffer(p, queue, mem, CL_TRUE, 0, 16, nullptr, 0, nullptr, nullptr);
       }},
  };
  for (const Case& c : cases) {
    // The program already holds a command, so the test can tell a program left alone from one that
    // was emptied.
    QV::CPointer<QV::CProgram> program(new QV::CProgram(QV_PROGRAM_ANY));
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(program));
    // Counted pointers keep the earlier commands alive. Without them a command could be freed and
    // another one allocated at the same address, and the comparison below would not see it.
    std::vector<QV::CPointer<QV::CCommand>> before;
    for (int i = 0; i < program->GetCommandCount(); ++i) before.push_back(program->GetCommand(i));
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, c.call(program)) << c.what;
    EXPECT_EQ(1, log.Count("invalid parameter")) << c.what;
    // The refusal is the only error line, so a second report of the same fault would fail the
    // case.
    EXPECT_EQ(1, log.Errors()) << c.what;
    ASSERT_EQ(static_cast<int>(before.size()), program->GetCommandCount()) << c.what;
    // Slot by slot identity: nothing was replaced or moved, which the count alone would not show.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], program->GetCommand(static_cast<int>(i)));
  }
  // No program: rejected before anything is read.
  CLogCapture log;
  EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, Vorn_AttachclFinish(nullptr, queue));
  EXPECT_EQ(1, log.Count("invalid parameter"));
}

// Called directly, both attach families refuse what the command cannot hold:
// a launch dimension outside 1 to 3, or a size or count whose copy cannot be
// allocated. Nothing is attached and no exception leaves the function.
TEST(AttachBounds, UnfitDimensionsAndUncopyableSizesGive17) {
  cl_command_queue queue = Fake<cl_command_queue>(0x30);
  cl_kernel kernel = Fake<cl_kernel>(0x50);
  cl_context context = Fake<cl_context>(0x20);
  cl_device_id device = Fake<cl_device_id>(0x10);
  // Three elements only. A work_dim of 4 or 1<<30 must be refused before these arrays are read
  // with it, or the read would run past their end.
  const size_t sizes[3] = {1, 1, 1};
  // A length that no allocation can satisfy. The buffers behind it hold one or a few bytes, so the
  // failure must come before any copying.
  const size_t huge = SIZE_MAX;
  const unsigned char byte = 0;
  const unsigned char* binary = &byte;
  const char* text = "x";
  uint64_t value = 0;  // read as a possible memory object before the copy
  struct Case {
    const char* what;
    const char* message;
    std::function<int(QVProgram*)> call;
  };
  const char* kInvalid = "invalid parameter";
  // No fixed text goes with the attach API's check: its line names the function and the argument.
  const char* kAttachInvalid = "QVProgram_AttachCLEnqueueNDRangeKernel: invalid parameter work_dim";
  // The two families word a bad dimension differently, while a failed allocation is reported in
  // the same form by both, with the name of the exported function in it.
  const Case cases[] = {
      {"recording, work_dim 4", kInvalid,
       [&](QVProgram* p) {
         return Vorn_AttachclEnqueueNDRangeKernel(p, queue, kernel, 4, sizes, sizes, sizes, 0, nullptr, nullptr);
       }},
      {"recording, work_dim 1<<30", kInvalid,
       [&](QVProgram* p) {
         return Vorn_AttachclEnqueueNDRangeKernel(p, queue, kernel, 1u << 30, sizes, sizes, sizes, 0, nullptr,
                                                  nullptr);
       }},
      {"attach API, work_dim 0", kAttachInvalid,
       [&](QVProgram* p) {
         return QVProgram_AttachCLEnqueueNDRangeKernel(p, queue, kernel, 0, sizes, sizes, sizes, 0, nullptr,
                                                       nullptr);
       }},
      {"attach API, work_dim 4", kAttachInvalid,
       [&](QVProgram* p) {
         return QVProgram_AttachCLEnqueueNDRangeKernel(p, queue, kernel, 4, sizes, sizes, sizes, 0, nullptr,
                                                       nullptr);
       }},
      {"attach API, work_dim 1<<30", kAttachInvalid,
       [&](QVProgram* p) {
         return QVProgram_AttachCLEnqueueNDRangeKernel(p, queue, kernel, 1u << 30, sizes, sizes, sizes, 0,
                                                       nullptr, nullptr);
       }},
      {"recording, argument of size SIZE_MAX", "'Vorn_AttachclSetKernelArg': out of memory",
       [&](QVProgram* p) { return Vorn_AttachclSetKernelArg(p, kernel, 0, SIZE_MAX, &value); }},
      {"attach API, argument of size SIZE_MAX", "'QVProgram_AttachCLSetKernelArg': out of memory",
       [&](QVProgram* p) { return QVProgram_AttachCLSetKernelArg(p, kernel, 0, SIZE_MAX, &value); }},
      {"recording, binary of length SIZE_MAX", "'Vorn_AttachclCreateProgramWithBinary': out of memory",
       [&](QVProgram* p) {
         return Vorn_AttachclCreateProgramWithBinary(p, context, 1, &device, &huge, &binary,
                                                     Fake<cl_program>(0x60));
       }},
      {"attach API, source of length SIZE_MAX", "'QVProgram_AttachCLCreateProgramWithSource': out of memory",
       [&](QVProgram* p) {
         return QVProgram_AttachCLCreateProgramWithSource(p, context, 1, &text, &huge, Fake<cl_program>(0x60));
       }},
  };
  for (const Case& c : cases) {
    QV::CPointer<QV::CProgram> program(new QV::CProgram(QV_PROGRAM_ANY));
    CLogCapture log;
    EXPECT_EQ(QV_STATUS_INVALID_ARGUMENT, c.call(program)) << c.what;
    EXPECT_EQ(1, log.Count(c.message)) << c.what;
    // Together with the message count this shows that the expected line is the only error.
    EXPECT_EQ(1, log.Errors()) << c.what;
    EXPECT_EQ(0, program->GetCommandCount()) << c.what;
  }
}

// Real context, queue and device, as some of the commands below are built from live objects.
class AttachRecord : public vorn_test::CCLDeviceFixture {};

TEST_F(AttachRecord, AcceptedCallAppendsOneCommandOwnedByTheProgram) {
  cl_device_id device = m_device;
  cl_context context = m_context;
  cl_command_queue queue = m_queue;
  const char* source = "kernel void k() {}";
  cl_program built = QV::clCreateProgramWithSource(context, 1, &source, nullptr, nullptr);
  cl_mem buffer = QV::clCreateBuffer(context, CL_MEM_READ_WRITE, 16, nullptr, nullptr);
  ASSERT_NE(nullptr, built);
  ASSERT_NE(nullptr, buffer);
  int host = 0;
  // The class name tells that the call made the command of its own kind and not just some command.
  struct Case {
    const char* what;
    const char* rtti;
    std::function<int(QVProgram*)> call;
  };
  // The counterpart of the missing-argument test: apart from the finish, each case passes a null
  // or zero that is allowed, such as no properties, no lengths, no event, offset 0 or a null
  // argument value that stands for local memory.
  const Case cases[] = {
      {"context without properties", "CCLCreateContext",
       [&](QVProgram* p) { return Vorn_AttachclCreateContext(p, nullptr, 1, &device, context); }},
      {"source without lengths", "CCLCreateProgramWithSource",
       [&](QVProgram* p) {
         return Vorn_AttachclCreateProgramWithSource(p, context, 1, &source, nullptr, built);
       }},
      {"marker with wait list, no event", "CCLEnqueueMarkerWithWaitList",
       [&](QVProgram* p) { return Vorn_AttachclEnqueueMarkerWithWaitList(p, queue, 0, nullptr, nullptr); }},
      {"read at offset 0, not blocking, no event", "CCLEnqueueReadBuffer",
       [&](QVProgram* p) {
         return Vorn_AttachclEnqueueReadBuffer(p, queue, buffer, CL_FALSE, 0, 4, &host, 0,
                                               nullptr, nullptr);
       }},
      {"finish", "CCLFinish", [&](QVProgram* p) { return Vorn_AttachclFinish(p, queue); }},
      {"local-memory argument", "CCLSetKernelArg",
       [&](QVProgram* p) { return Vorn_AttachclSetKernelArg(p, Fake<cl_kernel>(0x50), 0, 64, nullptr); }},
  };
  for (const Case& c : cases) {
    QV::CPointer<QV::CProgram> program(new QV::CProgram(QV_PROGRAM_ANY));
    // A command already in place shows that the new one is appended behind it.
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachDummyCommand(program));
    QV::CPointer<QV::CCommand> first = program->GetCommand(0);
    EXPECT_EQ(QV_STATUS_OK, c.call(program)) << c.what;
    // Plain pointers, so that this list does not add to the reference count checked below.
    std::vector<QV::CCommand*> commands;
    for (int i = 0; i < program->GetCommandCount(); ++i)
      if (QV::CCommand* command = program->GetCommand(i)) commands.push_back(command);
    ASSERT_EQ(2u, commands.size()) << c.what;
    EXPECT_EQ(first.Get(), commands[0]);
    EXPECT_STREQ(c.rtti, commands[1]->GetRTTIName()) << c.what;
    EXPECT_EQ(program.Get(), commands[1]->GetAttachedProgram()) << c.what;
    // The program's reference is the only one left. A count of 2 would mean that the recording
    // function kept its own and the command would outlive the program.
    EXPECT_EQ(1, commands[1]->GetReferences()) << c.what;
  }
  // Released after the loop, when the programs made from these handles are gone.
  QV::clReleaseMemObject(buffer);
  QV::clReleaseProgram(built);
}

// ---- The entry points' recording step, with PoCL ----

class EntryPoints : public vorn_test::CCLDeviceFixture {};

// With no program pushed the entry points still work as plain OpenCL calls and still log the
// call's name.
TEST_F(EntryPoints, EmptyStackForwardsAndRecordsNothing) {
  CLogCapture log;
  cl_int err = CL_INVALID_VALUE;
  cl_mem buffer = clCreateBuffer(m_context, CL_MEM_READ_WRITE, 64, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  EXPECT_EQ(CL_SUCCESS, clReleaseMemObject(buffer));
  EXPECT_EQ(1, log.Count("clCreateBuffer"));
  // Having nothing to record into is a normal state, so neither an error nor a warning may appear.
  for (const QV::CLogEntry& e : log.Stop())
    EXPECT_TRUE(e.m_iPriority != QV::LOG_ERROR && e.m_iPriority != QV::LOG_WARN) << e.m_kText;
}

TEST_F(EntryPoints, FailedCallsAreNotRecordedAndFailedRecordsOnlyLogged) {
  // One program stays pushed across all the cases; it is checked once at the end, so a command
  // recorded by any of them shows up there.
  CPushed program;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
    std::function<cl_int()> rejected = nullptr;  // the driver's answer, for calls it must reject
  };
  cl_int err = CL_SUCCESS;
  cl_kernel noKernel = nullptr;
  // Two outcomes are told apart. If the platform refuses the call, no recording is tried and the
  // line says "failed, not recorded". If the platform's call goes through but the recording
  // function refuses, the line says "record failed" with its status: 17 for an invalid argument, 3
  // for a call that has only a stub.
  const Case cases[] = {
      {"failed buffer",
       [&] {
         EXPECT_EQ(nullptr, clCreateBuffer(m_context, CL_MEM_READ_WRITE, 0, nullptr, &err));
         EXPECT_EQ(CL_INVALID_BUFFER_SIZE, err);
       },
       "'clCreateBuffer' failed, not recorded."},
      {"local-memory argument of no kernel",
       [&] { EXPECT_EQ(CL_INVALID_KERNEL, clSetKernelArg(noKernel, 0, 16, nullptr)); },
       "'clSetKernelArg' failed, not recorded."},
      {"SVM free of null", [&] { clSVMFree(m_context, nullptr); }, "'clSVMFree' record failed (17)."},
      {"marker without event",
       [&] { EXPECT_EQ(CL_INVALID_VALUE, clEnqueueMarker(m_queue, nullptr)); },
       "'clEnqueueMarker' failed, not recorded.", [&] { return QV::clEnqueueMarker(m_queue, nullptr); }},
      {"stub", [&] { clRetainDevice(m_device); }, "'clRetainDevice' record failed (3)."},
  };
  const char* accepted = nullptr;
  for (const Case& c : cases) {
    // Asks the driver first. If it accepts the call, the expectations of this case cannot hold, so
    // the case is left out and remembered for the skip below.
    if (c.rejected && c.rejected() == CL_SUCCESS) {
      accepted = c.what;
      continue;
    }
    CLogCapture log;
    c.call();
    EXPECT_EQ(1, log.Count(c.message)) << c.what;
  }
  {
    // Through the entry point, too, the stub writes its own line besides the entry point's "record
    // failed".
    CLogCapture log;
    clRetainDevice(m_device);
    EXPECT_EQ(1, log.Count("no implementation for recording"));
  }
  EXPECT_TRUE(program.Classes().empty());
  // Skips only after the other cases have run and the program was checked, so a tolerant driver
  // does not hide their results.
  if (accepted) GTEST_SKIP() << "The driver accepts the call of case \"" << accepted << "\"; it needs a driver that rejects it";
}

// Whether the driver rejects a call: it is made in a child process, as a
// driver that accepts it may read past the caller's memory. The child gets
// a bounded time; a crash or a hang counts as accepted.
bool DriverRejects(const std::function<cl_int()>& call) {
  pid_t pid = ::fork();
  // Exit code 0 means rejected. _exit leaves without running the exit handlers and static
  // destructors that the child inherited from the test process.
  if (pid == 0) ::_exit(call() != CL_SUCCESS ? 0 : 1);
  // Without a child there is no answer, so the caller leaves the case out rather than making the
  // call in this process.
  if (pid < 0) return false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t done = 0;
  // WNOHANG makes waitpid return 0 while the child is still running, so the loop polls every 5 ms
  // until the child ends or the 30 seconds are over.
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Still 0 means that the deadline passed. The child is killed and then waited for, so that no
  // zombie process stays behind.
  if (done == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return false;
  }
  // A child ended by a signal fails WIFEXITED, so a crash is not mistaken for a rejection.
  return done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Calls the platform rejects, whose counts and sizes do not match the
// caller's memory: with a program pushed each gives the platform's own
// status, is not recorded and reads nothing past the caller's memory.
TEST_F(EntryPoints, RejectedCallsGiveThePlatformsStatusAndAreNotRecorded) {
  // One value argument and one buffer: the cases with a wrong size or a null value aim at argument
  // 0, the int.
  const char* source = "kernel void k(int a, global int* b) { b[0] = a; }";
  cl_program built = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, nullptr);
  ASSERT_NE(nullptr, built);
  ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(built, 1, &m_device, "", nullptr, nullptr));
  cl_kernel kernel = QV::clCreateKernel(built, "k", nullptr);
  ASSERT_NE(nullptr, kernel);
  // Four bytes, while its case claims 16: copying the value before the platform has refused it
  // would read 12 bytes too many.
  float floatValue = 1.0f;
  int intValue = 1;
  // Three elements for launches that claim 4 or 1<<30 dimensions.
  const size_t sizes[3] = {1, 1, 1};
  struct Case {
    const char* what;
    const char* name;
    std::function<cl_int()> call;
  };
  const Case cases[] = {
      {"value smaller than its size", "clSetKernelArg",
       [&] { return clSetKernelArg(kernel, 0, 16, &floatValue); }},
      {"size of 1 MiB", "clSetKernelArg", [&] { return clSetKernelArg(kernel, 0, 1 << 20, &intValue); }},
      {"size SIZE_MAX", "clSetKernelArg", [&] { return clSetKernelArg(kernel, 0, SIZE_MAX, &intValue); }},
      {"null value for a value argument", "clSetKernelArg",
       [&] { return clSetKernelArg(kernel, 0, sizeof(int), nullptr); }},
      {"work_dim 4 with 3-element arrays", "clEnqueueNDRangeKernel",
       [&] { return clEnqueueNDRangeKernel(m_queue, kernel, 4, sizes, sizes, sizes, 0, nullptr, nullptr); }},
      {"work_dim 1<<30", "clEnqueueNDRangeKernel",
       [&] {
         return clEnqueueNDRangeKernel(m_queue, kernel, 1u << 30, sizes, sizes, sizes, 0, nullptr, nullptr);
       }},
      {"wait-list count larger than the list", "clEnqueueMarkerWithWaitList",
       [&] { return clEnqueueMarkerWithWaitList(m_queue, 3, nullptr, nullptr); }},
  };
  const char* accepted = nullptr;
  for (const Case& c : cases) {
    // Settled in a child process first; only calls known to be rejected are made in this process.
    if (!DriverRejects(c.call)) {
      accepted = c.what;
      continue;
    }
    // The reference status, taken before a program is pushed. The same call with the program
    // pushed must give the same value, whichever error code the driver chooses.
    const cl_int alone = c.call();
    EXPECT_NE(CL_SUCCESS, alone) << c.what;
    CPushed program;
    CLogCapture log;
    EXPECT_EQ(alone, c.call()) << c.what;
    EXPECT_EQ(1, log.Count("'" + std::string(c.name) + "' failed, not recorded.")) << c.what;
    // A call refused by the platform is the caller's affair, so it is logged but not as an error.
    EXPECT_EQ(0, log.Errors()) << c.what;
    EXPECT_TRUE(program.Classes().empty()) << c.what;
  }
  QV::clReleaseKernel(kernel);
  QV::clReleaseProgram(built);
  if (accepted) GTEST_SKIP() << "The driver accepts the call of case \"" << accepted << "\"; it needs a driver that rejects it";
}

// A local-memory argument (NULL value, a size) set through the entry points
// is recorded, saved, loaded into a fresh handle and replayed: without it the
// replayed launch would fail.
TEST_F(EntryPoints, LocalMemoryArgumentRecordsAndReplays) {
  constexpr int kCount = 8;
  // 8 items of 4 bytes, so 32 bytes; the same size serves the output buffer, the local argument
  // and the output tensor.
  const size_t bytes = kCount * sizeof(cl_int);
  // Filled with -1, which no work-item writes, so an element that was never written stands out.
  std::vector<cl_int> recorded(kCount, -1);
  std::vector<char> body;
  {
    // The inner scope pops and drops the program before the replay, so only the saved bytes are
    // carried over.
    CPushed program;
    cl_int err = CL_INVALID_VALUE;
    // A context and queue of its own, made through the entry points while the program is pushed,
    // so that their creation is recorded too and the replay does not depend on the fixture's
    // objects.
    cl_context context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    cl_command_queue queue = clCreateCommandQueue(context, m_device, 0, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    cl_mem out = clCreateBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    // Each work-item stores 3 * i in local memory and, after the barrier, reads the slot of its
    // mirror image. The result therefore depends on local memory really shared by the group.
    const char* source =
        "kernel void reverse(global int* out, local int* tmp) {"
        "  int i = get_local_id(0), n = get_local_size(0);"
        "  tmp[i] = 3 * i;"
        "  barrier(CLK_LOCAL_MEM_FENCE);"
        "  out[i] = tmp[n - 1 - i];"
        "}";
    cl_program built = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, err);
    ASSERT_EQ(CL_SUCCESS, clBuildProgram(built, 1, &m_device, "", nullptr, nullptr));
    cl_kernel kernel = clCreateKernel(built, "reverse", &err);
    ASSERT_EQ(CL_SUCCESS, err);
    ASSERT_EQ(CL_SUCCESS, clSetKernelArg(kernel, 0, sizeof(out), &out));
    // The argument under test: a size with a null value reserves 32 bytes of local memory for the
    // work-group.
    ASSERT_EQ(CL_SUCCESS, clSetKernelArg(kernel, 1, bytes, nullptr));
    const size_t global = kCount;
    // The local size equals the global size, so all 8 items form one group. With smaller groups
    // the local IDs would repeat and items would overwrite each other's output.
    ASSERT_EQ(CL_SUCCESS, clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, &global, 0, nullptr, nullptr));
    // Declares the host block that the read below fills as output tensor 0; the replay uses this
    // index to put another block in its place.
    ASSERT_EQ(QV_STATUS_OK, QVProgram_AttachOutputTensor(program.Get(), 0, recorded.data(), bytes, nullptr));
    ASSERT_EQ(CL_SUCCESS, clEnqueueReadBuffer(queue, out, CL_TRUE, 0, bytes, recorded.data(), 0, nullptr, nullptr));
    ASSERT_EQ(CL_SUCCESS, clReleaseKernel(kernel));
    ASSERT_EQ(CL_SUCCESS, clReleaseProgram(built));
    ASSERT_EQ(CL_SUCCESS, clReleaseMemObject(out));
    ASSERT_EQ(CL_SUCCESS, clReleaseCommandQueue(queue));
    ASSERT_EQ(CL_SUCCESS, clReleaseContext(context));
    body = vorn_test::SaveBody({program.Get()});
  }
  std::vector<cl_int> expected(kCount);
  // With 8 items, element 0 is 3 * 7 = 21, element 1 is 18 and the last one is 0.
  for (int i = 0; i < kCount; ++i) expected[i] = 3 * (kCount - 1 - i);
  // Checks the recorded run itself first, as a replay proves nothing if the original result was
  // wrong.
  ASSERT_EQ(expected, recorded);
  ASSERT_FALSE(body.empty());

  Vorn_Handle_s* handle = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_CreateHandle(&handle));
  ASSERT_EQ(QV_STATUS_OK, Vorn_LoadByBuffer(handle, body.data(), static_cast<int>(body.size())));
  QVObject* node = nullptr;
  ASSERT_EQ(QV_STATUS_OK, Vorn_GetTreeNode(handle, 0, &node));
  QVProgram* loaded = static_cast<QVProgram*>(node);
  std::vector<cl_int> replayed(kCount, -1);
  // Sends output 0 to a new vector, again filled with -1, so the values compared below can only
  // come from the replay.
  EXPECT_EQ(QV_STATUS_OK, Vorn_SetHostPtr(handle, loaded, E_VORN_HOST_SOURCE_OUTPUT, 0, replayed.data()));
  EXPECT_EQ(QV_STATUS_OK, Vorn_Run(handle, QV_PROGRAM_ANY, loaded));
  EXPECT_EQ(expected, replayed);
  EXPECT_EQ(QV_STATUS_OK, Vorn_ReleaseHandle(handle));
}

TEST_F(EntryPoints, CallsThatAreNotRecordedSayWhy) {
  CPushed program;
  CLogCapture log;
  char name[128] = {};
  // Forwarded as usual: the query succeeds although it is not recorded.
  EXPECT_EQ(CL_SUCCESS, clGetDeviceInfo(m_device, CL_DEVICE_NAME, sizeof(name), name, nullptr));
  cl_mem buffer = clCreateBuffer(m_context, CL_MEM_READ_WRITE, 64, nullptr, nullptr);
  EXPECT_EQ(CL_SUCCESS, clSetMemObjectDestructorCallback(buffer, [](cl_mem, void*) {}, nullptr));
  EXPECT_EQ(1, log.Count("'clGetDeviceInfo' will not be implemented in Vorn."));
  EXPECT_EQ(1, log.Count("'clSetMemObjectDestructorCallback' will not be implemented in Vorn."));
  // Of the three calls only the buffer's creation is recorded. This is compared before the release
  // below, which also passes through the entry points with the program still pushed.
  EXPECT_EQ(std::vector<std::string>{"CCLCreateBuffer"}, program.Classes());
  clReleaseMemObject(buffer);
}

TEST_F(EntryPoints, EventValueIsRecordedNotThePointer) {
  CPushed program;
  cl_event event = nullptr;
  // The platform writes the event during the call, so recording has to read it afterwards. The
  // second marker asks for no event and must be recorded with null.
  ASSERT_EQ(CL_SUCCESS, clEnqueueMarkerWithWaitList(m_queue, 0, nullptr, &event));
  ASSERT_NE(nullptr, event);
  ASSERT_EQ(CL_SUCCESS, clEnqueueMarkerWithWaitList(m_queue, 0, nullptr, nullptr));
  // Has to hold before the two elements are indexed below.
  ASSERT_EQ(2, static_cast<int>(program.Classes().size()));
  std::vector<cl_event> recorded;
  // The cast relies on the two markers being the only commands, as nothing else is called while
  // the program is pushed.
  for (int i = 0; i < program->GetCommandCount(); ++i)
    if (QV::CCommand* c = program->GetCommand(i))
      recorded.push_back(static_cast<QV::CCLEnqueueMarkerWithWaitList*>(c)->GetEvent());
  EXPECT_EQ(event, recorded[0]);
  EXPECT_EQ(nullptr, recorded[1]);
  clReleaseEvent(event);
}

// Calls that the platform makes back into the entry points during a
// forwarded call find the stack switched off.
TEST_F(EntryPoints, CallsFromInsideAForwardedCallAreNotRecorded) {
  const char* source = "kernel void k(global int* a) { a[0] = 1; }";
  // Created before the push, so that the build is the only call that could be recorded.
  cl_program built = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, nullptr);
  ASSERT_NE(nullptr, built);
  CPushed program;
  struct Seen {
    std::thread::id thread;
    bool called = false;
  } seen;
  // Calls two entry points from inside the build. The retain and the release cancel out, so the
  // program's reference count ends as it began.
  auto notify = [](cl_program p, void* data) {
    auto* s = static_cast<Seen*>(data);
    s->called = true;
    s->thread = std::this_thread::get_id();
    clRetainProgram(p);
    clReleaseProgram(p);
  };
  ASSERT_EQ(CL_SUCCESS, clBuildProgram(built, 1, &m_device, "", notify, &seen));
  // Shows that the callback ran before clBuildProgram returned; otherwise the test would say
  // nothing about nested calls.
  ASSERT_TRUE(seen.called);
  // The program stack belongs to a thread, so only a callback on this thread could have found the
  // pushed program.
  ASSERT_EQ(std::this_thread::get_id(), seen.thread);
  // Just the outer call is listed, and it is still recorded after the nested ones, so the stack
  // was switched back on.
  EXPECT_EQ(std::vector<std::string>{"CCLBuildProgram"}, program.Classes());
  QV::clReleaseProgram(built);
}

}  // namespace
