// Records and replays clEnqueueMapBuffer; the live mapping is entered into
// the buffer map under the pointer the recording got back.
#ifndef VORN_CL_CLENQUEUEMAPBUFFER_H
#define VORN_CL_CLENQUEUEMAPBUFFER_H

#include "cl/CLCommand.h"

namespace QV {

class CCLEnqueueMapBuffer : public CCLCommandT<CCLEnqueueMapBuffer> {
 public:
  CCLEnqueueMapBuffer() = default;
  CCLEnqueueMapBuffer(const CCLEnqueueMapBuffer& other) : CCLCommandT(other) {}

  int Record(cl_command_queue queue, cl_mem buffer, cl_bool blockingMap, cl_map_flags mapFlags,
             size_t offset, size_t cb, cl_uint numEvents, const cl_event* waitList, cl_event event,
             void* mapped);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: queue, buffer, blocking flag, map flags, offset, cb, wait list,
  // event, mapped pointer.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Handle(self.m_clMem);
    a.Value(self.m_bBlockingRead);
    a.Value(self.m_map_flags);
    a.Value(self.m_offset);
    a.Value(self.m_cb);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
    a.Handle(self.m_ptr);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_cmdQueue = nullptr;
  cl_mem m_clMem = nullptr;
  cl_bool m_bBlockingRead = CL_FALSE;
  uint64_t m_map_flags = 0;
  uint64_t m_offset = 0;
  uint64_t m_cb = 0;
  std::vector<cl_event> m_kEventWaitList;
  cl_event m_event = nullptr;
  void* m_ptr = nullptr;
};

}  // namespace QV

#endif
