/*
 * Replays an SVM free on the live allocation, then undoes what CCLSVMAlloc set up for it: the
 * ownership entry, the context reference and the range.
 */
#include "cl/CLSVMFree.h"

#include "cl/OpenCL.h"

namespace QV {

int CCLSVMFree::Record(cl_context context, void* svm_pointer) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_ptr = svm_pointer;
  return QV_STATUS_OK;
}

int CCLSVMFree::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  if (!m_ptr) return run.NullPointerNoError();
  void* ptr = run.Pointer(m_ptr);
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  QV::clSVMFree(liveContext, ptr);
  // The allocation behind the range is gone: not the replay's to free any more.
  CBufferMap& ranges = context->GetBufMap();
  auto range = ranges.Find(detail::HandleValue(m_ptr));
  if (range != ranges.GetMap().end()) {
    void* base = reinterpret_cast<void*>(static_cast<uintptr_t>(range->second.newPtr));
    // Taking the entry stops the replay context from freeing the memory a second time, and returns
    // the context whose reference must be dropped here.
    if (void* held = context->TakeOwnedSvm(base)) QV::clReleaseContext(static_cast<cl_context>(held));
  }
  // Erased last, because the lookup above needs the range to find the live base.
  QVBufMap_Erase(context, m_ptr);
  return QV_STATUS_OK;
}

void CCLSVMFree::LogFields(CJsonLog& log) const {
  log.Log("m_context", "%p", static_cast<void*>(m_context));
  log.Log("m_ptr    ", "%p", m_ptr);
}

}  // namespace QV
