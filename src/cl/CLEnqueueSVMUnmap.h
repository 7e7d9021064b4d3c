// Records and replays clEnqueueSVMUnmap.
#ifndef VORN_CL_CLENQUEUESVMUNMAP_H
#define VORN_CL_CLENQUEUESVMUNMAP_H

#include "cl/CLCommand.h"

namespace QV {

// Holds one recorded SVM unmap; Record fills it and Run replays it without changing its fields.
class CCLEnqueueSVMUnmap : public CCLCommandT<CCLEnqueueSVMUnmap> {
 public:
  CCLEnqueueSVMUnmap() = default;
  // Only the base receives other; the fields below start from their defaults, null or empty.
  CCLEnqueueSVMUnmap(const CCLEnqueueSVMUnmap& other) : CCLCommandT(other) {}

  int Record(cl_command_queue queue, void* svm_ptr, cl_uint num_events_in_wait_list,
             const cl_event* event_wait_list, cl_event event);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: queue, pointer, wait list, event.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    // The order of these entries is the payload layout, so moving one changes the format.
    a.Handle(self.m_cmdQueue);
    a.Handle(self.m_svm_ptr);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_cmdQueue = nullptr;
  // Record-time address; it has to be translated before it reaches a live call.
  void* m_svm_ptr = nullptr;
  std::vector<cl_event> m_kEventWaitList;
  cl_event m_event = nullptr;
};

}  // namespace QV

#endif
