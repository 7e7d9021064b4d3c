// Dispatch functions against a missing platform and the test platform library.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Config.h"
#include "ContextTls.h"
#include "Program.h"
#include "ProcessTests.h"
#include "TestPlatform.h"
#include "cl/KernelTraceHooks.h"
#include "cl/OpenCL.h"

using QV::ECLCall;

namespace vorn_test {
namespace {

const int kCalls = static_cast<int>(ECLCall::Count);

const char* const kCallNames[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) #name,
#include "cl/calls.def"
};

// The calls that return an object or mapped pointer with errcode_ret.
const std::set<std::string> kObjectCalls = {
    "clCreateContext", "clCreateContextFromType", "clCreateCommandQueue",
    "clCreateCommandQueueWithProperties", "clCreateBuffer", "clCreateSubBuffer", "clCreateImage",
    "clCreateImage2D", "clCreateImage3D", "clCreatePipe", "clImportMemoryARM", "clCreateSampler",
    "clCreateSamplerWithProperties", "clCreateProgramWithSource", "clCreateProgramWithBinary",
    "clCreateProgramWithBuiltInKernels", "clLinkProgram", "clCreateKernel", "clCreateUserEvent",
    "clEnqueueMapBuffer", "clEnqueueMapImage"};
// The queries, which leave recording on.
const std::set<std::string> kQueries = {
    "clGetPlatformIDs", "clGetPlatformInfo", "clGetDeviceIDs", "clGetDeviceInfo",
    "clGetContextInfo", "clGetCommandQueueInfo", "clGetMemObjectInfo", "clGetImageInfo",
    "clGetSupportedImageFormats", "clGetPipeInfo", "clGetSamplerInfo", "clGetProgramInfo",
    "clGetProgramBuildInfo", "clGetKernelInfo", "clGetKernelArgInfo", "clGetKernelWorkGroupInfo",
    "clGetEventInfo", "clGetEventProfilingInfo"};

// What a dispatch function gave back for zero arguments.
struct CResult {
  bool m_bPointerResult = false;  // the result is a pointer (else a status or nothing)
  bool m_bNullPointer = false;    // the pointer result is null
  cl_int m_iStatus = 0;           // the status, for status results
};

template <class T>
T ZeroArgument(cl_int* errcode_ret) {
  if constexpr (std::is_same<T, cl_int*>::value)
    return errcode_ret;
  else
    return T{};
}

// Calls `fn` with zero arguments, errcode_ret (the last cl_int* parameter,
// if any) pointing at `errcode_ret`.
template <class R, class... P, size_t... I>
CResult CallWithZeros(R (*fn)(P...), cl_int* errcode_ret, std::index_sequence<I...>) {
  CResult result;
  if constexpr (std::is_void<R>::value) {
    fn(ZeroArgument<P>(I + 1 == sizeof...(P) ? errcode_ret : nullptr)...);
  } else {
    R value = fn(ZeroArgument<P>(I + 1 == sizeof...(P) ? errcode_ret : nullptr)...);
    if constexpr (std::is_pointer<R>::value) {
      result.m_bPointerResult = true;
      result.m_bNullPointer = value == nullptr;
    } else {
      result.m_iStatus = value;
    }
  }
  return result;
}
template <class R, class... P>
CResult CallWithZeros(R (*fn)(P...), cl_int* errcode_ret) {
  return CallWithZeros(fn, errcode_ret, std::index_sequence_for<P...>{});
}

// Each dispatch function, called with zero arguments.
typedef CResult (*ZeroCall)(cl_int* errcode_ret);
const ZeroCall kZeroCalls[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) \
  [](cl_int* errcode_ret) { return CallWithZeros(&QV::name, errcode_ret); },
#include "cl/calls.def"
};

// Checks the result of call `i` that failed with `status` before reaching a
// platform.
void ExpectFailed(int i, const CResult& result, cl_int errcode_ret, cl_int status) {
  const std::string name = kCallNames[i];
  EXPECT_TRUE(!result.m_bPointerResult || result.m_bNullPointer) << name;
  if (kObjectCalls.count(name)) {
    EXPECT_TRUE(result.m_bPointerResult) << name;
    EXPECT_EQ(status, errcode_ret) << name;
  } else if (name == "clSVMAlloc") {
    EXPECT_TRUE(result.m_bPointerResult) << name;
    EXPECT_EQ(12345, errcode_ret) << name;
  } else if (name == "clSVMFree") {
    EXPECT_FALSE(result.m_bPointerResult) << name;
  } else {
    EXPECT_FALSE(result.m_bPointerResult) << name;
    EXPECT_EQ(status, result.m_iStatus) << name;
    EXPECT_EQ(12345, errcode_ret) << name;
  }
}

TEST_F(Scenario, NoLibraryDispatch) {
  HidePlatformLibraries(true);
  QV::LogCaptureStart();
  QV::CLSymbols::get().load_default();
  QV::LogCaptureStop();

  QV::LogCaptureStart();
  for (int i = 0; i < kCalls; ++i) {
    cl_int errcode_ret = 12345;
    CResult result = kZeroCalls[i](&errcode_ret);
    ExpectFailed(i, result, errcode_ret, CL_OUT_OF_RESOURCES);
    // A null errcode_ret is left alone.
    result = kZeroCalls[i](nullptr);
    EXPECT_TRUE(!result.m_bPointerResult || result.m_bNullPointer) << kCallNames[i];
  }
  EXPECT_TRUE(QV::LogCaptureStop().empty()) << "a missing entry is not logged";
  EXPECT_TRUE(QV::CContextTls::GetInstance()->m_kProgramStack.IsEnabled());
}

// --- Calls that come back from inside the platform --------------------------

// What the probe of each call saw of the calling thread's program stack.
struct CProbe {
  int m_iCalls = 0;
  bool m_bEnabled = false;
  QV::CProgram* m_pkTop = nullptr;
};
CProbe gs_akProbes[kCalls];

void Probe(ECLCall call) {
  CProbe& probe = gs_akProbes[static_cast<int>(call)];
  QV::CProgramStack& stack = QV::CContextTls::GetInstance()->m_kProgramStack;
  ++probe.m_iCalls;
  probe.m_bEnabled = stack.IsEnabled();
  probe.m_pkTop = stack.GetTop();
}

template <class R>
R ProbeResult() {
  if constexpr (!std::is_void<R>::value) return R{};
}

}  // namespace
}  // namespace vorn_test

// The probes, which the test platform library calls by name from inside each
// call (VORN_TESTCL_NESTED).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define VORN_CL_CALL(name, kind, ret, params, args)                         \
  extern "C" __attribute__((visibility("default"))) ret testprobe_##name params { \
    vorn_test::Probe(ECLCall::name);                                         \
    return vorn_test::ProbeResult<ret>();                                    \
  }
#include "cl/calls.def"
#pragma GCC diagnostic pop

namespace vorn_test {
namespace {

TEST_F(Scenario, GuardAroundEveryCall) {
  // Every call fails inside the platform after its probe ran.
  std::string nested;
  for (int i = 0; i < kCalls; ++i) nested += std::string(i ? "," : "") + kCallNames[i] + "=testprobe_" + kCallNames[i];
  setenv("VORN_TESTCL_NESTED", nested.c_str(), 1);
  setenv("VORN_TESTCL_FAIL", "*=-77", 1);

  QV::CPointer<QV::CProgram> program(new QV::CProgram);
  QV::CProgramStack& stack = QV::CContextTls::GetInstance()->m_kProgramStack;
  stack.Push(program.Get());
  for (int i = 0; i < kCalls; ++i) {
    const std::string name = kCallNames[i];
    gs_akProbes[i] = CProbe();
    cl_int errcode_ret = 12345;
    CResult result = kZeroCalls[i](&errcode_ret);
    if (!QV::CLSymbols::get().clImportMemoryARM && name == "clImportMemoryARM") {
      // Missing in the loader and so in the test platform.
      EXPECT_EQ(0, gs_akProbes[i].m_iCalls);
      ExpectFailed(i, result, errcode_ret, CL_OUT_OF_RESOURCES);
      continue;
    }
    ASSERT_EQ(1, gs_akProbes[i].m_iCalls) << name;
    if (kQueries.count(name)) {
      EXPECT_TRUE(gs_akProbes[i].m_bEnabled) << name;
      EXPECT_EQ(program.Get(), gs_akProbes[i].m_pkTop) << name;
    } else {
      EXPECT_FALSE(gs_akProbes[i].m_bEnabled) << name;
      EXPECT_EQ(nullptr, gs_akProbes[i].m_pkTop) << name;
    }
    EXPECT_EQ(program.Get(), stack.GetTop()) << name << ": recording is on again";
    ExpectFailed(i, result, errcode_ret, -77);
  }
  stack.Pop();
}

// --- Printf properties --------------------------------------------------------

std::vector<cl_context_properties> LastContextProperties() {
  void* library = dlopen("libmali.so", RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(nullptr, library);
  if (!library) return {};
  auto last = reinterpret_cast<TestclLastContextPropertiesFn>(dlsym(library, "testcl_LastContextProperties"));
  dlclose(library);
  std::vector<cl_context_properties> out(64);
  out.resize(last(out.data(), out.size()));
  return out;
}

struct CDevice {
  cl_platform_id m_pkPlatform = nullptr;
  cl_device_id m_pkDevice = nullptr;
};

CDevice FirstDevice() {
  CDevice d;
  EXPECT_EQ(CL_SUCCESS, QV::clGetPlatformIDs(1, &d.m_pkPlatform, nullptr));
  EXPECT_EQ(CL_SUCCESS, QV::clGetDeviceIDs(d.m_pkPlatform, CL_DEVICE_TYPE_ALL, 1, &d.m_pkDevice, nullptr));
  return d;
}

// Creates a context through the dispatch function; what the platform
// received, and the level-8 messages.
struct CContextCall {
  cl_context m_pkContext = nullptr;
  std::vector<cl_context_properties> m_kReceived;
  std::vector<std::string> m_kDebug;
};
CContextCall CreateContext(const cl_context_properties* properties, const CDevice& d) {
  CContextCall call;
  QV::LogCaptureStart();
  call.m_pkContext = QV::clCreateContext(properties, 1, &d.m_pkDevice, nullptr, nullptr, nullptr);
  call.m_kDebug = Messages(QV::LogCaptureStop(), QV::LOG_DEBUG);
  call.m_kReceived = LastContextProperties();
  return call;
}

const cl_context_properties kCallback = reinterpret_cast<cl_context_properties>(&QV::callback);

TEST_F(Scenario, PrintfPlatform) {
  CDevice d = FirstDevice();
  const cl_context_properties platform = reinterpret_cast<cl_context_properties>(d.m_pkPlatform);
  typedef std::vector<cl_context_properties> List;

  const cl_context_properties withPlatform[] = {CL_CONTEXT_PLATFORM, platform, 0};
  CContextCall call = CreateContext(withPlatform, d);
  EXPECT_NE(nullptr, call.m_pkContext);
  EXPECT_EQ((List{CL_CONTEXT_PLATFORM, platform, 0x40B0, kCallback, 0x40B1, 4096, 0}), call.m_kReceived);
  EXPECT_EQ((std::vector<std::string>{"Can support cl_arm_printf\n\n"}), call.m_kDebug);
  QV::clReleaseContext(call.m_pkContext);

  call = CreateContext(nullptr, d);
  EXPECT_EQ((List{0x40B0, kCallback, 0x40B1, 4096, 0}), call.m_kReceived);

  // A printf key the caller gave is not added again.
  const cl_context_properties ownCallback[] = {0x40B0, 0x1000, 0};
  CContextCall own = CreateContext(ownCallback, d);
  EXPECT_EQ((List{0x40B0, 0x1000, 0x40B1, 4096, 0}), own.m_kReceived);
  if (own.m_pkContext) QV::clReleaseContext(own.m_pkContext);

  // A list longer than the usual few pairs is passed whole.
  List longList;
  for (int i = 0; i < 7; ++i) longList.insert(longList.end(), {CL_CONTEXT_PLATFORM, platform});
  longList.push_back(0);
  CContextCall longer = CreateContext(longList.data(), d);
  List expected(longList.begin(), longList.end() - 1);
  expected.insert(expected.end(), {0x40B0, kCallback, 0x40B1, 4096, 0});
  EXPECT_EQ(expected, longer.m_kReceived);
  if (longer.m_pkContext) QV::clReleaseContext(longer.m_pkContext);

  // Kernel printf text reaches standard output through the callback.
  cl_int error = 0;
  cl_command_queue queue = QV::clCreateCommandQueue(call.m_pkContext, d.m_pkDevice, 0, &error);
  ASSERT_EQ(CL_SUCCESS, error);
  QV::LogCaptureStart();
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CL_SUCCESS, QV::clFinish(queue));
  std::fflush(stdout);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::vector<std::string> debug = Messages(QV::LogCaptureStop(), QV::LOG_DEBUG);
  EXPECT_EQ(TESTCL_PRINTF_TEXT, out);
  EXPECT_EQ((std::vector<std::string>{"kernel printf callback\n"}), debug);
  QV::clReleaseCommandQueue(queue);
  QV::clReleaseContext(call.m_pkContext);
}

TEST_F(Scenario, NoPrintfPlatform) {
  CDevice d = FirstDevice();
  const cl_context_properties platform = reinterpret_cast<cl_context_properties>(d.m_pkPlatform);
  const cl_context_properties withPlatform[] = {CL_CONTEXT_PLATFORM, platform, 0};
  CContextCall call = CreateContext(withPlatform, d);
  EXPECT_NE(nullptr, call.m_pkContext);
  EXPECT_EQ((std::vector<cl_context_properties>{CL_CONTEXT_PLATFORM, platform, 0}), call.m_kReceived);
  EXPECT_EQ((std::vector<std::string>{"Can not support cl_arm_printf\n\n"}), call.m_kDebug);
  QV::clReleaseContext(call.m_pkContext);

  // No device to ask: the platform gets the call as it was and rejects it.
  cl_int error = 0;
  QV::LogCaptureStart();
  EXPECT_EQ(nullptr, QV::clCreateContext(withPlatform, 0, nullptr, nullptr, nullptr, &error));
  EXPECT_TRUE(Messages(QV::LogCaptureStop(), QV::LOG_DEBUG).empty());
  EXPECT_EQ(CL_INVALID_VALUE, error);
  EXPECT_EQ((std::vector<cl_context_properties>{CL_CONTEXT_PLATFORM, platform, 0}), LastContextProperties());
}

// --- Trace hooks around failing calls -----------------------------------------

std::vector<std::string> gs_kMarkerLines;
int CaptureMarker(char* line) {
  gs_kMarkerLines.push_back(line);
  return 0;
}

TEST_F(Scenario, HooksOnFailingCalls) {
  QV::CConfig& config = QV::CConfig::GetInstance();
  config.m_uiControl = 0x6;
  ASSERT_TRUE(QV::opencl_is_available());
  QV::SetMarkerWriter(&CaptureMarker);
  const std::string tid = std::to_string(static_cast<int>(syscall(SYS_gettid)));

  // A failed creation still runs the hook, with the null kernel.
  cl_int error = 0;
  EXPECT_EQ(nullptr, QV::clCreateKernel(nullptr, "k", &error));
  EXPECT_EQ(CL_INVALID_KERNEL_NAME, error);
  // The enqueue hook runs although the entry is missing.
  size_t global = 1;
  EXPECT_EQ(CL_OUT_OF_RESOURCES,
            QV::clEnqueueNDRangeKernel(nullptr, nullptr, 2, nullptr, &global, nullptr, 0, nullptr, nullptr));
  const std::string nil = QV::clGetKernelAddress(nullptr);
  EXPECT_EQ((std::vector<std::string>{
                "B|" + tid + "|clCreateKernel,kernel_name=k,kernel_address=" + nil, "E|" + tid,
                "B|" + tid + "|clEnqueueNDRangeKernel,kernel=k,work_dim=2,kernel_address=" + nil,
                "E|" + tid}),
            gs_kMarkerLines);

  // Flush then finish: the failed flush is hidden by the finish that worked.
  CDevice d = FirstDevice();
  cl_context context = QV::clCreateContext(nullptr, 1, &d.m_pkDevice, nullptr, nullptr, &error);
  ASSERT_EQ(CL_SUCCESS, error);
  cl_command_queue queue = QV::clCreateCommandQueue(context, d.m_pkDevice, 0, &error);
  ASSERT_EQ(CL_SUCCESS, error);
  EXPECT_EQ(CL_SUCCESS, QV::clFlush(queue));
  config.m_uiControl = 0;
  ASSERT_TRUE(QV::opencl_is_available());
  EXPECT_EQ(CL_INVALID_COMMAND_QUEUE, QV::clFlush(queue));

  QV::SetMarkerWriter(nullptr);
  QV::clReleaseCommandQueue(queue);
  QV::clReleaseContext(context);
}

}  // namespace
}  // namespace vorn_test
