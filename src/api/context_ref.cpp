#include "api/context_ref.h"

#include <vector>

#include "ContextLocal.h"
#include "Object.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// Deletes a context the way its last hold must.
struct CFinishAndDelete {
  CPointer<CObject> m_kRoot;
  void operator()(CContextLocal* context) {
    FinishLiveQueues(m_kRoot, context);
    delete context;
    m_kRoot = nullptr;
  }
};

}  // namespace

void FinishLiveQueues(CObject* root, CContextLocal* context) {
  if (!root || !context) return;
  std::vector<CObject*> creates;
  root->GetAllObjectsByNameRTTI(creates, nullptr, &CCLCreateCommandQueue::ms_kRTTI, false);
  std::vector<cl_command_queue> finished;
  for (CObject* object : creates) {
    cl_command_queue recorded = static_cast<CCLCreateCommandQueue*>(object)->GetCommandQueue();
    cl_command_queue live = QVResMap_Get(context, recorded);
    if (!live) continue;
    bool seen = false;
    for (cl_command_queue q : finished) seen = seen || q == live;
    if (seen) continue;
    finished.push_back(live);
    QV::clFinish(live);
  }
}

CContextRef::CContextRef(CContextLocal* context, CObject* root) {
  if (context) m_kHold.reset(context, CFinishAndDelete{CPointer<CObject>(root)});
}

void CContextRef::Abandon() { new std::shared_ptr<CContextLocal>(std::move(m_kHold)); }

}  // namespace QV
