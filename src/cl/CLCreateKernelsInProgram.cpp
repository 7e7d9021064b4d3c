#include "cl/CLCreateKernelsInProgram.h"

#include "ContextGlobal.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLCreateKernelsInProgram::Record(cl_program program, cl_uint num_kernels, cl_kernel* kernels) {
  QV_TRACE("Record", "Record");
  m_program = program;
  CLRecordList(m_kernels, kernels, num_kernels);
  // New kernels under these handles have no memory arguments yet.
  for (cl_kernel kernel : m_kernels) CContextGlobal::GetInstance().ClearKernelMemObjects(kernel);
  return QV_STATUS_OK;
}

int CCLCreateKernelsInProgram::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_program program = run.Handle(m_program, "program");
  if (run.Failed()) return run.Status();

  std::vector<cl_kernel> live(m_kernels.size(), nullptr);
  cl_int err = QV::clCreateKernelsInProgram(program, static_cast<cl_uint>(live.size()),
                                            live.empty() ? nullptr : live.data(), nullptr);
  if (!run.Check(err, "clCreateKernel")) return run.Status();
  for (size_t i = 0; i < live.size(); ++i) run.Publish(m_kernels[i], live[i]);
  return QV_STATUS_OK;
}

void CCLCreateKernelsInProgram::LogFields(CJsonLog& log) const {
  log.Log("m_program", "%p", static_cast<void*>(m_program));
  log.Log("m_kernels", CLFormatHandles(m_kernels));
}

}  // namespace QV
