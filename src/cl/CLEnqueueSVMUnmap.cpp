/*
 * Stores the arguments of an SVM unmap call and issues it again at replay. It shares
 * CLRunSVMEnqueue with the map command, so handle translation, failure handling and event
 * publishing follow the same order for both.
 */
#include "cl/CLEnqueueSVMUnmap.h"

#include "TraceSections.h"
#include "cl/CLEnqueueSVMMap.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLEnqueueSVMUnmap::Record(cl_command_queue queue, void* svm_ptr,
                               cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                               cl_event event) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  m_svm_ptr = svm_ptr;
  CLRecordList(m_kEventWaitList, event_wait_list, num_events_in_wait_list);
  m_event = event;
  return QV_STATUS_OK;
}

int CCLEnqueueSVMUnmap::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  // An unmap carries no size, so a length of 1 is passed: translating the single byte at the
  // recorded pointer is enough to get the live address.
  return CLRunSVMEnqueue(ms_kRTTI.GetName(), "clEnqueueSVMUnmap", context, m_cmdQueue, m_svm_ptr,
                         1, m_kEventWaitList, m_event,
                         [](cl_command_queue queue, void* ptr, cl_uint count, const cl_event* list,
                            cl_event* event) {
                           return QV::clEnqueueSVMUnmap(queue, ptr, count, list, event);
                         });
}

// Apart from the wait list, these keys lack the padding used by the map command, so the key
// strings differ between the two logs.
void CCLEnqueueSVMUnmap::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_svm_ptr", "%p", m_svm_ptr);
  log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
  log.Log("m_event", "%p", static_cast<void*>(m_event));
}

}  // namespace QV
