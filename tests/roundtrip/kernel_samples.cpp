#include <cstdint>

#include "Samples.h"
#include "cl/CLCreateKernel.h"
#include "cl/CLCreateKernelsInProgram.h"
#include "cl/CLSetKernelArg.h"

using namespace QV;

VORN_SAMPLE("CCLCreateKernel", [] {
  CCLCreateKernel* k = new CCLCreateKernel;
  k->SetName("kernel");
  k->Record(reinterpret_cast<cl_program>(0x4000), "fill", reinterpret_cast<cl_kernel>(0x5000));
  return k;
});
VORN_SAMPLE("CCLCreateKernelsInProgram", [] {
  cl_kernel kernels[] = {reinterpret_cast<cl_kernel>(0x5100), reinterpret_cast<cl_kernel>(0x5200)};
  CCLCreateKernelsInProgram* k = new CCLCreateKernelsInProgram;
  k->Record(reinterpret_cast<cl_program>(0x4000), 2, kernels);
  return k;
});
VORN_SAMPLE("CCLSetKernelArg", [] {
  const int32_t value = 42;
  CCLSetKernelArg* a = new CCLSetKernelArg;
  a->Record(reinterpret_cast<cl_kernel>(0x5000), 1, sizeof(value), &value);
  return a;
});
