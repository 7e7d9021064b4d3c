/*
 * Keeps the global memory map in step with retains and releases at record time, and replays the
 * release with a lookup that lets unbound external memory pass.
 */
#include "cl/CLRetainReleaseMemObject.h"

#include "ContextGlobal.h"

namespace QV {

int CCLRetainMemObject::Record(cl_mem mem) {
  CCLRetainReleaseT::Record(mem);
  CContextGlobal::GetInstance().WithMemMap(
      [mem](CResourceMap& map) { QVResMap_IncrementReferences(&map, mem); });
  return QV_STATUS_OK;
}

int CCLReleaseMemObject::Record(cl_mem mem) {
  CCLRetainReleaseT::Record(mem);
  CContextGlobal::GetInstance().WithMemMap(
      [mem](CResourceMap& map) { QVResMap_DecrementReferences(&map, mem); });
  return QV_STATUS_OK;
}

int CCLReleaseMemObject::Run(QVProgramType, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  const void* recorded = m_mem;
  cl_mem live = nullptr;
  int type = 0;
  // A handle with no entry fails, and so does a null live object of any type but 1.
  if (!CLResMapFind(context, m_mem, &live, &type) || (!live && type != 1)) {
    run.Fail(QV_STATUS_NO_LIVE_OBJECT, "clMem(%p, 0x0) is null", recorded);
    return run.Status();
  }
  if (!live) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "CCLReleaseMemObject: external clMem(%p, 0x0) is null", recorded);
    return QV_STATUS_OK;
  }
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLReleaseMemObject: clmem(%p, %p)", recorded,
         static_cast<void*>(live));
  if (!run.Check(QV::clReleaseMemObject(live), kCall)) return run.Status();
  // Reached only after the driver call succeeded, so a failed release leaves the entry's count
  // unchanged.
  Count(context, m_mem);
  return QV_STATUS_OK;
}

}  // namespace QV
