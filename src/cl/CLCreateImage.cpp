#include "cl/CLCreateImage.h"

#include "cl/CLCreateBuffer.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// Bytes of one channel of an unpacked type, or of the whole element of a
// packed one (`packed` set); 0 for an unknown type.
size_t ChannelBytes(cl_channel_type type, bool& packed) {
  packed = false;
  switch (type) {
    case CL_SNORM_INT8: case CL_UNORM_INT8: case CL_SIGNED_INT8: case CL_UNSIGNED_INT8:
      return 1;
    case CL_SNORM_INT16: case CL_UNORM_INT16: case CL_SIGNED_INT16: case CL_UNSIGNED_INT16:
    case CL_HALF_FLOAT:
      return 2;
    case CL_SIGNED_INT32: case CL_UNSIGNED_INT32: case CL_FLOAT: case CL_UNORM_INT24:
      return 4;
    case CL_UNORM_SHORT_565: case CL_UNORM_SHORT_555:
      packed = true;
      return 2;
    case CL_UNORM_INT_101010: case 0x10E0:  // CL_UNORM_INT_101010_2
      packed = true;
      return 4;
    default:
      return 0;
  }
}

// Channels of an order, padding channels included; 0 for an unknown order.
size_t Channels(cl_channel_order order) {
  switch (order) {
    case CL_R: case CL_A: case CL_INTENSITY: case CL_LUMINANCE: case CL_DEPTH:
      return 1;
    case CL_RG: case CL_RA: case CL_Rx:
      return 2;
    case CL_RGB: case CL_RGx: case CL_sRGB:
      return 3;
    case CL_RGBA: case CL_BGRA: case CL_ARGB: case CL_ABGR: case CL_RGBx: case CL_sRGBA: case CL_sBGRA:
    case CL_sRGBx:
      return 4;
    default:
      return 0;
  }
}

size_t ElementBytes(const cl_image_format& format) {
  if (format.image_channel_order == CL_DEPTH_STENCIL) {
    if (format.image_channel_data_type == CL_UNORM_INT24) return 4;
    return format.image_channel_data_type == CL_FLOAT ? 8 : 0;
  }
  bool packed = false;
  const size_t bytes = ChannelBytes(format.image_channel_data_type, packed);
  return packed ? bytes : bytes * Channels(format.image_channel_order);
}

// `given`, or `least` when it is 0 or smaller.
size_t Pitch(size_t given, size_t least) { return given > least ? given : least; }

}  // namespace

bool CCLCreateImage::HostExtent(const cl_image_format& format, const cl_image_desc& desc, size_t& bytes) {
  bytes = 0;
  const size_t element = ElementBytes(format);
  size_t row = 0, slice = 0;
  if (element == 0 || __builtin_mul_overflow(desc.image_width, element, &row)) return false;
  row = Pitch(desc.image_row_pitch, row);
  switch (desc.image_type) {
    case CL_MEM_OBJECT_IMAGE1D:
    case CL_MEM_OBJECT_IMAGE1D_BUFFER:
      bytes = row;
      return true;
    case CL_MEM_OBJECT_IMAGE2D:
      return !__builtin_mul_overflow(row, desc.image_height, &bytes);
    case CL_MEM_OBJECT_IMAGE1D_ARRAY:
      slice = Pitch(desc.image_slice_pitch, row);
      return !__builtin_mul_overflow(slice, desc.image_array_size, &bytes);
    case CL_MEM_OBJECT_IMAGE2D_ARRAY:
    case CL_MEM_OBJECT_IMAGE3D:
      if (__builtin_mul_overflow(row, desc.image_height, &slice)) return false;
      slice = Pitch(desc.image_slice_pitch, slice);
      return !__builtin_mul_overflow(
          slice, desc.image_type == CL_MEM_OBJECT_IMAGE3D ? desc.image_depth : desc.image_array_size, &bytes);
    default:
      return false;
  }
}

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
  return QV_STATUS_OK;
}

int CCLCreateImage::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  // OpenCL requires both to be 0, and drivers need not survive other values.
  if (m_image_desc.num_mip_levels != 0)
    run.Fail(QV_STATUS_UNTRANSLATED_PTR, "num_mip_levels(%u) is not 0", m_image_desc.num_mip_levels);
  if (m_image_desc.num_samples != 0)
    run.Fail(QV_STATUS_UNTRANSLATED_PTR, "num_samples(%u) is not 0", m_image_desc.num_samples);
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  void* host = QVBufMap_Get(context, m_host_ptr);
  if (!host) QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateImage: host_ptr(%p, nullptr) is null", m_host_ptr);
  if (host) {
    // The driver reads or writes the whole image there: all of it must lie
    // in the bound range.
    size_t extent = 0;
    if (!HostExtent(m_image_format, m_image_desc, extent))
      run.Fail(QV_STATUS_UNTRANSLATED_PTR, "host_ptr(%p) image extent is unknown or overflows", m_host_ptr);
    host = run.Pointer(m_host_ptr, extent, "host_ptr");
    if (run.Failed()) return run.Status();
  }
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateImage: host_ptr(%p, %p)", m_host_ptr, host);

  cl_image_desc desc = m_image_desc;
  desc.buffer = CLResMapGet(context, m_image_desc.buffer);
  cl_int err = CL_SUCCESS;
  cl_mem mem = QV::clCreateImage(liveContext, m_flags, &m_image_format, &desc, host, &err);
  if (!run.Check(err, "clCreateImage")) return run.Status();
  run.Publish(m_clMem, mem);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateImage: clmem(%p, %p)", static_cast<void*>(m_clMem),
         static_cast<void*>(mem));
  return QV_STATUS_OK;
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
