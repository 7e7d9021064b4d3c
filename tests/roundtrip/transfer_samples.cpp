#include "Samples.h"
#include "cl/CLEnqueueCopyBufferToImage.h"
#include "cl/CLEnqueueMapBuffer.h"
#include "cl/CLEnqueueReadBuffer.h"
#include "cl/CLEnqueueUnmapMemObject.h"
#include "cl/CLEnqueueWriteBuffer.h"

using namespace QV;

namespace {

template <class T>
T Fake(uintptr_t value) {
  return reinterpret_cast<T>(value);
}

const cl_event kWait[] = {Fake<cl_event>(0x7100), Fake<cl_event>(0x7200)};

template <class C>
CObject* ReadWriteSample() {
  C* c = new C;
  c->Record(Fake<cl_command_queue>(0x3000), Fake<cl_mem>(0x4000), CL_TRUE, 16, 64,
            Fake<void*>(0x5000), 2, kWait, Fake<cl_event>(0x7300));
  return c;
}

}  // namespace

VORN_SAMPLE("CCLEnqueueReadBuffer", ReadWriteSample<CCLEnqueueReadBuffer>);
VORN_SAMPLE("CCLEnqueueWriteBuffer", ReadWriteSample<CCLEnqueueWriteBuffer>);
VORN_SAMPLE("CCLEnqueueMapBuffer", [] {
  CCLEnqueueMapBuffer* c = new CCLEnqueueMapBuffer;
  c->Record(Fake<cl_command_queue>(0x3000), Fake<cl_mem>(0x4000), CL_TRUE, CL_MAP_READ | CL_MAP_WRITE,
            8, 128, 1, kWait, Fake<cl_event>(0x7300), Fake<void*>(0x5000));
  return c;
});
VORN_SAMPLE("CCLEnqueueUnmapMemObject", [] {
  CCLEnqueueUnmapMemObject* c = new CCLEnqueueUnmapMemObject;
  c->Record(Fake<cl_command_queue>(0x3000), Fake<cl_mem>(0x4000), Fake<void*>(0x5000), 2, kWait,
            Fake<cl_event>(0x7300));
  return c;
});
VORN_SAMPLE("CCLEnqueueCopyBufferToImage", [] {
  const size_t origin[3] = {1, 2, 0};
  const size_t region[3] = {4, 3, 1};
  CCLEnqueueCopyBufferToImage* c = new CCLEnqueueCopyBufferToImage;
  c->Record(Fake<cl_command_queue>(0x3000), Fake<cl_mem>(0x4000), Fake<cl_mem>(0x4100), 32, origin,
            region, 1, kWait, Fake<cl_event>(0x7300));
  return c;
});
