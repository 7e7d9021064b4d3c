/*
 * Replays the unmapping of a memory object and then drops one reference on the mapped range.
 * Record keeps the record-time handles and pointer; Run resolves them, makes the call unless the
 * object is external, and publishes the resulting event.
 */
#include "cl/CLEnqueueUnmapMemObject.h"

#include "TraceSections.h"
#include "cl/CLProfileJob.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLEnqueueUnmapMemObject::Record(cl_command_queue queue, cl_mem memobj, void* mappedPtr,
                                     cl_uint numEvents, const cl_event* waitList, cl_event event) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  m_clMem = memobj;
  m_ptr = mappedPtr;
  CLRecordList(m_kEventWaitList, waitList, numEvents);
  m_event = event;
  return QV_STATUS_OK;
}

int CCLEnqueueUnmapMemObject::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
  cl_mem memory = run.Handle(m_clMem, "clMem");
  if (run.Failed()) return run.Status();

  auto wait = run.LiveList(m_kEventWaitList);
  if (run.Failed()) return run.Status();
  // Stays null when the call below is skipped, so Publish then receives a null event and not an
  // indeterminate value.
  cl_event event = nullptr;
  if (!run.External(m_clMem, "clEnqueueUnmapMemObject")) {
    // Translated only inside this branch, so an external object does not need a pointer that
    // resolves.
    void* ptr = run.Pointer(m_ptr);
    if (run.Failed()) return run.Status();
    QV_LOG(QV_LEVEL_INFO, nullptr, "CCLEnqueueUnmapMemObject: ptr(%p, %p)", m_ptr, ptr);
    // Read once, because the event requested from the call and the profiling job that uses it must
    // agree.
    bool profile = CLProfiling();
    cl_int err = QV::clEnqueueUnmapMemObject(queue, memory, ptr, wait.Count(), wait.Data(),
                                             CLEventPlace(m_event, event, profile));
    if (!run.Check(err, "clEnqueueUnmapMemObject")) return run.Status();
    if (profile) run.Profile(new CCLProfileJob("clEnqueueUnmapMemObject", event), m_event, event);
  }
  run.Publish(m_event, event);
  // Keyed by the recorded pointer, not the translated one. External objects are counted down too,
  // but each early return above skips this and leaves the count as it was.
  QVBufMap_DecrementReferences(context, m_ptr);
  return QV_STATUS_OK;
}

void CCLEnqueueUnmapMemObject::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue      ", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_clMem         ", "%p", static_cast<void*>(m_clMem));
  log.Log("m_ptr           ", "%p", m_ptr);
  log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
  log.Log("m_event         ", "%p", static_cast<void*>(m_event));
}

}  // namespace QV
