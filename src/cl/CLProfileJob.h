// Profiling jobs: on the job queue's worker, wait for a replayed call's event
// and append its timestamps to the profile log.
#ifndef VORN_CL_CLPROFILEJOB_H
#define VORN_CL_CLPROFILEJOB_H

#include <CL/cl.h>

#include <string>

#include "ThreadJobQ.h"

namespace QV {

// Waits for `event` and reads its queued time (ms, rounded down) and its run
// time (ms); false, with nothing to report, when the wait fails.
bool CLEventTimes(cl_event event, unsigned long long& queued, double& time);

// A kernel launch: the line names the recorded program and kernel, the
// kernel's name and the program's build options.
class CCLProfileKernelJob : public CJob {
 public:
  CCLProfileKernelJob(cl_program recProgram, cl_program program, cl_kernel recKernel,
                      cl_kernel kernel, cl_event event);
  CCLProfileKernelJob(const CCLProfileKernelJob& other) : CJob(other) {}
  ~CCLProfileKernelJob() override;

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  void Handle() override;

  static const CRTTI ms_kRTTI;

 private:
  cl_program m_recProgram = nullptr;
  cl_program m_program = nullptr;
  cl_kernel m_recKernel = nullptr;
  cl_kernel m_kernel = nullptr;
  cl_event m_event = nullptr;
  // What the constructor managed to retain, and so the destructor releases.
  bool m_bProgramRetained = false;
  bool m_bKernelRetained = false;
  bool m_bEventRetained = false;
};

// A map, unmap or SVM call: the line carries the call's name only.
class CCLProfileJob : public CJob {
 public:
  CCLProfileJob(const char* name, cl_event event);
  CCLProfileJob(const CCLProfileJob& other) : CJob(other) {}
  ~CCLProfileJob() override;

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  void Handle() override;

  static const CRTTI ms_kRTTI;

 private:
  std::string m_szName;
  cl_event m_event = nullptr;
  bool m_bEventRetained = false;
};

}  // namespace QV

#endif
