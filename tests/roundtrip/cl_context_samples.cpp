#include "Samples.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"
#include "cl/OpenCL.h"

using namespace QV;

VORN_SAMPLE("CCLCreateContext", [] {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  QV::clGetPlatformIDs(1, &platform, nullptr);
  QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr);
  const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                              reinterpret_cast<cl_context_properties>(platform), 0};
  CCLCreateContext* c = new CCLCreateContext;
  c->SetName("context");
  c->Record(properties, device ? 1 : 0, &device, reinterpret_cast<cl_context>(0x2000));
  return c;
});
VORN_SAMPLE("CCLCreateCommandQueue", [] {
  CCLCreateCommandQueue* q = new CCLCreateCommandQueue;
  q->Record(reinterpret_cast<cl_context>(0x2000), reinterpret_cast<cl_device_id>(0x1000),
            CL_QUEUE_PROFILING_ENABLE, reinterpret_cast<cl_command_queue>(0x3000));
  return q;
});
