#include "cl/CLEnqueueMemoryCopy.h"

#include <string>

#include "LogFile.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

void CopyVector4(CCLEnqueueMemoryCopy::Vector4& out, const cl_uint* values) {
  for (size_t i = 0; i < out.size(); ++i) out[i] = values ? values[i] : 0;
}

std::vector<std::string> FormatVector4(const CCLEnqueueMemoryCopy::Vector4& values) {
  std::vector<std::string> out;
  for (uint32_t v : values) out.push_back(Format("%zu", static_cast<size_t>(v)));
  return out;
}

}  // namespace

int CCLEnqueueMemoryCopy::Record(cl_command_queue queue, cl_kernel kernel, cl_uint blocking,
                                 cl_mem dst, cl_mem src, cl_uint copyLength, cl_uint* dstStride,
                                 cl_uint* srcStride, cl_uint* dimension) {
  QV_TRACE("Record", "Record");
  m_cmdQueue = queue;
  m_kernel = kernel;
  m_bBlocking = blocking;
  m_dstMem = dst;
  m_srcMem = src;
  m_copyLength = copyLength;
  CopyVector4(m_dstStride, dstStride);
  CopyVector4(m_srcStride, srcStride);
  CopyVector4(m_dimension, dimension);
  return QV_STATUS_OK;
}

int CCLEnqueueMemoryCopy::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
  cl_kernel kernel = run.Handle(m_kernel, "kernel");
  if (run.Failed()) return run.Status();
  cl_mem dst = CLResMapGet(context, m_dstMem);
  cl_mem src = CLResMapGet(context, m_srcMem);

  using Z = size_t;
  QV_LOG(QV_LEVEL_INFO, nullptr,
         "CCLEnqueueMemoryCopy     \n             \t cmdQueue    (%p, %p)             \n"
         "             \t kernel      (%p)                 \n"
         "             \t dstMem      (%p, %p)             \n"
         "             \t srcMem      (%p, %p)             \n"
         "             \t copyLength  (%zu)                \n"
         "             \t dstStride   (%zu, %zu, %zu, %zu) \n"
         "             \t srcStride   (%zu, %zu, %zu, %zu) \n"
         "             \t dimension   (%zu, %zu, %zu, %zu) \n",
         static_cast<void*>(m_cmdQueue), static_cast<void*>(queue), static_cast<void*>(m_kernel),
         static_cast<void*>(m_dstMem), static_cast<void*>(dst), static_cast<void*>(m_srcMem),
         static_cast<void*>(src), Z(m_copyLength), Z(m_dstStride[0]), Z(m_dstStride[1]),
         Z(m_dstStride[2]), Z(m_dstStride[3]), Z(m_srcStride[0]), Z(m_srcStride[1]),
         Z(m_srcStride[2]), Z(m_srcStride[3]), Z(m_dimension[0]), Z(m_dimension[1]),
         Z(m_dimension[2]), Z(m_dimension[3]));
  if (!dst || !src) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "CCLEnqueueMemoryCopy: dstMem(%p) or srcMem(%p) is null",
           static_cast<void*>(dst), static_cast<void*>(src));
    return QV_STATUS_OK;
  }

  struct CArgument {
    size_t size;
    const void* value;
  };
  const CArgument arguments[] = {
      {sizeof(dst), &dst},
      {sizeof(src), &src},
      {sizeof(m_copyLength), &m_copyLength},
      {sizeof(m_dstStride), m_dstStride.data()},
      {sizeof(m_srcStride), m_srcStride.data()},
      {sizeof(m_dimension), m_dimension.data()},
  };
  for (cl_uint index = 0; index < 6; ++index) {
    cl_int err = QV::clSetKernelArg(kernel, index, arguments[index].size, arguments[index].value);
    if (err == CL_SUCCESS) continue;
    std::string call;
    switch (index) {
      case 0: call = Format("clSetKernelArg (idx 0, dstMem %p)", static_cast<void*>(dst)); break;
      case 1: call = Format("clSetKernelArg (idx 1, srcMem %p)", static_cast<void*>(src)); break;
      case 2: call = Format("clSetKernelArg (idx 2, m_copyLength %d)", m_copyLength); break;
      case 3: call = "clSetKernelArg (idx 3, m_dstStride)"; break;
      case 4: call = "clSetKernelArg (idx 4, m_srcStride)"; break;
      default: call = "clSetKernelArg (idx 5, m_dimension)"; break;
    }
    run.Check(err, call.c_str());
    return run.Status();
  }

  const size_t global[3] = {m_dimension[0], m_dimension[1], m_dimension[2]};
  cl_int err = QV::clEnqueueNDRangeKernel(queue, kernel, 3, nullptr, global, nullptr, 0, nullptr,
                                          nullptr);
  if (!run.Check(err, "clEnqueueNDRangeKernel")) return run.Status();
  if (m_bBlocking && !run.Check(QV::clFinish(queue), "clFinish")) return run.Status();
  return QV_STATUS_OK;
}

void CCLEnqueueMemoryCopy::LogFields(CJsonLog& log) const {
  log.Log("m_cmdQueue  ", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_kernel    ", "%p", static_cast<void*>(m_kernel));
  log.Log("m_bBlocking ", "%s", m_bBlocking ? "true" : "false");
  log.Log("m_dstMem    ", "%p", static_cast<void*>(m_dstMem));
  log.Log("m_srcMem    ", "%p", static_cast<void*>(m_srcMem));
  log.Log("m_copyLength", "%lu", static_cast<unsigned long>(m_copyLength));
  log.Log("m_dstStride ", FormatVector4(m_dstStride));
  log.Log("m_srcStride ", FormatVector4(m_srcStride));
  log.Log("m_dimension ", FormatVector4(m_dimension));
}

}  // namespace QV
