// Launches the strided copy kernel that a prepare command published: sets
// its six arguments, enqueues a three-dimensional range and, when blocking,
// waits for the queue.
#ifndef VORN_CL_CLENQUEUEMEMORYCOPY_H
#define VORN_CL_CLENQUEUEMEMORYCOPY_H

#include <array>

#include "cl/CLCommand.h"

namespace QV {

class CCLEnqueueMemoryCopy : public CCLCommandT<CCLEnqueueMemoryCopy> {
 public:
  using Vector4 = std::array<uint32_t, 4>;

  CCLEnqueueMemoryCopy() = default;
  CCLEnqueueMemoryCopy(const CCLEnqueueMemoryCopy& other) : CCLCommandT(other) {}

  // Four values from each array; a null array records zeros.
  int Record(cl_command_queue queue, cl_kernel kernel, cl_uint blocking, cl_mem dst, cl_mem src,
             cl_uint copyLength, cl_uint* dstStride, cl_uint* srcStride, cl_uint* dimension);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: queue, kernel, blocking, destination, source, copy length,
  // destination strides, source strides, dimensions.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Handle(self.m_kernel);
    a.Value(self.m_bBlocking);
    a.Handle(self.m_dstMem);
    a.Handle(self.m_srcMem);
    a.Value(self.m_copyLength);
    a.Value(self.m_dstStride);
    a.Value(self.m_srcStride);
    a.Value(self.m_dimension);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_cmdQueue = nullptr;
  cl_kernel m_kernel = nullptr;
  uint32_t m_bBlocking = 0;
  cl_mem m_dstMem = nullptr;
  cl_mem m_srcMem = nullptr;
  uint32_t m_copyLength = 0;
  Vector4 m_dstStride{};
  Vector4 m_srcStride{};
  Vector4 m_dimension{};
};

static_assert(sizeof(CCLEnqueueMemoryCopy::Vector4) == 16, "saved as four uint32 values");

}  // namespace QV

#endif
