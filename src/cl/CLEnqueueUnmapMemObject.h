// Records and replays clEnqueueUnmapMemObject; counts the mapped range of
// the buffer map down again.
#ifndef VORN_CL_CLENQUEUEUNMAPMEMOBJECT_H
#define VORN_CL_CLENQUEUEUNMAPMEMOBJECT_H

#include "cl/CLCommand.h"

namespace QV {

class CCLEnqueueUnmapMemObject : public CCLCommandT<CCLEnqueueUnmapMemObject> {
 public:
  CCLEnqueueUnmapMemObject() = default;
  CCLEnqueueUnmapMemObject(const CCLEnqueueUnmapMemObject& other) : CCLCommandT(other) {}

  int Record(cl_command_queue queue, cl_mem memobj, void* mappedPtr, cl_uint numEvents,
             const cl_event* waitList, cl_event event);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: queue, memory object, mapped pointer, wait list, event.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Handle(self.m_clMem);
    a.Handle(self.m_ptr);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_cmdQueue = nullptr;
  cl_mem m_clMem = nullptr;
  void* m_ptr = nullptr;
  std::vector<cl_event> m_kEventWaitList;
  cl_event m_event = nullptr;
};

}  // namespace QV

#endif
