// The platform library search, once per process.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "Config.h"
#include "ProcessTests.h"
#include "TestPlatform.h"
#include "cl/KernelTraceHooks.h"
#include "cl/OpenCL.h"

namespace vorn_test {
namespace {

using QV::CLSymbols;

TEST_F(Scenario, FirstNameMissing) {
  QV::LogCaptureStart();
  cl_uint platforms = 0;
  EXPECT_EQ(CL_SUCCESS, QV::clGetPlatformIDs(0, nullptr, &platforms));
  std::vector<QV::CLogEntry> log = QV::LogCaptureStop();

  EXPECT_GE(platforms, 1u);
  std::vector<std::string> debug = Messages(log, QV::LOG_DEBUG);
  ASSERT_EQ(1u, CountContaining(debug, "Can't load "));
  EXPECT_EQ(0u, debug[0].find("Can't load libPVROCL.so: ")) << debug[0];
  EXPECT_NE(std::string::npos, debug[0].find("cannot open shared object file")) << debug[0];
  EXPECT_TRUE(Messages(log, QV::LOG_ERROR).empty());

  CLSymbols& table = CLSymbols::get();
  EXPECT_NE(std::string::npos, LibraryOf(EntryAddress(table.clGetPlatformIDs)).find("/libGLES_mali.so"));
  // Everything the test platform offers (it has the Arm import only where it provides one).
  EXPECT_EQ(table.clImportMemoryARM ? 101 : 100, BoundEntries());
}

TEST_F(Scenario, NotElfFirst) {
  QV::LogCaptureStart();
  EXPECT_TRUE(CLSymbols::get().load_default());
  std::vector<std::string> debug = Messages(QV::LogCaptureStop(), QV::LOG_DEBUG);

  ASSERT_EQ(2u, CountContaining(debug, "Can't load "));
  // The file exists but is no library: the loader's own error text follows.
  EXPECT_EQ(0u, debug[0].find("Can't load libPVROCL.so: ")) << debug[0];
  EXPECT_NE(std::string::npos, debug[0].find("/notelf/libPVROCL.so")) << debug[0];
  EXPECT_EQ(std::string::npos, debug[0].find("No such file")) << debug[0];
  EXPECT_EQ(0u, debug[1].find("Can't load libGLES_mali.so: ")) << debug[1];
  EXPECT_NE(std::string::npos,
            LibraryOf(EntryAddress(CLSymbols::get().clGetDeviceIDs)).find("/mali/libmali.so"));
}

TEST_F(Scenario, NoLibrary) {
  HidePlatformLibraries(true);
  CLSymbols& table = CLSymbols::get();
  QV::LogCaptureStart();
  EXPECT_FALSE(table.load_default());
  std::vector<QV::CLogEntry> log = QV::LogCaptureStop();

  std::vector<std::string> debug = Messages(log, QV::LOG_DEBUG);
  const char* const names[] = {"libPVROCL.so", "libGLES_mali.so", "libmali.so", "libOpenCL.so"};
  ASSERT_EQ(4u, debug.size());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(0u, debug[i].find(std::string("Can't load ") + names[i] + ": ")) << debug[i];
  std::vector<std::string> errors = Messages(log, QV::LOG_ERROR);
  ASSERT_EQ(1u, errors.size());
  EXPECT_EQ("Couldn't find any OpenCL library", errors[0]);
  EXPECT_TRUE(table.m_bSearchAttempted);
  EXPECT_FALSE(table.m_bLibraryLoaded);
  EXPECT_EQ(0, BoundEntries());

  // The search is not repeated, and says nothing again.
  HidePlatformLibraries(false);
  QV::LogCaptureStart();
  EXPECT_FALSE(table.load_default());
  EXPECT_FALSE(QV::opencl_is_available());
  cl_uint platforms = 7;
  EXPECT_EQ(CL_OUT_OF_RESOURCES, QV::clGetPlatformIDs(0, nullptr, &platforms));
  EXPECT_TRUE(QV::LogCaptureStop().empty());
  EXPECT_EQ(7u, platforms);
}

TEST_F(Scenario, WithoutBuildProgram) {
  CLSymbols& table = CLSymbols::get();
  QV::CConfig::GetInstance().m_uiControl = 0x6;
  EXPECT_FALSE(QV::opencl_is_available());
  // The hooks stay as they were.
  EXPECT_EQ(&QV::handleCreateKernelNULL, table.m_pfnCreateKernel.load());
  EXPECT_EQ(&QV::handleEnqueueNDRangeKernelNULL, table.m_pfnEnqueueNDRangeKernel.load());
  EXPECT_EQ(&QV::handleFlushFinishNULL, table.m_pfnFlush.load());

  EXPECT_FALSE(table.clBuildProgram);
  EXPECT_EQ(table.clImportMemoryARM ? 100 : 99, BoundEntries());
  EXPECT_EQ(CL_OUT_OF_RESOURCES, QV::clBuildProgram(nullptr, 0, nullptr, nullptr, nullptr, nullptr));
  cl_platform_id platform = nullptr;
  EXPECT_EQ(CL_SUCCESS, QV::clGetPlatformIDs(1, &platform, nullptr));
  EXPECT_NE(nullptr, platform);
}

TEST_F(Scenario, HookSelection) {
  CLSymbols& table = CLSymbols::get();
  QV::CConfig& config = QV::CConfig::GetInstance();
  // The availability test makes the search itself.
  EXPECT_FALSE(table.m_bSearchAttempted);
  config.m_uiControl = 0x6;
  ASSERT_TRUE(QV::opencl_is_available());
  EXPECT_TRUE(table.m_bSearchAttempted);
  EXPECT_TRUE(table.m_bLibraryLoaded);
  EXPECT_EQ(&QV::handleCreateKernelProfile, table.m_pfnCreateKernel.load());
  EXPECT_EQ(&QV::handleEnqueueNDRangeKernelProfile, table.m_pfnEnqueueNDRangeKernel.load());
  EXPECT_EQ(&QV::handleFlushFinishReal, table.m_pfnFlush.load());

  // Control bits change nothing until the next test.
  config.m_uiControl = 0;
  EXPECT_EQ(&QV::handleFlushFinishReal, table.m_pfnFlush.load());
  ASSERT_TRUE(QV::opencl_is_available());
  EXPECT_EQ(&QV::handleCreateKernelNULL, table.m_pfnCreateKernel.load());
  EXPECT_EQ(&QV::handleEnqueueNDRangeKernelNULL, table.m_pfnEnqueueNDRangeKernel.load());
  EXPECT_EQ(&QV::handleFlushFinishNULL, table.m_pfnFlush.load());

  config.m_uiControl = 0x4;
  ASSERT_TRUE(QV::opencl_is_available());
  EXPECT_EQ(&QV::handleCreateKernelNULL, table.m_pfnCreateKernel.load());
  EXPECT_EQ(&QV::handleFlushFinishReal, table.m_pfnFlush.load());

  // Each selection of the kernel trace hooks forgets the kernel names.
  cl_kernel kernel = reinterpret_cast<cl_kernel>(0x1234);
  config.m_uiControl = 0x2;
  for (int round = 0; round < 2; ++round) {
    QV::clSaveKernelName(kernel, "conv2d");
    ASSERT_EQ("conv2d", QV::clGetKernelName(kernel));
    ASSERT_TRUE(QV::opencl_is_available());
    EXPECT_EQ("", QV::clGetKernelName(kernel));
    EXPECT_EQ(&QV::handleCreateKernelProfile, table.m_pfnCreateKernel.load());
    EXPECT_EQ(&QV::handleFlushFinishNULL, table.m_pfnFlush.load());
  }
  config.m_uiControl = 0;
  QV::opencl_is_available();
}

TEST_F(Scenario, ConcurrentFirstCalls) {
  // Nobody sees the outcome of a search that is still running.
  const int kThreads = 8;
  std::atomic<bool> go{false};
  std::vector<cl_int> status(kThreads, 1);
  std::vector<cl_uint> platforms(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      status[i] = QV::clGetPlatformIDs(0, nullptr, &platforms[i]);
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(CL_SUCCESS, status[i]) << i;
    EXPECT_GE(platforms[i], 1u) << i;
  }
}

TEST_F(Scenario, CallFromPlatformInitialiser) {
  // The platform library calls clGetPlatformIDs from its constructor, on the
  // searching thread while the search runs.
  auto done = std::make_shared<std::promise<cl_int>>();
  std::future<cl_int> first = done->get_future();
  std::thread([done] {
    cl_uint platforms = 0;
    done->set_value(QV::clGetPlatformIDs(0, nullptr, &platforms));
  }).detach();
  if (first.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "the library search waits on itself\n");
    _exit(1);
  }
  EXPECT_EQ(CL_SUCCESS, first.get());

  void* library = dlopen("libmali.so", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(nullptr, library);
  auto initCall = reinterpret_cast<TestclInitCallFn>(dlsym(library, "testcl_InitCall"));
  ASSERT_NE(nullptr, initCall);
  cl_int status = 0;
  cl_uint platforms = 0;
  ASSERT_TRUE(initCall(&status, &platforms));
  // The answer of a search already attempted: the missing-entry result.
  EXPECT_EQ(CL_OUT_OF_RESOURCES, status);
  EXPECT_EQ(7u, platforms);
  EXPECT_TRUE(CLSymbols::get().m_bLibraryLoaded);
}

}  // namespace
}  // namespace vorn_test
