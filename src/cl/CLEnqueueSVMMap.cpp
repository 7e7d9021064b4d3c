/*
 * Stores the arguments of an SVM map call and later issues the call again with live objects.
 * Record keeps the record-time handles and pointer as they are and copies the wait list. Run
 * leaves translation, error checks, profiling and event publishing to CLRunSVMEnqueue and supplies
 * just the call itself.
 */
#include "cl/CLEnqueueSVMMap.h"

#include "TraceSections.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLEnqueueSVMMap::Record(cl_command_queue queue, cl_bool blocking_map, cl_map_flags flags,
                             void* svm_ptr, size_t size, cl_uint num_events_in_wait_list,
                             const cl_event* event_wait_list, cl_event event) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  m_bBlockinMap = blocking_map;
  m_flags = flags;
  m_svm_ptr = svm_ptr;
  m_size = size;
  CLRecordList(m_kEventWaitList, event_wait_list, num_events_in_wait_list);
  m_event = event;
  return QV_STATUS_OK;
}

int CCLEnqueueSVMMap::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  const size_t size = static_cast<size_t>(m_size);
  return CLRunSVMEnqueue(
      ms_kRTTI.GetName(), "clEnqueueSVMMap", context, m_cmdQueue, m_svm_ptr, size,
      m_kEventWaitList, m_event,
      [this, size](cl_command_queue queue, void* ptr, cl_uint count, const cl_event* list,
                   cl_event* event) {
        // The queue, pointer and event list must come from the parameters, which hold replay
        // values; the members still hold record-time ones. Only the blocking flag and map flags
        // need no translation and are read from the command.
        return QV::clEnqueueSVMMap(queue, m_bBlockinMap, m_flags, ptr, size, count, list, event);
      });
}

void CCLEnqueueSVMMap::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue      ", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_bBlockinMap   ", "%s", m_bBlockinMap ? "true" : "false");
  log.Log("m_flags         ", "0x%x", static_cast<unsigned>(m_flags));
  log.Log("m_svm_ptr       ", "%p", m_svm_ptr);
  log.Log("m_size          ", "%d", static_cast<int>(m_size));
  log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
  log.Log("m_event         ", "%p", static_cast<void*>(m_event));
}

}  // namespace QV
