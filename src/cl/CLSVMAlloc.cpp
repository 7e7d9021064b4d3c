#include "cl/CLSVMAlloc.h"

#include "cl/OpenCL.h"

namespace QV {

namespace {

// Frees an allocation of the replay and lets go of the live context held
// for it.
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

  // The live context is held for the allocation before it exists, so that
  // the replay context owns every allocation from the start: it is freed
  // with the replay context unless a replayed free comes first, and never
  // outlives the live context.
  if (QV::clRetainContext(liveContext) != CL_SUCCESS) {
    run.Fail(QV_STATUS_CL_CALL_FAILED, "clRetainContext is fail");
    return run.Status();
  }
  void* ptr = QV::clSVMAlloc(liveContext, m_flags, static_cast<size_t>(m_size), m_alignment);
  if (!ptr) {
    QV::clReleaseContext(liveContext);
    run.Fail(QV_STATUS_CL_CALL_FAILED, "clSVMAlloc is fail and ptr is null");
    return run.Status();
  }
  context->AddOwnedSvm(ptr, liveContext, &FreeOwnedSvm);
  // What an earlier run of this command made goes before the new one stands
  // for the recorded range.
  CBufferMap& ranges = context->GetBufMap();
  auto range = ranges.Find(detail::HandleValue(m_ptr));
  if (range != ranges.GetMap().end() && range->first == detail::HandleValue(m_ptr)) {
    void* earlier = reinterpret_cast<void*>(static_cast<uintptr_t>(range->second.newPtr));
    if (void* held = context->TakeOwnedSvm(earlier)) FreeOwnedSvm(held, earlier);
  }
  QVBufMap_Set(context, m_ptr, ptr, static_cast<size_t>(m_size));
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
