/*
 * Turns the event of a replayed call into one line of the profile log. A job's constructor retains
 * what it will need, Handle waits for the event through CLEventTimes and passes the figures to
 * AppendLine, and the destructor gives back the references. Handle appends nothing if the event
 * could not be retained or the wait fails.
 */
#include "cl/CLProfileJob.h"

#include "Config.h"
#include "ContextGlobal.h"
#include "Log.h"
#include "LogFile.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// One profiling timestamp; 0 when the query fails.
bool ReadTime(cl_event event, cl_profiling_info what, const char* label, cl_ulong& value) {
  value = 0;
  cl_int err = QV::clGetEventProfilingInfo(event, what, sizeof(value), &value, nullptr);
  if (err == CL_SUCCESS) return true;
  value = 0;
  QV_LOG(QV_LEVEL_WARN, nullptr, "clGetEventProfilingInfo(%s) failed: %d", label, err);
  return false;
}

// A retain or release; logs "<name> is fail(%d)" when it fails.
template <class T>
bool Call(cl_int (*call)(T), T object, const char* name) {
  // The result tells the caller whether a reference was really taken, which decides whether a
  // release is owed later.
  cl_int err = call(object);
  if (err == CL_SUCCESS) return true;
  QV_LOG(QV_LEVEL_ERROR2, nullptr, "%s is fail(%d)", name, err);
  return false;
}

void AppendLine(unsigned long long queued, double time, const void* program, const void* kernel,
                const std::string& name, const std::string& option) {
  CConfig::GetInstance().AppendProfileLine(
      Format("queued=%llu, time=%5.2f, program=%p, kernel=%p, name=%s, option=%s\n", queued, time,
             program, kernel, name.c_str(), option.c_str()));
}

}  // namespace

const CRTTI CCLProfileKernelJob::ms_kRTTI("CCLProfileKernelJob", &CJob::ms_kRTTI);
const CRTTI CCLProfileJob::ms_kRTTI("CCLProfileJob", &CJob::ms_kRTTI);

bool CLEventTimes(cl_event event, unsigned long long& queued, double& time) {
  queued = 0;
  time = 0.0;
  // The wait comes first because OpenCL offers the profiling times only once the command has
  // completed.
  cl_int err = QV::clWaitForEvents(1, &event);
  if (err != CL_SUCCESS) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "clWaitForEvents is fail(%d)", err);
    return false;
  }
  cl_ulong queuedNs = 0, start = 0, end = 0;
  // The result is ignored on purpose: a failed query leaves 0, and the line is still written with
  // queued=0.
  ReadTime(event, CL_PROFILING_COMMAND_QUEUED, "COMMAND_QUEUE", queuedNs);
  bool haveStart = ReadTime(event, CL_PROFILING_COMMAND_START, "COMMAND_START", start);
  bool haveEnd = ReadTime(event, CL_PROFILING_COMMAND_END, "COMMAND_END", end);
  // Integer division drops the fraction, so 2,999,999 ns becomes 2. The run time below is divided
  // as a double, so 1,500,000 ns becomes 1.5.
  queued = queuedNs / 1000000;
  // A missing timestamp gives no time rather than a wrapped difference.
  if (haveStart && haveEnd) time = static_cast<double>(end - start) / 1000000.0;
  return true;
}

CCLProfileKernelJob::CCLProfileKernelJob(cl_program recProgram, cl_program program,
                                         cl_kernel recKernel, cl_kernel kernel, cl_event event)
    : m_recProgram(recProgram), m_program(program), m_recKernel(recKernel), m_kernel(kernel),
      m_event(event) {
  // Each retain has its own flag, so one that fails is not matched by a release that would take
  // away somebody else's reference.
  m_bProgramRetained = Call(&QV::clRetainProgram, m_program, "clRetainProgram");
  m_bKernelRetained = Call(&QV::clRetainKernel, m_kernel, "clRetainKernel");
  m_bEventRetained = Call(&QV::clRetainEvent, m_event, "clRetainEvent");
}

CCLProfileKernelJob::~CCLProfileKernelJob() {
  if (m_bProgramRetained) Call(&QV::clReleaseProgram, m_program, "clReleaseProgram");
  if (m_bKernelRetained) Call(&QV::clReleaseKernel, m_kernel, "clReleaseKernel");
  if (m_bEventRetained) Call(&QV::clReleaseEvent, m_event, "clReleaseEvent");
}

void CCLProfileKernelJob::Handle() {
  unsigned long long queued = 0;
  double time = 0.0;
  // Without its own reference the event may already be gone, so it is not touched.
  if (!m_bEventRetained || !CLEventTimes(m_event, queued, time)) return;
  CContextGlobal& global = CContextGlobal::GetInstance();
  // The line prints the recorded handles, but the name and build options are looked up by the live
  // ones.
  AppendLine(queued, time, m_recProgram, m_recKernel, global.GetKernelName(m_kernel),
             global.GetProgramBuildOption(m_program));
}

// A null name is replaced first, since a std::string cannot be built from a null pointer.
CCLProfileJob::CCLProfileJob(const char* name, cl_event event)
    : m_szName(name ? name : "Unknown"), m_event(event) {
  m_bEventRetained = Call(&QV::clRetainEvent, m_event, "clRetainEvent");
}

CCLProfileJob::~CCLProfileJob() {
  if (m_bEventRetained) Call(&QV::clReleaseEvent, m_event, "clReleaseEvent");
}

void CCLProfileJob::Handle() {
  unsigned long long queued = 0;
  double time = 0.0;
  if (!m_bEventRetained || !CLEventTimes(m_event, queued, time)) return;
  AppendLine(queued, time, nullptr, nullptr, m_szName, "None");
}

}  // namespace QV
