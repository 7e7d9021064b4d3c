// Records and replays clEnqueueWriteBuffer from translated host memory.
#ifndef VORN_CL_CLENQUEUEWRITEBUFFER_H
#define VORN_CL_CLENQUEUEWRITEBUFFER_H

#include "cl/CLEnqueueReadWriteBuffer.h"
#include "cl/OpenCL.h"

namespace QV {

// Supplies the write-specific parts for the shared read and write template, which does the
// recording and replay.
class CCLEnqueueWriteBuffer : public CCLEnqueueReadWriteBufferT<CCLEnqueueWriteBuffer> {
 public:
  CCLEnqueueWriteBuffer() = default;
  CCLEnqueueWriteBuffer(const CCLEnqueueWriteBuffer& other) : CCLEnqueueReadWriteBufferT(other) {}

  static constexpr auto Call = &QV::clEnqueueWriteBuffer;

  static const CRTTI ms_kRTTI;
  static constexpr const char* kCall = "clEnqueueWriteBuffer";
  static constexpr const char* kBlockingKey = "m_bBlockingWrite";
  // The buffer handle is resolved before the host pointer is translated, the reverse of the read
  // command.
  static constexpr bool kPointerFirst = false;

 private:
  // Lets the template use the private kBlocking, through which it sets, replays, stores and logs
  // the flag below.
  friend class CCLEnqueueReadWriteBufferT<CCLEnqueueWriteBuffer>;
  cl_bool m_bBlockingWrite = CL_FALSE;
  static constexpr cl_bool CCLEnqueueWriteBuffer::*kBlocking =
      &CCLEnqueueWriteBuffer::m_bBlockingWrite;
};

}  // namespace QV

#endif
