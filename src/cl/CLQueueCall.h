// CCLQueueCallT: the shape of the commands that are one call on a recorded
// queue (clFinish, clFlush).
#ifndef VORN_CL_CLQUEUECALL_H
#define VORN_CL_CLQUEUECALL_H

#include "cl/CLCommand.h"

namespace QV {

// D gives ms_kRTTI, kCallName and Call, its dispatch function.
template <class D>
class CCLQueueCallT : public CCLCommandT<D> {
 public:
  CCLQueueCallT() = default;
  CCLQueueCallT(const CCLQueueCallT& other) : CCLCommandT<D>(other) {}

  int Record(cl_command_queue queue) {
    QV_TRACE("Record", "Record");
    m_cmdQueue = queue;
    return QV_STATUS_OK;
  }
  int Run(QVProgramType, CContextLocal* context) override {
    QV_TRACE("Run", "Run");
    CCLRun run(D::ms_kRTTI.GetName(), context);
    cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
    if (run.Failed()) return run.Status();
    if (!run.Check(D::Call(queue), D::kCallName)) return run.Status();
    return QV_STATUS_OK;
  }
  using CCLCommand::Run;

  cl_command_queue GetCommandQueue() const { return m_cmdQueue; }

  // Payload: queue.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
  }
  void LogFields(CJsonLog& log) const { log.Log("m_cmdQueue", "%p", static_cast<void*>(m_cmdQueue)); }

 protected:
  cl_command_queue m_cmdQueue = nullptr;
};

}  // namespace QV

#endif
