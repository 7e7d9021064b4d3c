#include "Samples.h"
#include "cl/CLEnqueueMarker.h"
#include "cl/CLEnqueueMarkerWithWaitList.h"
#include "cl/CLFinish.h"
#include "cl/CLFlush.h"
#include "cl/CLWaitForEvents.h"

using namespace QV;

namespace {

const cl_command_queue kQueue = reinterpret_cast<cl_command_queue>(0x3000);
const cl_event kEvents[] = {reinterpret_cast<cl_event>(0x7001), nullptr,
                            reinterpret_cast<cl_event>(0x7003)};

}  // namespace

VORN_SAMPLE("CCLEnqueueMarker", [] {
  CCLEnqueueMarker* c = new CCLEnqueueMarker;
  c->Record(kQueue, reinterpret_cast<cl_event>(0x7100));
  return c;
});
VORN_SAMPLE("CCLEnqueueMarkerWithWaitList", [] {
  CCLEnqueueMarkerWithWaitList* c = new CCLEnqueueMarkerWithWaitList;
  c->SetName("marker");
  c->Record(kQueue, 3, kEvents, reinterpret_cast<cl_event>(0x7200));
  return c;
});
VORN_SAMPLE("CCLFinish", [] {
  CCLFinish* c = new CCLFinish;
  c->Record(kQueue);
  return c;
});
VORN_SAMPLE("CCLFlush", [] {
  CCLFlush* c = new CCLFlush;
  c->Record(kQueue);
  return c;
});
VORN_SAMPLE("CCLWaitForEvents", [] {
  CCLWaitForEvents* c = new CCLWaitForEvents;
  c->Record(3, kEvents);
  return c;
});
