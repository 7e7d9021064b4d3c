#include "cl/CLCreateImage.h"

#include "cl/CLCreateBuffer.h"
#include "cl/OpenCL.h"

namespace QV {

const CRTTI CCLCreateImage::ms_kRTTI("CCLCreateImage", &CCLCommand::ms_kRTTI);

int CCLCreateImage::Record(cl_context context, cl_mem_flags flags, const cl_image_format* image_format,
                           const cl_image_desc* image_desc, void* host_ptr, cl_mem result) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_flags = flags;
  m_image_format = image_format ? *image_format : cl_image_format{};
  m_image_desc = image_desc ? *image_desc : cl_image_desc{};
  m_host_ptr = host_ptr;
  m_clMem = result;
  CLRecordMemObject(result);
  return CL_STATUS_OK;
}

int CCLCreateImage::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  void* host = QVBufMap_Get(context, m_host_ptr);
  if (!host) QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateImage: host_ptr(%p, nullptr) is null", m_host_ptr);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateImage: host_ptr(%p, %p)", m_host_ptr, host);

  cl_image_desc desc = m_image_desc;
  desc.buffer = QVResMap_Get(context, m_image_desc.buffer);
  cl_int err = CL_SUCCESS;
  cl_mem mem = QV::clCreateImage(liveContext, m_flags, &m_image_format, &desc, host, &err);
  if (!run.Check(err, "clCreateImage")) return run.Status();
  run.Publish(m_clMem, mem);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateImage: clmem(%p, %p)", static_cast<void*>(m_clMem),
         static_cast<void*>(mem));
  return CL_STATUS_OK;
}

void CCLCreateImage::LogFields(CJsonLog& log) const {
  auto low = [](size_t value) { return static_cast<int>(static_cast<uint32_t>(value)); };
  const cl_image_desc& d = m_image_desc;
  log.Log("m_context                             ", "%p", static_cast<void*>(m_context));
  log.Log("m_flags                               ", "0x%jx", static_cast<uintmax_t>(m_flags));
  log.Log("m_image_format.image_channel_order    ", "%d", static_cast<int>(m_image_format.image_channel_order));
  log.Log("m_image_format.image_channel_data_type", "%d",
          static_cast<int>(m_image_format.image_channel_data_type));
  log.Log("m_image_desc.image_type               ", "%d", static_cast<int>(d.image_type));
  log.Log("m_image_desc.image_width              ", "%d", low(d.image_width));
  log.Log("m_image_desc.image_height             ", "%d", low(d.image_height));
  log.Log("m_image_desc.image_depth              ", "%d", low(d.image_depth));
  log.Log("m_image_desc.image_array_size         ", "%d", low(d.image_array_size));
  log.Log("m_image_desc.image_row_pitch          ", "%d", low(d.image_row_pitch));
  log.Log("m_image_desc.image_slice_pitch        ", "%d", low(d.image_slice_pitch));
  log.Log("m_image_desc.num_mip_levels           ", "%d", static_cast<int>(d.num_mip_levels));
  log.Log("m_image_desc.num_samples              ", "%d", static_cast<int>(d.num_samples));
  log.Log("m_image_desc.buffer                   ", "%p", static_cast<void*>(d.buffer));
  log.Log("m_host_ptr                            ", "%p", m_host_ptr);
  log.Log("m_clMem                               ", "%p", static_cast<void*>(m_clMem));
}

}  // namespace QV
