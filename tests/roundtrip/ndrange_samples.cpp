#include "Config.h"
#include "ContextGlobal.h"
#include "Samples.h"
#include "cl/CLEnqueueNDRangeKernel.h"
#include "cl/OpenCL.h"

using namespace QV;

// A bit-true launch on PoCL: two buffer arguments, so two snapshots.
VORN_SAMPLE("CCLEnqueueNDRangeKernel", [] {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  QV::clGetPlatformIDs(1, &platform, nullptr);
  QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
  cl_int err = CL_SUCCESS;
  cl_context context = QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
  cl_command_queue queue = QV::clCreateCommandQueue(context, device, 0, &err);
  const char* source = "kernel void k(global int* a, global int* b) { a[0] = b[0] = 3; }";
  cl_program program = QV::clCreateProgramWithSource(context, 1, &source, nullptr, &err);
  QV::clBuildProgram(program, 1, &device, "", nullptr, nullptr);
  cl_kernel kernel = QV::clCreateKernel(program, "k", &err);
  cl_mem a = QV::clCreateBuffer(context, CL_MEM_READ_WRITE, 16, nullptr, &err);
  cl_mem b = QV::clCreateBuffer(context, CL_MEM_READ_WRITE, 8, nullptr, &err);
  QV::clSetKernelArg(kernel, 0, sizeof(a), &a);
  QV::clSetKernelArg(kernel, 1, sizeof(b), &b);
  CContextGlobal::GetInstance().RecordKernelMemObject(kernel, 0, a);
  CContextGlobal::GetInstance().RecordKernelMemObject(kernel, 1, b);

  const size_t offset[] = {0, 0}, global[] = {2, 2}, local[] = {1, 1};
  const cl_event wait[] = {reinterpret_cast<cl_event>(0x7100), reinterpret_cast<cl_event>(0x7200)};
  QV::clEnqueueNDRangeKernel(queue, kernel, 2, offset, global, local, 0, nullptr, nullptr);
  CConfig::GetInstance().m_bDebugBitTrue = true;
  CCLEnqueueNDRangeKernel* k = new CCLEnqueueNDRangeKernel;
  k->SetName("launch");
  k->Record(queue, kernel, 2, offset, global, local, 2, wait, reinterpret_cast<cl_event>(0x7300));
  CConfig::GetInstance().m_bDebugBitTrue = false;

  CContextGlobal::GetInstance().ClearKernelMemObjects(kernel);
  QV::clReleaseMemObject(a);
  QV::clReleaseMemObject(b);
  QV::clReleaseKernel(kernel);
  QV::clReleaseProgram(program);
  QV::clReleaseCommandQueue(queue);
  QV::clReleaseContext(context);
  return k;
});
