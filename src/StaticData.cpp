#include "StaticData.h"

#include <algorithm>
#include <cstdint>

#include "ContextLocal.h"
#include "JsonLog.h"
#include "Stream.h"

namespace QV {

const CRTTI CStaticData::ms_kRTTI("CStaticData", &CCommand::ms_kRTTI);

void CStaticData::RegisterFactory() { RegisterClass(ms_kRTTI.GetName(), &CStaticData::Factory); }
CObject* CStaticData::Factory(CStream& stream) {
  return CStream::Create<CStaticData>(stream, "Factory");
}

void CStaticData::Load(CStream& stream, CMemberLink* link) {
  QV_TRACE("Load", "Load");
  CCommand::Load(stream, link);
  StreamReadHandle(stream, m_ptr);
  uint64_t size = 0;
  StreamRead(stream, size);
  m_size = static_cast<size_t>(size);
  StreamReadVector(stream, m_kBuffer);
}

void CStaticData::Save(CStream& stream) {
  QV_TRACE("Save", "Save");
  CCommand::Save(stream);
  StreamWriteHandle(stream, m_ptr);
  StreamWrite(stream, static_cast<uint64_t>(m_size));
  StreamWriteVector(stream, m_kBuffer);
}

int CStaticData::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetMemoryUsed()) + 16 +
                  static_cast<long long>(sizeof(m_kBuffer)) +
                  static_cast<long long>(m_kBuffer.size()));
}

int CStaticData::GetDiskUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetDiskUsed()) + 16 +
                  StreamBytesVector(m_kBuffer));
}

void CStaticData::Log(CJsonLog& log) const {
  CCommand::Log(log);
  log.Log("DiskUsed", "%d", GetDiskUsed());
  log.Log("m_ptr    ", "%p", m_ptr);
  log.Log("m_size   ", "%d", static_cast<int32_t>(static_cast<uint32_t>(m_size)));
  log.Log("m_kBuffer", "%p", static_cast<const void*>(GetData()));
}

int CStaticData::Record(const void* ptr, size_t size) {
  QV_TRACE("Record", "Record");
  m_ptr = ptr;
  m_size = size;
  if (ptr && size > 0)
    m_kBuffer.assign(static_cast<const char*>(ptr), static_cast<const char*>(ptr) + size);
  else
    m_kBuffer.clear();
  return 0;
}

int CStaticData::Allocate(size_t size) {
  m_kBuffer.resize(size);
  return 0;
}

int CStaticData::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  QV_LOG(QV_LEVEL_INFO, nullptr, "StaticData: ptr(%p, %p), size(%u)", m_ptr,
         static_cast<const void*>(GetData()), static_cast<unsigned>(m_size));
  // Only the bytes actually held stand for the recorded range.
  size_t published = std::min(m_kBuffer.size(), m_size);
  if (published > 0) QVBufMap_Set(context, m_ptr, GetData(), published);
  return 0;
}

}  // namespace QV
