// Records and replays clEnqueueMarkerWithWaitList; the produced event, when
// one was recorded, is published under the recorded one.
#ifndef VORN_CL_CLENQUEUEMARKERWITHWAITLIST_H
#define VORN_CL_CLENQUEUEMARKERWITHWAITLIST_H

#include <vector>

#include "cl/CLCommand.h"

namespace QV {

class CCLEnqueueMarkerWithWaitList : public CCLCommandT<CCLEnqueueMarkerWithWaitList> {
 public:
  CCLEnqueueMarkerWithWaitList() = default;
  CCLEnqueueMarkerWithWaitList(const CCLEnqueueMarkerWithWaitList& other) : CCLCommandT(other) {}

  int Record(cl_command_queue queue, cl_uint num_events_in_wait_list,
             const cl_event* event_wait_list, cl_event event);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  const std::vector<cl_event>& GetEventWaitList() const { return m_kEventWaitList; }
  cl_event GetEvent() const { return m_event; }

  // Payload: queue, wait list, event.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_cmdQueue = nullptr;
  std::vector<cl_event> m_kEventWaitList;
  cl_event m_event = nullptr;
};

}  // namespace QV

#endif
