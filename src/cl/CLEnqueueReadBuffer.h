// Records and replays clEnqueueReadBuffer into translated host memory.
#ifndef VORN_CL_CLENQUEUEREADBUFFER_H
#define VORN_CL_CLENQUEUEREADBUFFER_H

#include "cl/CLEnqueueReadWriteBuffer.h"
#include "cl/OpenCL.h"

namespace QV {

// Supplies the read-specific parts; recording, replay, payload and logging come from the base
// template, which reaches back through D.
class CCLEnqueueReadBuffer : public CCLEnqueueReadWriteBufferT<CCLEnqueueReadBuffer> {
 public:
  CCLEnqueueReadBuffer() = default;
  CCLEnqueueReadBuffer(const CCLEnqueueReadBuffer& other) : CCLEnqueueReadWriteBufferT(other) {}

  static constexpr auto Call = &QV::clEnqueueReadBuffer;

  static const CRTTI ms_kRTTI;
  static constexpr const char* kCall = "clEnqueueReadBuffer";
  // The trailing space pads the key to 16 characters, the width of the template's other log keys.
  static constexpr const char* kBlockingKey = "m_bBlockingRead ";
  static constexpr bool kPointerFirst = true;

 private:
  // kBlocking and the flag it points to are private, yet the template's Record, Run, Fields and
  // LogFields all go through them.
  friend class CCLEnqueueReadWriteBufferT<CCLEnqueueReadBuffer>;
  cl_bool m_bBlockingRead = CL_FALSE;
  static constexpr cl_bool CCLEnqueueReadBuffer::*kBlocking =
      &CCLEnqueueReadBuffer::m_bBlockingRead;
};

}  // namespace QV

#endif
