// Builds the strided copy kernel "memory_stride_copy" at replay and
// publishes it under a kernel handle chosen at record time. The kernel is
// built in the live context of each replay and belongs to that replay, like
// every object a replay creates.
#ifndef VORN_CL_CLPREPAREMEMORYCOPY_H
#define VORN_CL_CLPREPAREMEMORYCOPY_H

#include <vector>

#include "cl/CLCommand.h"

namespace QV {

class CCLPrepareMemoryCopy : public CCLCommandT<CCLPrepareMemoryCopy> {
 public:
  CCLPrepareMemoryCopy() = default;
  CCLPrepareMemoryCopy(const CCLPrepareMemoryCopy& other) : CCLCommandT(other) {}

  int Record(cl_context context, cl_uint num_devices, const cl_device_id* devices, cl_kernel kernel);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // The OpenCL C source of the copy kernel.
  static const char* GetCLKernelCode();

  // Payload: context, device count, devices, kernel.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_context);
    a.Value(self.m_num_devices);
    a.Vector(self.m_devices);
    a.Handle(self.m_kernel);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_context m_context = nullptr;
  uint32_t m_num_devices = 0;
  std::vector<cl_device_id> m_devices;
  cl_kernel m_kernel = nullptr;
};

}  // namespace QV

#endif
