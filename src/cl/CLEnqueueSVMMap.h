// Records and replays clEnqueueSVMMap, and the replay steps it shares with
// clEnqueueSVMUnmap.
#ifndef VORN_CL_CLENQUEUESVMMAP_H
#define VORN_CL_CLENQUEUESVMMAP_H

#include "cl/CLCommand.h"
#include "cl/CLProfileJob.h"

namespace QV {

// Replays an SVM enqueue: resolves the queue, translates the `len` bytes at
// the recorded SVM pointer, calls `enqueue(queue, ptr, count, list, place)`,
// queues a profiling job named `call` while profiling is on and publishes
// the recorded event. The buffer map is left unchanged.
template <class F>
int CLRunSVMEnqueue(const char* className, const char* call, CContextLocal* context,
                    cl_command_queue recQueue, void* recPtr, size_t len,
                    const std::vector<cl_event>& waitList, cl_event recEvent, F enqueue) {
  CCLRun run(className, context);
  cl_command_queue queue = run.Handle(recQueue, "commandQueue");
  void* ptr = run.Pointer(recPtr, len, "svm_ptr");
  if (run.Failed()) return run.Status();
  auto wait = run.LiveList(waitList);
  if (run.Failed()) return run.Status();
  bool profile = CLProfiling();
  cl_event event;
  cl_int err = enqueue(queue, ptr, wait.Count(), wait.Data(), CLEventPlace(recEvent, event, profile));
  if (!run.Check(err, call)) return run.Status();
  if (profile) run.Profile(new CCLProfileJob(call, event), recEvent, event);
  run.Publish(recEvent, event);
  return QV_STATUS_OK;
}

class CCLEnqueueSVMMap : public CCLCommandT<CCLEnqueueSVMMap> {
 public:
  CCLEnqueueSVMMap() = default;
  CCLEnqueueSVMMap(const CCLEnqueueSVMMap& other) : CCLCommandT(other) {}

  int Record(cl_command_queue queue, cl_bool blocking_map, cl_map_flags flags, void* svm_ptr,
             size_t size, cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
             cl_event event);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Payload: queue, blocking flag, flags, pointer, size, wait list, event.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Value(self.m_bBlockinMap);
    a.Value(self.m_flags);
    a.Handle(self.m_svm_ptr);
    a.Value(self.m_size);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_command_queue m_cmdQueue = nullptr;
  uint32_t m_bBlockinMap = 0;
  uint64_t m_flags = 0;
  void* m_svm_ptr = nullptr;
  uint64_t m_size = 0;
  std::vector<cl_event> m_kEventWaitList;
  cl_event m_event = nullptr;
};

}  // namespace QV

#endif
