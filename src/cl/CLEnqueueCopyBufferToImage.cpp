#include "cl/CLEnqueueCopyBufferToImage.h"

#include <algorithm>

#include "cl/OpenCL.h"

namespace QV {

int CCLEnqueueCopyBufferToImage::Record(cl_command_queue queue, cl_mem srcBuffer, cl_mem dstImage,
                                        size_t srcOffset, const size_t* dstOrigin,
                                        const size_t* region, cl_uint numEvents,
                                        const cl_event* waitList, cl_event event) {
  QV_TRACE("Record", "Record");
  m_command_queue = queue;
  m_src_buffer = srcBuffer;
  m_dst_image = dstImage;
  m_src_offset = srcOffset;
  // The call requires both arrays; a null one is kept as zeros.
  if (dstOrigin) std::copy(dstOrigin, dstOrigin + 3, m_dst_origin);
  if (region) std::copy(region, region + 3, m_region);
  CLRecordList(m_kEventWaitList, waitList, numEvents);
  m_event = event;
  return QV_STATUS_OK;
}

int CCLEnqueueCopyBufferToImage::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_command_queue queue = run.Handle(m_command_queue, "command_queue");
  cl_mem buffer = run.Handle(m_src_buffer, "src_buffer");
  cl_mem image = run.Handle(m_dst_image, "dst_image");
  if (run.Failed()) return run.Status();

  auto wait = run.LiveList(m_kEventWaitList);
  if (run.Failed()) return run.Status();
  cl_event event;
  cl_event* place = CLEventPlace(m_event, event);
  const char* call = "clEnqueueCopyBufferToImage";
  // Short-circuit: one warning when either side is external.
  if (!run.External(m_src_buffer, call) && !run.External(m_dst_image, call)) {
    cl_int err = QV::clEnqueueCopyBufferToImage(queue, buffer, image, m_src_offset, m_dst_origin,
                                                m_region, wait.Count(), wait.Data(), place);
    if (!run.Check(err, call)) return run.Status();
  }
  run.Publish(m_event, event);
  return QV_STATUS_OK;
}

void CCLEnqueueCopyBufferToImage::LogFields(CJsonLog& log) const {
  auto low = [](size_t v) { return static_cast<int>(static_cast<uint32_t>(v)); };
  log.Log("m_command_queue ", "%p", static_cast<void*>(m_command_queue));
  log.Log("m_src_buffer    ", "%p", static_cast<void*>(m_src_buffer));
  log.Log("m_dst_image     ", "%p", static_cast<void*>(m_dst_image));
  log.Log("m_src_offset    ", "%d", low(m_src_offset));
  log.Log("m_dst_origin    ", "%d,%d,%d", low(m_dst_origin[0]), low(m_dst_origin[1]),
          low(m_dst_origin[2]));
  log.Log("m_region        ", "%d,%d,%d", low(m_region[0]), low(m_region[1]), low(m_region[2]));
  log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
  log.Log("m_event         ", "%p", static_cast<void*>(m_event));
}

}  // namespace QV
