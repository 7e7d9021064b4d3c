#include "cl/CLEnqueueMarker.h"

#include "cl/OpenCL.h"

namespace QV {

int CCLEnqueueMarker::Record(cl_command_queue queue, cl_event event) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  m_event = event;
  return QV_STATUS_OK;
}

int CCLEnqueueMarker::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
  if (run.Failed()) return run.Status();
  // The call always produces an event.
  cl_event event = nullptr;
  if (!run.Check(QV::clEnqueueMarker(queue, &event), "clEnqueueMarker")) return run.Status();
  if (m_event)
    run.Publish(m_event, event);
  else if (event)
    QV::clReleaseEvent(event);  // nothing can refer to it
  return QV_STATUS_OK;
}

void CCLEnqueueMarker::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_event   ", "%p", static_cast<void*>(m_event));
}

}  // namespace QV
