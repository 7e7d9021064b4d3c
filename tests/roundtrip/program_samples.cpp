#include "Samples.h"
#include "cl/CLBuildProgram.h"
#include "cl/CLCreateProgramWithBinary.h"
#include "cl/CLCreateProgramWithSource.h"
#include "cl/OpenCL.h"

using namespace QV;

VORN_SAMPLE("CCLCreateProgramWithSource", [] {
  const char* sources[] = {"__kernel void a() {}", "__kernel void b() {}"};
  CCLCreateProgramWithSource* s = new CCLCreateProgramWithSource;
  s->Record(reinterpret_cast<cl_context>(0x2000), 2, sources, nullptr, reinterpret_cast<cl_program>(0x5000));
  return s;
});
VORN_SAMPLE("CCLCreateProgramWithBinary", [] {
  const unsigned char one[] = {1, 2, 3}, two[] = {4};
  const unsigned char* binaries[] = {one, two};
  const size_t sizes[] = {3, 1};
  const cl_device_id devices[] = {reinterpret_cast<cl_device_id>(0x1000), reinterpret_cast<cl_device_id>(0x1001)};
  CCLCreateProgramWithBinary* b = new CCLCreateProgramWithBinary;
  b->Record(reinterpret_cast<cl_context>(0x2000), 2, devices, sizes, binaries, reinterpret_cast<cl_program>(0x5000));
  return b;
});
VORN_SAMPLE("CCLBuildProgram", [] {
  // Recorded on a live program so that the device versions are filled.
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  QV::clGetPlatformIDs(1, &platform, nullptr);
  QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
  cl_int err = CL_SUCCESS;
  cl_context context = QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
  const char* source = "__kernel void a() {}";
  cl_program program = context ? QV::clCreateProgramWithSource(context, 1, &source, nullptr, &err) : nullptr;
  CCLBuildProgram* b = new CCLBuildProgram;
  b->SetName("build");
  b->Record(program, 1, &device, "-DX=1");
  if (program) QV::clReleaseProgram(program);
  if (context) QV::clReleaseContext(context);
  return b;
});
