#include "DynamicData.h"

#include <cstdint>

#include "ContextLocal.h"

namespace QV {

const CRTTI CDynamicData::ms_kRTTI("CDynamicData", &CCommand::ms_kRTTI);

int CDynamicData::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetMemoryUsed()) + 41);
}

int CDynamicData::Record(int id, const void* ptr, size_t size, const int* fd_ptr) {
  QV_TRACE("Record", "Record");
  m_id = id;
  m_ptr = ptr;
  m_size = size;
  m_fd_ptr = fd_ptr;
  return 0;
}

int CDynamicData::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  QV_LOG(QV_LEVEL_INFO, nullptr, "CDynamicData: ptr(%p, %p), size(%u)", m_ptr, m_pHostPtr,
         static_cast<unsigned>(m_size));
  QV_LOG(QV_LEVEL_INFO, nullptr, "CDynamicData: fd (%p, %d, %p), bProtected(%d)",
         static_cast<const void*>(m_fd_ptr), m_iFd, static_cast<const void*>(&m_iFd),
         m_bProtected ? 1 : 0);
  // An unbound buffer publishes nothing: the recorded range stays untranslated.
  if (m_pHostPtr) QVBufMap_Set(context, m_ptr, m_pHostPtr, m_size);
  // The import command takes the bound descriptor and its flag from this
  // entry, by value: the entry may outlive this command.
  if (m_fd_ptr) QVResMap_Set(context, m_fd_ptr, DescriptorEntry(m_iFd), m_bProtected ? 1 : 0, RES_KIND_FD);
  return 0;
}

}  // namespace QV
