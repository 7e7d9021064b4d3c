// Records and replays clEnqueueMarker; the produced event is published under
// the recorded one.
#ifndef VORN_CL_CLENQUEUEMARKER_H
#define VORN_CL_CLENQUEUEMARKER_H

#include "cl/CLCommand.h"

namespace QV {

class CCLEnqueueMarker : public CCLCommandT<CCLEnqueueMarker> {
 public:
  CCLEnqueueMarker() = default;
  CCLEnqueueMarker(const CCLEnqueueMarker& other) : CCLCommandT(other) {}

  int Record(cl_command_queue queue, cl_event event);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  cl_event GetEvent() const { return m_event; }

  // Payload: queue, event.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Handle(self.m_event);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_cmdQueue = nullptr;
  cl_event m_event = nullptr;
};

}  // namespace QV

#endif
