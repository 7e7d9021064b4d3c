// Records and replays clEnqueueReadBuffer into translated host memory.
#ifndef VORN_CL_CLENQUEUEREADBUFFER_H
#define VORN_CL_CLENQUEUEREADBUFFER_H

#include "cl/CLEnqueueReadWriteBuffer.h"

namespace QV {

class CCLEnqueueReadBuffer : public CCLEnqueueReadWriteBufferT<CCLEnqueueReadBuffer> {
 public:
  CCLEnqueueReadBuffer() = default;
  CCLEnqueueReadBuffer(const CCLEnqueueReadBuffer& other) : CCLEnqueueReadWriteBufferT(other) {}

  static cl_int Call(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset,
                     size_t cb, void* ptr, cl_uint count, const cl_event* list, cl_event* event);

  static const CRTTI ms_kRTTI;
  static constexpr const char* kCall = "clEnqueueReadBuffer";
  static constexpr const char* kBlockingKey = "m_bBlockingRead ";
  static constexpr bool kPointerFirst = true;

 private:
  friend class CCLEnqueueReadWriteBufferT<CCLEnqueueReadBuffer>;
  cl_bool m_bBlockingRead = CL_FALSE;
  static constexpr cl_bool CCLEnqueueReadBuffer::*kBlocking =
      &CCLEnqueueReadBuffer::m_bBlockingRead;
};

}  // namespace QV

#endif
