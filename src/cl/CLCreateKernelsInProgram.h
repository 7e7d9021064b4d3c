// Records and replays clCreateKernelsInProgram; live and recorded kernels are
// matched by their position in the driver's array.
#ifndef VORN_CL_CLCREATEKERNELSINPROGRAM_H
#define VORN_CL_CLCREATEKERNELSINPROGRAM_H

#include "cl/CLCommand.h"

namespace QV {

class CCLCreateKernelsInProgram : public CCLCommandT<CCLCreateKernelsInProgram> {
 public:
  CCLCreateKernelsInProgram() = default;
  CCLCreateKernelsInProgram(const CCLCreateKernelsInProgram& other) : CCLCommandT(other) {}

  int Record(cl_program program, cl_uint num_kernels, cl_kernel* kernels);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  cl_program GetProgram() const { return m_program; }
  const std::vector<cl_kernel>& GetKernels() const { return m_kernels; }

  // Payload: program, kernels.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_program);
    a.Vector(self.m_kernels);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_program m_program = nullptr;
  std::vector<cl_kernel> m_kernels;
};

}  // namespace QV

#endif
