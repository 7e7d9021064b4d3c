#include "cl/CLSVMAlloc.h"

#include "cl/OpenCL.h"

namespace QV {

const CRTTI CCLSVMAlloc::ms_kRTTI("CCLSVMAlloc", &CCLCommand::ms_kRTTI);

namespace {

// An allocation of the replay left when its context goes.
void FreeOwnedSvm(void* context, void* live) {
  QV::clSVMFree(static_cast<cl_context>(context), live);
  QV::clReleaseContext(static_cast<cl_context>(context));
}

}  // namespace

int CCLSVMAlloc::Record(cl_context context, cl_svm_mem_flags flags, size_t size, cl_uint alignment,
                        void* result) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_flags = flags;
  m_size = size;
  m_alignment = alignment;
  m_ptr = result;
  return QV_STATUS_OK;
}

int CCLSVMAlloc::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  if (!m_ptr) return run.NullPointerNoError();
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  void* ptr = QV::clSVMAlloc(liveContext, m_flags, static_cast<size_t>(m_size), m_alignment);
  if (!ptr) {
    run.Fail(QV_STATUS_CL_CALL_FAILED, "clSVMAlloc is fail and ptr is null");
    return run.Status();
  }
  QVBufMap_Set(context, m_ptr, ptr, static_cast<size_t>(m_size));
  // Freed with the replay context unless a replayed free comes first; the
  // live context is held until then, so the free never outlives it.
  if (QV::clRetainContext(liveContext) == CL_SUCCESS) context->AddOwnedSvm(ptr, liveContext, &FreeOwnedSvm);
  return QV_STATUS_OK;
}

void CCLSVMAlloc::LogFields(CJsonLog& log) const {
  log.Log("m_context  ", "%p", static_cast<void*>(m_context));
  log.Log("m_flags    ", "0x%x", static_cast<unsigned>(m_flags));
  log.Log("m_size     ", "%d", static_cast<int>(m_size));
  log.Log("m_alignment", "%u", m_alignment);
  log.Log("m_ptr      ", "%p", m_ptr);
}

}  // namespace QV
