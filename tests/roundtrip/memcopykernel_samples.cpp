#include "Samples.h"
#include "cl/CLEnqueueMemoryCopy.h"
#include "cl/CLPrepareMemoryCopy.h"

using namespace QV;

VORN_SAMPLE("CCLPrepareMemoryCopy", [] {
  const cl_device_id devices[] = {reinterpret_cast<cl_device_id>(0x1000),
                                  reinterpret_cast<cl_device_id>(0x1001)};
  CCLPrepareMemoryCopy* c = new CCLPrepareMemoryCopy;
  c->Record(reinterpret_cast<cl_context>(0x2000), 2, devices, reinterpret_cast<cl_kernel>(0x5000));
  return c;
});
VORN_SAMPLE("CCLEnqueueMemoryCopy", [] {
  cl_uint dstStride[4] = {1, 8, 24, 48};
  cl_uint srcStride[4] = {2, 16, 48, 96};
  cl_uint dimension[4] = {2, 3, 1, 2};
  CCLEnqueueMemoryCopy* c = new CCLEnqueueMemoryCopy;
  c->SetName("copy");
  c->Record(reinterpret_cast<cl_command_queue>(0x3000), reinterpret_cast<cl_kernel>(0x5000), 1,
            reinterpret_cast<cl_mem>(0x4001), reinterpret_cast<cl_mem>(0x4002), 10, dstStride,
            srcStride, dimension);
  return c;
});
