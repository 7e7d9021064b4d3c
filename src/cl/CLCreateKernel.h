// Records and replays clCreateKernel; the replayed kernel's name goes to the
// global context for the kernel profile lines.
#ifndef VORN_CL_CLCREATEKERNEL_H
#define VORN_CL_CLCREATEKERNEL_H

#include "cl/CLCommand.h"

namespace QV {

class CCLCreateKernel : public CCLCommandT<CCLCreateKernel> {
 public:
  CCLCreateKernel() = default;
  CCLCreateKernel(const CCLCreateKernel& other) : CCLCommandT(other) {}

  // A NULL kernel_name is recorded as an empty name.
  int Record(cl_program program, const char* kernel_name, cl_kernel kernel);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  cl_program GetProgram() const { return m_program; }
  const std::string& GetKernelName() const { return m_szKernelName; }
  cl_kernel GetKernel() const { return m_kernel; }

  // Payload: program, kernel name, kernel.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_program);
    a.String(self.m_szKernelName);
    a.Handle(self.m_kernel);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_program m_program = nullptr;
  std::string m_szKernelName;
  cl_kernel m_kernel = nullptr;
};

}  // namespace QV

#endif
