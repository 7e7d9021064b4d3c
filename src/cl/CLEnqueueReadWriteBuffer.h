// Shared shape of the buffer read and write commands: the same fields,
// payload, log keys and replay; the class gives the call, its blocking flag
// and whether the host pointer is translated before the buffer is resolved.
#ifndef VORN_CL_CLENQUEUEREADWRITEBUFFER_H
#define VORN_CL_CLENQUEUEREADWRITEBUFFER_H

#include "cl/CLCommand.h"

namespace QV {

// D provides: ms_kRTTI; kCall, the OpenCL call's name; kBlockingKey, the JSON
// key of its blocking flag; kBlocking, a pointer to that flag's member;
// kPointerFirst; and Call, the dispatch function.
template <class D>
class CCLEnqueueReadWriteBufferT : public CCLCommandT<D> {
 public:
  CCLEnqueueReadWriteBufferT() = default;
  CCLEnqueueReadWriteBufferT(const CCLEnqueueReadWriteBufferT& other) : CCLCommandT<D>(other) {}

  int Record(cl_command_queue queue, cl_mem buffer, cl_bool blocking, size_t offset, size_t cb,
             const void* ptr, cl_uint numEvents, const cl_event* waitList, cl_event event) {
    QV_TRACE("Record", "Record");
    m_cmdQueue = queue;
    m_clMem = buffer;
    static_cast<D*>(this)->*D::kBlocking = blocking;
    m_offset = offset;
    m_cb = cb;
    m_ptr = const_cast<void*>(ptr);
    CLRecordList(m_kEventWaitList, waitList, numEvents);
    m_event = event;
    return QV_STATUS_OK;
  }

  int Run(QVProgramType, CContextLocal* context) override {
    QV_TRACE("Run", "Run");
    CCLRun run(D::ms_kRTTI.GetName(), context);
    if (!m_ptr) return run.NullPointerNoError();
    cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
    void* ptr = nullptr;
    cl_mem buffer = nullptr;
    if (D::kPointerFirst) ptr = run.Pointer(m_ptr, m_cb);
    buffer = run.Handle(m_clMem, "clMem");
    if (!D::kPointerFirst) ptr = run.Pointer(m_ptr, m_cb);
    if (run.Failed()) return run.Status();

    auto wait = run.LiveList(m_kEventWaitList);
    if (run.Failed()) return run.Status();
    cl_event event;
    cl_event* place = CLEventPlace(m_event, event);
    if (!run.External(m_clMem, D::kCall)) {
      cl_int err = D::Call(queue, buffer, static_cast<const D*>(this)->*D::kBlocking, m_offset, m_cb,
                           ptr, wait.Count(), wait.Data(), place);
      if (!run.Check(err, D::kCall)) return run.Status();
    }
    run.Publish(m_event, event);
    return QV_STATUS_OK;
  }
  using CCLCommand::Run;

  // Payload: queue, buffer, blocking flag, offset, cb, ptr, wait list, event.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Handle(self.m_clMem);
    a.Value(self.*D::kBlocking);
    a.Value(self.m_offset);
    a.Value(self.m_cb);
    a.Handle(self.m_ptr);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
  }

  void LogFields(CJsonLog& log) const {
    log.Log("m_cmdQueue      ", "%p", static_cast<void*>(m_cmdQueue));
    log.Log("m_clMem         ", "%p", static_cast<void*>(m_clMem));
    log.Log(D::kBlockingKey, "%s", static_cast<const D*>(this)->*D::kBlocking ? "true" : "false");
    log.Log("m_offset        ", "%d", static_cast<int>(static_cast<uint32_t>(m_offset)));
    log.Log("m_cb            ", "%d", static_cast<int>(static_cast<uint32_t>(m_cb)));
    log.Log("m_ptr           ", "%p", m_ptr);
    log.Log("m_kEventWaitList", CLFormatHandles(m_kEventWaitList));
    log.Log("m_event         ", "%p", static_cast<void*>(m_event));
  }

 protected:
  cl_command_queue m_cmdQueue = nullptr;
  cl_mem m_clMem = nullptr;
  uint64_t m_offset = 0;
  uint64_t m_cb = 0;
  void* m_ptr = nullptr;
  std::vector<cl_event> m_kEventWaitList;
  cl_event m_event = nullptr;
};

}  // namespace QV

#endif
