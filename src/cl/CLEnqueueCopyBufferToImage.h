// Records and replays clEnqueueCopyBufferToImage.
#ifndef VORN_CL_CLENQUEUECOPYBUFFERTOIMAGE_H
#define VORN_CL_CLENQUEUECOPYBUFFERTOIMAGE_H

#include "cl/CLCommand.h"

namespace QV {

class CCLEnqueueCopyBufferToImage : public CCLCommandT<CCLEnqueueCopyBufferToImage> {
 public:
  CCLEnqueueCopyBufferToImage() = default;
  CCLEnqueueCopyBufferToImage(const CCLEnqueueCopyBufferToImage& other) : CCLCommandT(other) {}

  int Record(cl_command_queue queue, cl_mem srcBuffer, cl_mem dstImage, size_t srcOffset,
             const size_t* dstOrigin, const size_t* region, cl_uint numEvents,
             const cl_event* waitList, cl_event event);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: queue, source buffer, destination image, source offset, origin,
  // region, wait list, event.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_command_queue);
    a.Handle(self.m_src_buffer);
    a.Handle(self.m_dst_image);
    a.Value(self.m_src_offset);
    a.Value(self.m_dst_origin);
    a.Value(self.m_region);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_command_queue = nullptr;
  cl_mem m_src_buffer = nullptr;
  cl_mem m_dst_image = nullptr;
  uint64_t m_src_offset = 0;
  size_t m_dst_origin[3] = {0, 0, 0};
  size_t m_region[3] = {0, 0, 0};
  std::vector<cl_event> m_kEventWaitList;
  cl_event m_event = nullptr;
};

}  // namespace QV

#endif
