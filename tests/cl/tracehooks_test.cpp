// Kernel trace hooks: marker lines (through a capturing writer, as the
// marker file is usually absent), kernel names and the flush hooks.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CommandTestUtil.h"
#include "Config.h"
#include "cl/KernelTraceHooks.h"
#include "cl/OpenCL.h"

namespace vorn_test {
namespace {

std::vector<std::string> gs_kLines;
int CaptureLine(char* line) {
  gs_kLines.push_back(line);
  return 0;
}

const std::string& Tid() {
  static const std::string tid = std::to_string(static_cast<int>(syscall(SYS_gettid)));
  return tid;
}

class TraceHooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gs_kLines.clear();
    QV::clClearKernelNameMap();
    QV::SetMarkerWriter(&CaptureLine);
  }
  void TearDown() override {
    QV::SetMarkerWriter(nullptr);
    QV::clClearKernelNameMap();
  }
};

const cl_kernel kKernel = reinterpret_cast<cl_kernel>(0xab12);

TEST_F(TraceHooksTest, CreateThenEnqueueWritesFourLines) {
  QV::handleCreateKernelProfile(kKernel, "conv2d");
  QV::handleEnqueueNDRangeKernelProfile(kKernel, 2);
  const std::string b = "B|" + Tid() + "|", e = "E|" + Tid();
  EXPECT_EQ((std::vector<std::string>{b + "clCreateKernel,kernel_name=conv2d,kernel_address=0xab12", e,
                                      b + "clEnqueueNDRangeKernel,kernel=conv2d,work_dim=2,kernel_address=0xab12",
                                      e}),
            gs_kLines);
}

TEST_F(TraceHooksTest, KernelNames) {
  // Unknown kernels are named "" and gain an empty entry.
  QV::handleEnqueueNDRangeKernelProfile(kKernel, 1);
  EXPECT_EQ("B|" + Tid() + "|clEnqueueNDRangeKernel,kernel=,work_dim=1,kernel_address=0xab12", gs_kLines[0]);
  // A later kernel at the same handle value replaces the name.
  QV::clSaveKernelName(kKernel, "first");
  QV::clSaveKernelName(kKernel, "second");
  EXPECT_EQ("second", QV::clGetKernelName(kKernel));
  // A failed creation stores its name under the null handle; a null name is "".
  QV::handleCreateKernelProfile(nullptr, nullptr);
  EXPECT_EQ("B|" + Tid() + "|clCreateKernel,kernel_name=,kernel_address=" + QV::clGetKernelAddress(nullptr),
            gs_kLines[2]);
  EXPECT_EQ("", QV::clGetKernelName(nullptr));
  QV::clClearKernelNameMap();
  EXPECT_EQ("", QV::clGetKernelName(kKernel));
}

TEST_F(TraceHooksTest, AddressTextIsPrintfPointer) {
  char expected[32];
  std::snprintf(expected, sizeof(expected), "%p", static_cast<void*>(nullptr));
  EXPECT_EQ(expected, QV::clGetKernelAddress(nullptr));
  EXPECT_EQ("0xdeadbeef", QV::clGetKernelAddress(reinterpret_cast<cl_kernel>(0xdeadbeefUL)));
}

TEST_F(TraceHooksTest, LongLineIsCutAt511Characters) {
  const std::string name(600, 'n');
  QV::handleCreateKernelProfile(kKernel, name.c_str());
  ASSERT_EQ(2u, gs_kLines.size());
  const std::string full = "B|" + Tid() + "|clCreateKernel,kernel_name=" + name + ",kernel_address=0xab12";
  EXPECT_EQ(full.substr(0, 511), gs_kLines[0]);
  EXPECT_EQ("E|" + Tid(), gs_kLines[1]);
}

TEST_F(TraceHooksTest, NoOpHooksDoNothing) {
  QV::handleCreateKernelNULL(kKernel, "k");
  QV::handleEnqueueNDRangeKernelNULL(kKernel, 1);
  EXPECT_TRUE(gs_kLines.empty());
  EXPECT_EQ("", QV::clGetKernelName(kKernel));
  for (cl_int status : {CL_SUCCESS, CL_INVALID_COMMAND_QUEUE, CL_OUT_OF_RESOURCES})
    EXPECT_EQ(status, QV::handleFlushFinishNULL(nullptr, status));
}

TEST(TraceMarkerFile, WriteFailsQuietlyWhenTheFileIsMissing) {
  std::FILE* probe = std::fopen("/sys/kernel/debug/tracing/trace_marker", "w");
  if (probe) {
    std::fclose(probe);
    GTEST_SKIP() << "the trace marker file is writable here";
  }
  char line[] = "B|1|test";
  CLogCapture log;
  EXPECT_EQ(-1, QV::cl_write(line));
  EXPECT_TRUE(log.Stop().empty());
}

// The hooks as the dispatch functions call them on an OpenCL device.
class TraceHooksOnDevice : public CCLDeviceFixture {
 protected:
  void SetUp() override {
    CCLDeviceFixture::SetUp();
    gs_kLines.clear();
    const char* source = "kernel void k(global int* a) { a[0] = 1; }";
    cl_int err = CL_SUCCESS;
    m_program = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, &err);
    ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(m_program, 1, &m_device, "", nullptr, nullptr));
    m_buffer = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, sizeof(cl_int), nullptr, &err);
  }
  void TearDown() override {
    Select(0);
    QV::SetMarkerWriter(nullptr);
    QV::clReleaseMemObject(m_buffer);
    QV::clReleaseProgram(m_program);
    CCLDeviceFixture::TearDown();
  }
  static void Select(uint32_t control) {
    QV::CConfig::GetInstance().m_uiControl = control;
    ASSERT_TRUE(QV::opencl_is_available());
  }
  cl_kernel CreateKernel() {
    cl_int err = CL_SUCCESS;
    cl_kernel kernel = QV::clCreateKernel(m_program, "k", &err);
    EXPECT_EQ(CL_SUCCESS, err);
    EXPECT_EQ(CL_SUCCESS, QV::clSetKernelArg(kernel, 0, sizeof(m_buffer), &m_buffer));
    return kernel;
  }
  cl_int Enqueue(cl_kernel kernel) {
    const size_t global = 1;
    return QV::clEnqueueNDRangeKernel(m_queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
  }

  cl_program m_program = nullptr;
  cl_mem m_buffer = nullptr;
};

TEST_F(TraceHooksOnDevice, ActiveHooksMarkCreationAndEnqueue) {
  QV::SetMarkerWriter(&CaptureLine);
  cl_kernel before = CreateKernel();  // created under the no-op hook: never named
  Select(QV::CConfig::CONTROL_KERNEL_TRACE);
  cl_kernel kernel = CreateKernel();
  EXPECT_EQ(CL_SUCCESS, Enqueue(kernel));
  EXPECT_EQ(CL_SUCCESS, Enqueue(before));
  EXPECT_EQ(CL_SUCCESS, QV::clFinish(m_queue));

  const std::string b = "B|" + Tid() + "|", e = "E|" + Tid();
  const std::string address = QV::clGetKernelAddress(kernel);
  EXPECT_EQ((std::vector<std::string>{
                b + "clCreateKernel,kernel_name=k,kernel_address=" + address, e,
                b + "clEnqueueNDRangeKernel,kernel=k,work_dim=1,kernel_address=" + address, e,
                b + "clEnqueueNDRangeKernel,kernel=,work_dim=1,kernel_address=" + QV::clGetKernelAddress(before),
                e}),
            gs_kLines);
  QV::clReleaseKernel(kernel);
  QV::clReleaseKernel(before);
}

TEST_F(TraceHooksOnDevice, MissingMarkerFileChangesNoResult) {
  // The marker file is written directly: lines are lost where it is absent.
  Select(QV::CConfig::CONTROL_KERNEL_TRACE | QV::CConfig::CONTROL_FLUSH_FINISH);
  CLogCapture log;
  cl_kernel kernel = CreateKernel();
  ASSERT_NE(nullptr, kernel);
  EXPECT_EQ(CL_SUCCESS, Enqueue(kernel));
  EXPECT_EQ(CL_SUCCESS, QV::clFlush(m_queue));
  EXPECT_TRUE(log.Stop().empty());
  QV::clReleaseKernel(kernel);
}

TEST_F(TraceHooksOnDevice, FlushThenFinishReportsTheFinish) {
  EXPECT_EQ(CL_SUCCESS, QV::handleFlushFinishReal(m_queue, CL_INVALID_COMMAND_QUEUE));
  EXPECT_EQ(CL_INVALID_COMMAND_QUEUE, QV::handleFlushFinishReal(nullptr, CL_SUCCESS));
}

}  // namespace
}  // namespace vorn_test
