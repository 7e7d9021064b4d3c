#include "cl/CLSetKernelArg.h"

#include <algorithm>
#include <cstring>

#include "CBoundary.h"
#include "ContextGlobal.h"
#include "TraceSections.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// The recorded memory object whose handle is `value`, or null.
cl_mem KnownMemObject(cl_mem value) {
  return CContextGlobal::GetInstance().FindMemObject(value);
}

// The largest argument value a device of the kernel's context takes; a
// fixed bound when that cannot be read.
uint64_t MaxParameterSize(cl_kernel kernel) {
  const uint64_t kFallback = 64 * 1024;
  cl_context context = nullptr;
  size_t bytes = 0;
  if (QV::clGetKernelInfo(kernel, CL_KERNEL_CONTEXT, sizeof(context), &context, nullptr) != CL_SUCCESS ||
      QV::clGetContextInfo(context, CL_CONTEXT_DEVICES, 0, nullptr, &bytes) != CL_SUCCESS)
    return kFallback;
  cl_device_id devices[16] = {};
  bytes = std::min(bytes, sizeof(devices));
  if (bytes < sizeof(cl_device_id) ||
      QV::clGetContextInfo(context, CL_CONTEXT_DEVICES, bytes, devices, nullptr) != CL_SUCCESS)
    return kFallback;
  uint64_t largest = 0;
  for (size_t i = 0; i < bytes / sizeof(cl_device_id); ++i) {
    size_t size = 0;
    if (QV::clGetDeviceInfo(devices[i], CL_DEVICE_MAX_PARAMETER_SIZE, sizeof(size), &size, nullptr) == CL_SUCCESS)
      largest = std::max<uint64_t>(largest, size);
  }
  return largest ? largest : kFallback;
}

}  // namespace

int CCLSetKernelArg::Record(cl_kernel kernel, cl_uint arg_index, size_t arg_size,
                            const void* arg_value) {
  QV_TRACE("Record", "Record");
  m_kernel = kernel;
  m_index = arg_index;
  m_size = arg_size;
  m_kBuffer.clear();
  m_clMem = nullptr;
  CContextGlobal& global = CContextGlobal::GetInstance();
  if (arg_value && arg_size >= sizeof(cl_mem)) {
    cl_mem value = nullptr;
    std::memcpy(&value, arg_value, sizeof(value));
    m_clMem = KnownMemObject(value);
  }
  if (m_clMem && CConfig::GetInstance().m_bDebugBitTrue.load()) {
    global.RecordKernelMemObject(kernel, static_cast<int>(arg_index), m_clMem);
    return QV_STATUS_OK;
  }
  // The argument no longer holds a remembered memory object.
  global.EraseKernelMemObject(kernel, static_cast<int>(arg_index));
  if (!m_clMem && arg_value) CLRecordList(m_kBuffer, static_cast<const uint8_t*>(arg_value), arg_size);
  return QV_STATUS_OK;
}

void CCLSetKernelArg::Load(CStream& stream, CMemberLink* link) {
  CCLCommandT::Load(stream, link);
  if (!stream.HasError() && !m_kBuffer.empty() && m_kBuffer.size() != m_size)
    stream.Fail("kernel argument bytes differ from its size");
}

int CCLSetKernelArg::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_kernel kernel = run.Handle(m_kernel, "kernel");
  // A memory object without a live counterpart would reach the kernel as a
  // NULL buffer.
  m_replayClMem = m_clMem ? run.Handle(m_clMem, "clMem") : nullptr;
  if (run.Failed()) return run.Status();

  const void* value = m_clMem ? static_cast<const void*>(&m_replayClMem) : ByteCopy();
  auto fail = [&](cl_int err) {
    run.Check(err, "clSetKernelArg");
    QV_LOG(QV_LEVEL_DEBUG, nullptr,
           "CCLSetKernelArg: kernel(%p, %p), index(%d), size(%d), m_clMem(%p), m_kBuffer(%p), ptr(%p)",
           static_cast<void*>(m_kernel), static_cast<void*>(kernel), static_cast<int>(m_index),
           static_cast<int>(m_size), static_cast<void*>(m_clMem), ByteCopy(), value);
    return run.Status();
  };
  // The size comes from the file: a value no device takes is refused before
  // anything is allocated for it.
  if (value && m_size > kLeastParameterSize && m_size > MaxParameterSize(kernel)) return fail(CL_INVALID_ARG_SIZE);

  std::vector<uint8_t> padded;
  // A value wider than a handle: the live handle, then zeros, so the driver
  // reads no further than the value it is given.
  if (m_clMem && m_size > sizeof(cl_mem)) {
    const bool allocated = Guarded("CCLSetKernelArg::Run", false, false, [&] {
      padded.assign(static_cast<size_t>(m_size), 0);
      return true;
    });
    if (!allocated) return fail(CL_OUT_OF_HOST_MEMORY);
    std::memcpy(padded.data(), &m_replayClMem, sizeof(m_replayClMem));
    value = padded.data();
  }

  cl_int err = QV::clSetKernelArg(kernel, m_index, static_cast<size_t>(m_size), value);
  if (err != CL_SUCCESS) return fail(err);
  return QV_STATUS_OK;
}

void CCLSetKernelArg::LogFields(CJsonLog& log) const {
  log.Log("m_kernel ", "%p", static_cast<void*>(m_kernel));
  log.Log("m_index  ", "%d", static_cast<int>(m_index));
  log.Log("m_size   ", "%d", static_cast<int>(m_size));
  log.Log("m_kBuffer", "%p", ByteCopy());
  log.Log("m_clMem  ", "%p", static_cast<void*>(m_clMem));
}

}  // namespace QV
