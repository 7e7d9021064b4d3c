#include "StaticData.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "ContextLocal.h"

namespace QV {

const CRTTI CStaticData::ms_kRTTI("CStaticData", &CCommand::ms_kRTTI);

int CStaticData::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetMemoryUsed()) + 16 +
                  static_cast<long long>(sizeof(m_kBuffer) + sizeof(m_uiBufferSize)) +
                  static_cast<long long>(m_uiBufferSize));
}

int CStaticData::Record(const void* ptr, size_t size) {
  QV_TRACE("Record", "Record");
  m_ptr = ptr;
  m_size = size;
  m_kBuffer.reset();
  m_uiBufferSize = 0;
  if (ptr && size > 0) {
    // No block can be this large: refused before anything is allocated or read.
    if (size > static_cast<size_t>(PTRDIFF_MAX)) throw std::length_error("static data");
    m_kBuffer.reset(new char[size], std::default_delete<char[]>());
    std::memcpy(m_kBuffer.get(), ptr, size);
    m_uiBufferSize = size;
  }
  return 0;
}

int CStaticData::Allocate(size_t size) {
  if (size == m_uiBufferSize) return 0;
  std::shared_ptr<char> bytes;
  if (size > 0) {
    bytes.reset(new char[size](), std::default_delete<char[]>());
    if (m_uiBufferSize) std::memcpy(bytes.get(), GetData(), std::min(size, m_uiBufferSize));
  }
  m_kBuffer = std::move(bytes);
  m_uiBufferSize = size;
  return 0;
}

int CStaticData::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  QV_LOG(QV_LEVEL_INFO, nullptr, "StaticData: ptr(%p, %p), size(%u)", m_ptr,
         static_cast<const void*>(GetData()), static_cast<unsigned>(m_size));
  // Only the bytes actually held stand for the recorded range.
  size_t published = std::min(m_uiBufferSize, m_size);
  if (published > 0) QVBufMap_Set(context, m_ptr, GetData(), published);
  return 0;
}

}  // namespace QV
