#include "cl/CLCreateKernel.h"

#include "ContextGlobal.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLCreateKernel::Record(cl_program program, const char* kernel_name, cl_kernel kernel) {
  QV_TRACE("Record", "Record");
  m_program = program;
  m_szKernelName = kernel_name ? kernel_name : "";
  m_kernel = kernel;
  // A new kernel under this handle has no memory arguments yet.
  CContextGlobal::GetInstance().ClearKernelMemObjects(kernel);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateKernel::Record: kernel_name(%s), m_kernel(%p)",
         m_szKernelName.c_str(), static_cast<void*>(m_kernel));
  return QV_STATUS_OK;
}

int CCLCreateKernel::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_program program = run.Handle(m_program, "program");
  if (run.Failed()) return run.Status();

  cl_int err = CL_SUCCESS;
  cl_kernel kernel = QV::clCreateKernel(program, m_szKernelName.c_str(), &err);
  if (!run.Check(err, "clCreateKernel")) return run.Status();
  run.Publish(m_kernel, kernel);
  CContextGlobal::GetInstance().RecordKernelName(kernel, m_szKernelName.c_str());
  return QV_STATUS_OK;
}

void CCLCreateKernel::LogFields(CJsonLog& log) const {
  log.Log("m_program     ", "%p", static_cast<void*>(m_program));
  log.Log("m_szKernelName", "%s", m_szKernelName.c_str());
  log.Log("m_kernel      ", "%p", static_cast<void*>(m_kernel));
}

}  // namespace QV
