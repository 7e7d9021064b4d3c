#include "cl/CLEnqueueMarkerWithWaitList.h"

#include "cl/OpenCL.h"

namespace QV {

int CCLEnqueueMarkerWithWaitList::Record(cl_command_queue queue, cl_uint num_events_in_wait_list,
                                         const cl_event* event_wait_list, cl_event event) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  CLRecordList(m_kEventWaitList, event_wait_list, num_events_in_wait_list);
  m_event = event;
  return QV_STATUS_OK;
}

int CCLEnqueueMarkerWithWaitList::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
  if (run.Failed()) return run.Status();
  auto wait = run.LiveList(m_kEventWaitList);
  if (run.Failed()) return run.Status();
  cl_event event;
  cl_int err = QV::clEnqueueMarkerWithWaitList(queue, wait.Count(), wait.Data(),
                                               CLEventPlace(m_event, event));
  if (!run.Check(err, "clEnqueueMarkerWithWaitList")) return run.Status();
  run.Publish(m_event, event);
  return QV_STATUS_OK;
}

void CCLEnqueueMarkerWithWaitList::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue      ", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
  log.Log("m_event         ", "%p", static_cast<void*>(m_event));
}

}  // namespace QV
