#include <cstdint>

#include "Samples.h"
#include "cl/CommandTestUtil.h"
#include "cl/CLEnqueueSVMMap.h"
#include "cl/CLEnqueueSVMUnmap.h"
#include "cl/CLSVMAlloc.h"
#include "cl/CLSVMFree.h"

using namespace QV;
using vorn_test::Fake;

namespace {

const cl_event gs_akWait[] = {Fake<cl_event>(0x5100), Fake<cl_event>(0x5200)};

}  // namespace

VORN_SAMPLE("CCLSVMAlloc", [] {
  CCLSVMAlloc* c = new CCLSVMAlloc;
  c->SetName("svm");
  c->Record(Fake<cl_context>(0x2000), CL_MEM_READ_WRITE, 4096, 64, Fake<void*>(0x7000));
  return c;
});
VORN_SAMPLE("CCLSVMFree", [] {
  CCLSVMFree* c = new CCLSVMFree;
  c->Record(Fake<cl_context>(0x2000), Fake<void*>(0x7040));
  return c;
});
VORN_SAMPLE("CCLEnqueueSVMMap", [] {
  CCLEnqueueSVMMap* c = new CCLEnqueueSVMMap;
  c->Record(Fake<cl_command_queue>(0x3000), CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, Fake<void*>(0x7000),
            256, 2, gs_akWait, Fake<cl_event>(0x5300));
  return c;
});
VORN_SAMPLE("CCLEnqueueSVMUnmap", [] {
  CCLEnqueueSVMUnmap* c = new CCLEnqueueSVMUnmap;
  c->Record(Fake<cl_command_queue>(0x3000), Fake<void*>(0x7000), 2, gs_akWait,
            Fake<cl_event>(0x5400));
  return c;
});
