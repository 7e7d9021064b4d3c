#include "api/context_ref.h"

#include <CL/cl.h>

#include <new>

#include "ContextLocal.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// Deletes a context the way its last hold must.
void FinishAndDelete(CContextLocal* context) {
  FinishLiveQueues(context);
  delete context;
}

}  // namespace

void FinishLiveQueues(CContextLocal* context) {
  if (!context) return;
  context->ForEachLive(RES_KIND_QUEUE, [](void* queue) { QV::clFinish(static_cast<cl_command_queue>(queue)); });
}

CContextRef::CContextRef(CContextLocal* context) {
  if (context) m_kHold.reset(context, &FinishAndDelete);
}

void CContextRef::Abandon() {
  // The hold moves into storage whose object is never destroyed, so its use
  // is never given back; unlike a heap copy this needs no memory, as it runs
  // in a destructor.
  alignas(std::shared_ptr<CContextLocal>) unsigned char storage[sizeof(std::shared_ptr<CContextLocal>)];
  new (storage) std::shared_ptr<CContextLocal>(std::move(m_kHold));
}

}  // namespace QV
