/*
 * Carries out the shared steps of a command's replay: recorded handles are turned into live ones,
 * the OpenCL result is checked, and what the call created is entered in the replay context. CCLRun
 * holds the status these steps share; once it is set, resolving, checking and publishing do
 * nothing more, so a Run resolves first, tests once, calls, checks and then publishes. Publishing
 * also hands the context CLReleaseLive, through which it later gives the live objects back.
 * SaveMemObjectsData stands apart: it reports by return value and touches no CCLRun.
 */
#include "cl/CLCommand.h"

#include <cstdarg>

#include "StaticData.h"
#include "ThreadJobQ.h"
#include "cl/OpenCL.h"

namespace QV {

const CRTTI CCLCommand::ms_kRTTI("CCLCommand", &CCommand::ms_kRTTI);

void CCLCommand::RegisterFactory() { RegisterClass(ms_kRTTI.GetName(), &CCommand::Factory); }

std::vector<std::string> CLFormatHandles(const std::vector<void*>& handles) {
  std::vector<std::string> out;
  out.reserve(handles.size());
  for (void* h : handles) out.push_back(Format("%p", h));
  return out;
}

// An earlier failure gives false even when err is CL_SUCCESS, so a caller can return Status() on
// false without asking which step failed. For example, err -5 from "clCreateBuffer" logs
// "clCreateBuffer is fail(-5)" after the class name.
bool CCLRun::Check(cl_int err, const char* call, const char* words, const char* file, unsigned long line) {
  if (Failed()) return false;
  if (err == CL_SUCCESS) return true;
  FailAt(file, line, QV_STATUS_CL_CALL_FAILED, "%s %s(%d)", call, words, err);
  return false;
}

// The pointer carries no type, so the kind alone picks the cast; a wrong kind would pass the
// handle to the wrong release function. Kinds without a case, such as devices, are left alone.
void CLReleaseLive(int kind, void* live) {
  switch (kind) {
    case RES_KIND_EVENT:
      QV::clReleaseEvent(static_cast<cl_event>(live));
      break;
    case RES_KIND_KERNEL:
      QV::clReleaseKernel(static_cast<cl_kernel>(live));
      break;
    case RES_KIND_SAMPLER:
      QV::clReleaseSampler(static_cast<cl_sampler>(live));
      break;
    case RES_KIND_MEM:
      QV::clReleaseMemObject(static_cast<cl_mem>(live));
      break;
    case RES_KIND_PROGRAM:
      QV::clReleaseProgram(static_cast<cl_program>(live));
      break;
    case RES_KIND_QUEUE:
      QV::clReleaseCommandQueue(static_cast<cl_command_queue>(live));
      break;
    case RES_KIND_CONTEXT:
      QV::clReleaseContext(static_cast<cl_context>(live));
      break;
    default:
      break;
  }
}

void CCLRun::PublishLive(long recorded, void* live, int type, int kind) {
  if (!m_pkContext || recorded == 0) return;
  // A null live object is still entered, just not owned: LiveList tells such an entry from a
  // missing one. Devices come from the platform and not from a create call, so there is no
  // reference to give back.
  const bool owned = live && kind != RES_KIND_DEVICE;
  if (owned && !m_pkContext->HasReleaser()) m_pkContext->SetReleaser(&CLReleaseLive);
  // A create command run again, or an event of an earlier frame that was
  // never released: the context gives back what the replay still holds.
  m_pkContext->Publish(recorded, live, type, kind, owned);
}

CCLLiveList<cl_event> CCLRun::LiveList(const cl_event* recorded, size_t count, const char* file,
                                       unsigned long line) {
  CCLLiveList<cl_event> list;
  if (Failed()) return list;
  for (const cl_event* it = recorded; it != recorded + count; ++it) {
    cl_event event = *it;
    cl_event live = nullptr;
    if (!CLResMapFind(m_pkContext, event, &live)) {
      FailAt(file, line, QV_STATUS_NO_LIVE_OBJECT, "event is null");
      // A fresh list drops the events gathered so far, so the caller can't wait on half of them.
      return CCLLiveList<cl_event>();
    }
    // With A, B and C recorded and B published as null, the result is the live A and C, count 2.
    if (live) list.Add(live);
  }
  return list;
}

std::vector<cl_device_id> CCLRun::Devices(const std::vector<cl_device_id>& recorded, size_t count,
                                         const char* name, bool indexed, const char* file,
                                         unsigned long line) {
  std::vector<cl_device_id> devices;
  if (Failed()) return devices;
  for (size_t i = 0; i < count; ++i) {
    // The size test keeps the read inside the list: with count 3 and two recorded entries, i = 2
    // gives null and fails below as "[2]" when indexed.
    cl_device_id live = i < recorded.size() ? CLResMapGet(m_pkContext, recorded[i]) : nullptr;
    if (!live) {
      if (indexed)
        FailAt(file, line, QV_STATUS_NO_LIVE_OBJECT, "%s[%d] is null", name, static_cast<int>(i));
      else
        FailAt(file, line, QV_STATUS_NO_LIVE_OBJECT, "%s is null", name);
      return std::vector<cl_device_id>();
    }
    devices.push_back(live);
  }
  return devices;
}

bool CCLRun::External(cl_mem recorded, const char* call) const {
  int type = 0;
  // Without an entry the type is 0, so an unknown object counts as not external. CCLCreateBuffer
  // publishes imported buffers with type 1.
  CLResMapGet(m_pkContext, recorded, &type);
  if (type != 1) return false;
  QV_LOG(QV_LEVEL_WARN, nullptr, "%s: %s can't be used with external memory", m_szClass, call);
  return true;
}

int CCLRun::NullPointerNoError() const {
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "%s: key m_ptr is null but no error.", m_szClass);
  return QV_STATUS_OK;
}

void CCLRun::Profile(CJob* job, cl_event recorded, cl_event live) const {
  if (job) CThreadJobQ::GetInstance().EnqueueJob(job);
  // When an event was recorded, the caller publishes it and the context takes over this reference;
  // releasing it here as well would drop it twice.
  if (!recorded && live) QV::clReleaseEvent(live);
}

// The driver's size for the object sets the allocation, so the caller needn't know it. The queue
// must belong to the same context as the buffer.
int SaveMemObjectsData(cl_command_queue queue, cl_mem memory, CStaticData* data) {
  size_t size = 0;
  cl_int err = QV::clGetMemObjectInfo(memory, CL_MEM_SIZE, sizeof(size), &size, nullptr);
  if (err != CL_SUCCESS) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "clGetMemObjectInfo is fail(%d)", err);
    return QV_STATUS_INVALID_ARGUMENT;
  }
  data->Allocate(size);
  // The blocking flag makes the bytes complete on return; a non-blocking read could still be
  // writing into data while the caller uses it.
  err = QV::clEnqueueReadBuffer(queue, memory, CL_TRUE, 0, data->GetDataSize(), data->GetData(), 0,
                            nullptr, nullptr);
  if (err != CL_SUCCESS) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "clEnqueueReadBuffer is fail(%d)", err);
    return QV_STATUS_INVALID_ARGUMENT;
  }
  return QV_STATUS_OK;
}

void CCLRun::Fail(int status, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FailV(m_szFile, m_ulLine, status, fmt, args);
  va_end(args);
}

void CCLRun::FailAt(const char* file, unsigned long line, int status, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  FailV(file, line, status, fmt, args);
  va_end(args);
}

void CCLRun::FailV(const char* file, unsigned long line, int status, const char* fmt, va_list args) {
  // Only the first failure is kept, since later ones tend to follow from it. The status must not
  // be QV_STATUS_OK, or Failed() would stay false after the message.
  if (Failed()) return;
  m_iStatus = status;
  std::string text = FormatV(fmt, args);
  QV_LOG_AT(QV_LEVEL_ERROR2, nullptr, file, line, "%s: %s", m_szClass, text.c_str());
}

}  // namespace QV
