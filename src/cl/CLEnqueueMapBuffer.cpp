#include "cl/CLEnqueueMapBuffer.h"

#include "TraceSections.h"
#include "cl/CLProfileJob.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLEnqueueMapBuffer::Record(cl_command_queue queue, cl_mem buffer, cl_bool blockingMap,
                                cl_map_flags mapFlags, size_t offset, size_t cb,
                                cl_uint numEvents, const cl_event* waitList, cl_event event,
                                void* mapped) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  m_clMem = buffer;
  m_bBlockingRead = blockingMap;
  m_map_flags = mapFlags;
  m_offset = offset;
  m_cb = cb;
  CLRecordList(m_kEventWaitList, waitList, numEvents);
  m_event = event;
  m_ptr = mapped;
  return QV_STATUS_OK;
}

int CCLEnqueueMapBuffer::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
  int type = 0;
  cl_mem buffer = run.Handle(m_clMem, "clMem", &type);
  if (run.Failed()) return run.Status();
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLEnqueueMapBuffer: clmem(%p, %p), tag(%d)",
         static_cast<void*>(m_clMem), static_cast<void*>(buffer), type);

  auto wait = run.LiveList(m_kEventWaitList);
  if (run.Failed()) return run.Status();
  cl_event event = nullptr;
  void* mapped = nullptr;
  if (!run.External(m_clMem, "clEnqueueMapBuffer")) {
    bool profile = CLProfiling();
    cl_int err = CL_SUCCESS;
    // The error code decides, not the returned pointer.
    mapped = QV::clEnqueueMapBuffer(queue, buffer, m_bBlockingRead, m_map_flags, m_offset, m_cb,
                                    wait.Count(), wait.Data(), CLEventPlace(m_event, event, profile),
                                    &err);
    if (!run.Check(err, "clEnqueueMapBuffer")) return run.Status();
    if (profile) run.Profile(new CCLProfileJob("clEnqueueMapBuffer", event), m_event, event);
  }
  run.Publish(m_event, event);
  QVBufMap_Set(context, m_ptr, mapped, m_cb);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLEnqueueMapBuffer: ptr(%p, %p), size(%u)", m_ptr, mapped,
         static_cast<unsigned>(m_cb));
  return QV_STATUS_OK;
}

void CCLEnqueueMapBuffer::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue      ", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_clMem         ", "%p", static_cast<void*>(m_clMem));
  log.Log("m_bBlockingRead ", "%s", m_bBlockingRead ? "true" : "false");
  log.Log("m_map_flags     ", "0x%x", static_cast<unsigned>(m_map_flags));
  log.Log("m_offset        ", "%d", static_cast<int>(static_cast<uint32_t>(m_offset)));
  log.Log("m_cb            ", "%d", static_cast<int>(static_cast<uint32_t>(m_cb)));
  log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
  log.Log("m_event         ", "%p", static_cast<void*>(m_event));
  log.Log("m_ptr           ", "%p", m_ptr);
}

}  // namespace QV
