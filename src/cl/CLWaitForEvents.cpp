/*
 * Records the event handles of a clWaitForEvents call and replays the wait on their live
 * counterparts.
 */
#include "cl/CLWaitForEvents.h"

#include "TraceSections.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLWaitForEvents::Record(cl_uint num_events, const cl_event* event_list) {
  QV_TRACE("Record", "Record");
  CLRecordList(m_kEventWaitList, event_list, num_events);
  return QV_STATUS_OK;
}

int CCLWaitForEvents::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  auto events = run.LiveList(m_kEventWaitList);
  // A failed translation ends the run before the driver is called.
  if (run.Failed()) return run.Status();
  // Every event stood for work skipped on external memory: nothing to wait for.
  if (events.Count() == 0 && !m_kEventWaitList.empty()) return QV_STATUS_OK;
  // A list that was recorded empty still gets here; OpenCL rejects a count of 0, and Check turns
  // that into the run's status.
  if (!run.Check(QV::clWaitForEvents(events.Count(), events.Data()), "clWaitForEvents"))
    return run.Status();
  return QV_STATUS_OK;
}

void CCLWaitForEvents::LogFields(CJsonLog& log) const {
  log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
}

}  // namespace QV
