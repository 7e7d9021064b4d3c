// Dispatch functions forwarding to the real platform.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CommandTestUtil.h"
#include "ContextTls.h"
#include "Program.h"
#include "cl/OpenCL.h"

namespace vorn_test {
namespace {

const char kSource[] =
    "kernel void add(global int* data, int value) { data[get_global_id(0)] += value; }";

class DispatchTest : public CCLDeviceFixture {};

TEST_F(DispatchTest, KernelRunsThroughTheDispatchFunctions) {
  cl_int err = CL_SUCCESS;
  const char* source = kSource;
  cl_program program = QV::clCreateProgramWithSource(m_context, 1, &source, nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  ASSERT_EQ(CL_SUCCESS, QV::clBuildProgram(program, 1, &m_device, "", nullptr, nullptr));
  cl_kernel kernel = QV::clCreateKernel(program, "add", &err);
  ASSERT_EQ(CL_SUCCESS, err);

  // A 4 x 2 block of a 6-wide host image lands in the buffer row by row.
  std::vector<cl_int> host(12);
  for (int i = 0; i < 12; ++i) host[i] = i;
  cl_mem buffer = QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, 8 * sizeof(cl_int), nullptr, &err);
  ASSERT_EQ(CL_SUCCESS, err);
  const size_t origin[3] = {0, 0, 0}, hostOrigin[3] = {sizeof(cl_int), 0, 0};
  const size_t region[3] = {4 * sizeof(cl_int), 2, 1};
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueWriteBufferRect(m_queue, buffer, CL_TRUE, origin, hostOrigin, region,
                                                     4 * sizeof(cl_int), 0, 6 * sizeof(cl_int), 0,
                                                     host.data(), 0, nullptr, nullptr));

  cl_int value = 100;
  ASSERT_EQ(CL_SUCCESS, QV::clSetKernelArg(kernel, 0, sizeof(buffer), &buffer));
  ASSERT_EQ(CL_SUCCESS, QV::clSetKernelArg(kernel, 1, sizeof(value), &value));
  const size_t global = 8;
  cl_event done = nullptr;
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueNDRangeKernel(m_queue, kernel, 1, nullptr, &global, nullptr, 0,
                                                   nullptr, &done));
  EXPECT_EQ(CL_SUCCESS, QV::clFlush(m_queue));
  EXPECT_EQ(CL_SUCCESS, QV::clWaitForEvents(1, &done));
  std::vector<cl_int> out(8);
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueReadBuffer(m_queue, buffer, CL_TRUE, 0, out.size() * sizeof(cl_int),
                                                out.data(), 0, nullptr, nullptr));
  EXPECT_EQ((std::vector<cl_int>{101, 102, 103, 104, 107, 108, 109, 110}), out);

  EXPECT_EQ(CL_SUCCESS, QV::clReleaseEvent(done));
  EXPECT_EQ(CL_SUCCESS, QV::clReleaseMemObject(buffer));
  EXPECT_EQ(CL_SUCCESS, QV::clReleaseKernel(kernel));
  EXPECT_EQ(CL_SUCCESS, QV::clReleaseProgram(program));
}

TEST_F(DispatchTest, PlatformErrorsPassUnchanged) {
  cl_int err = CL_SUCCESS;
  EXPECT_EQ(nullptr, QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, 0, nullptr, &err));
  EXPECT_EQ(CL_INVALID_BUFFER_SIZE, err);
  EXPECT_EQ(nullptr, QV::clCreateBuffer(m_context, CL_MEM_READ_WRITE, 0, nullptr, nullptr));
  char text[8];
  EXPECT_EQ(CL_INVALID_VALUE, QV::clGetDeviceInfo(m_device, 0x7fff, sizeof(text), text, nullptr));
  EXPECT_EQ(CL_INVALID_COMMAND_QUEUE, QV::clFinish(nullptr));
}

TEST_F(DispatchTest, ImportIsMissingHereAndSaysOutOfResources) {
  char memory[64] = {};
  const cl_import_properties_arm properties[] = {CL_IMPORT_TYPE_ARM, CL_IMPORT_TYPE_DMA_BUF_ARM, 0};
  cl_int err = CL_SUCCESS;
  EXPECT_EQ(nullptr, QV::clImportMemoryARM(m_context, CL_MEM_READ_WRITE, properties, memory, sizeof(memory), &err));
  EXPECT_EQ(CL_OUT_OF_RESOURCES, err);
  EXPECT_EQ(nullptr, QV::clImportMemoryARM(m_context, CL_MEM_READ_WRITE, properties, memory, sizeof(memory), nullptr));
}

TEST_F(DispatchTest, SharedVirtualMemoryRoundTrip) {
  VORN_REQUIRE_SVM(m_device);
  void* svm = QV::clSVMAlloc(m_context, CL_MEM_READ_WRITE, 256, 0);
  ASSERT_NE(nullptr, svm);
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueSVMMap(m_queue, CL_TRUE, CL_MAP_WRITE, svm, 256, 0, nullptr, nullptr));
  std::memset(svm, 0x5a, 256);
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueSVMUnmap(m_queue, svm, 0, nullptr, nullptr));
  unsigned char copy[256] = {};
  ASSERT_EQ(CL_SUCCESS, QV::clEnqueueSVMMemcpy(m_queue, CL_TRUE, copy, svm, sizeof(copy), 0, nullptr, nullptr));
  EXPECT_EQ(0x5a, copy[255]);
  QV::clSVMFree(m_context, svm);
}

TEST_F(DispatchTest, ContextWithoutPrintfExtensionKeepsTheCallersList) {
  const cl_context_properties properties[] = {
      CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(m_platform), 0};
  CLogCapture log;
  cl_int err = CL_SUCCESS;
  // PoCL rejects the printf properties, so a created context shows they were not added.
  cl_context context = QV::clCreateContext(properties, 1, &m_device, nullptr, nullptr, &err);
  EXPECT_EQ(CL_SUCCESS, err);
  EXPECT_EQ(1, log.Count("Can not support cl_arm_printf\n\n"));
  EXPECT_EQ(0, log.Count("Can support cl_arm_printf\n\n"));
  if (context) QV::clReleaseContext(context);

  // Without a device nothing is asked; the platform's error comes back.
  CLogCapture none;
  EXPECT_EQ(nullptr, QV::clCreateContext(properties, 0, nullptr, nullptr, nullptr, &err));
  EXPECT_EQ(CL_INVALID_VALUE, err);
  EXPECT_EQ(0, none.Count("Can not support cl_arm_printf\n\n"));
}

TEST_F(DispatchTest, RecordingStateIsBackAfterEachCall) {
  QV::CPointer<QV::CProgram> program(new QV::CProgram);
  QV::CProgramStack& stack = QV::CContextTls::GetInstance()->m_kProgramStack;
  stack.Push(program.Get());
  EXPECT_EQ(CL_SUCCESS, QV::clFinish(m_queue));
  EXPECT_EQ(program.Get(), stack.GetTop());
  // A caller that had switched recording off keeps it off.
  {
    QV::CDisableProgramStack off;
    EXPECT_EQ(CL_SUCCESS, QV::clFinish(m_queue));
    EXPECT_FALSE(stack.IsEnabled());
  }
  EXPECT_EQ(program.Get(), stack.GetTop());
  stack.Pop();
}

}  // namespace
}  // namespace vorn_test
