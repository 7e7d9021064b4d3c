// Records and replays clWaitForEvents, inside a trace section.
#ifndef VORN_CL_CLWAITFOREVENTS_H
#define VORN_CL_CLWAITFOREVENTS_H

#include <vector>

#include "cl/CLCommand.h"

namespace QV {

// The class passes itself to its base as the template argument, so the base can reach Fields
// without a virtual call.
class CCLWaitForEvents : public CCLCommandT<CCLWaitForEvents> {
 public:
  CCLWaitForEvents() = default;
  CCLWaitForEvents(const CCLWaitForEvents& other) : CCLCommandT(other) {}

  int Record(cl_uint num_events, const cl_event* event_list);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  const std::vector<cl_event>& GetEventWaitList() const { return m_kEventWaitList; }

  // Payload: event list.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    // Both types are deduced, so one field list serves const and mutable commands alike.
    a.Vector(self.m_kEventWaitList);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  // Plain handles: the vector neither retains nor releases an event when it is copied or
  // destroyed.
  std::vector<cl_event> m_kEventWaitList;
};

}  // namespace QV

#endif
