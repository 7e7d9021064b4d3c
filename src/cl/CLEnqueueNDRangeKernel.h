// Records and replays clEnqueueNDRangeKernel. Profiled replays queue a kernel
// profiling job; launches recorded in bit-true mode keep snapshots of the
// kernel's memory arguments, which a bit-true replay compares with its results.
#ifndef VORN_CL_CLENQUEUENDRANGEKERNEL_H
#define VORN_CL_CLENQUEUENDRANGEKERNEL_H

#include <utility>

#include "InlineVector.h"
#include "StaticData.h"
#include "cl/CLCommand.h"

namespace QV {

class CCLEnqueueNDRangeKernel : public CCLCommandT<CCLEnqueueNDRangeKernel> {
 public:
  // A memory argument and its contents after the recorded launch.
  using Snapshot = std::pair<cl_mem, CPointer<CStaticData>>;
  // The work sizes of up to three dimensions and wait lists of up to four
  // events are held inside the command.
  using Sizes = CInlineVector<size_t, 3>;
  using Events = CInlineVector<cl_event, 4>;

  CCLEnqueueNDRangeKernel() = default;
  CCLEnqueueNDRangeKernel(const CCLEnqueueNDRangeKernel& other) : CCLCommandT(other) {}

  // Whether a launch may have this work dimension (1 to 3): the recorded
  // size arrays are that long.
  static bool IsWorkDimension(cl_uint work_dim) { return work_dim >= 1 && work_dim <= 3; }
  int Record(cl_command_queue queue, cl_kernel kernel, cl_uint work_dim,
             const size_t* global_work_offset, const size_t* global_work_size,
             const size_t* local_work_size, cl_uint num_events_in_wait_list,
             const cl_event* event_wait_list, cl_event event);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  void Load(CStream& stream, CMemberLink* link) override;
  void Link(CStream& stream, CMemberLink* link) override;
  bool RegisterUniqueObject(CStream& stream) override;

  cl_program GetProgram() const { return m_program; }
  const std::vector<Snapshot>& GetMemObjectsData() const { return m_kMemObjectsData; }

  // Payload: queue, program, kernel, work dimension, offsets, global sizes,
  // local sizes, wait list, event, snapshots (memory object, reference).
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_cmdQueue);
    a.Handle(self.m_program);
    a.Handle(self.m_kernel);
    a.Value(self.m_uiWorkDim);
    a.Vector(self.m_kGlobalWorkOffset);
    a.Vector(self.m_kGlobalWorkSize);
    a.Vector(self.m_kLocalWorkSize);
    a.Vector(self.m_kEventWaitList);
    a.Handle(self.m_event);
    a.List(self.m_kMemObjectsData, 16, [&a](auto& snapshot) {
      a.Handle(snapshot.first);
      a.ObjectRef(snapshot.second);
    });
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  // The bit-true check after a replayed launch: QV_STATUS_OK,
  // QV_STATUS_SNAPSHOT_SIZE or the comparison's status.
  int CompareMemObjects(cl_command_queue queue, CContextLocal* context) const;

  cl_command_queue m_cmdQueue = nullptr;
  cl_program m_program = nullptr;
  cl_kernel m_kernel = nullptr;
  cl_uint m_uiWorkDim = 0;
  Sizes m_kGlobalWorkOffset;
  Sizes m_kGlobalWorkSize;
  Sizes m_kLocalWorkSize;
  Events m_kEventWaitList;
  cl_event m_event = nullptr;
  std::vector<Snapshot> m_kMemObjectsData;
};

}  // namespace QV

#endif
