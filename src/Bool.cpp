#include "Bool.h"

#include "JsonLog.h"
#include "Payload.h"
#include "Stream.h"

namespace QV {

const CRTTI CBool::ms_kRTTI("CBool", &CObject::ms_kRTTI);
const CRTTI CUpdateBool::ms_kRTTI("CUpdateBool", &CCommand::ms_kRTTI);

void CBool::RegisterFactory() { RegisterClass(ms_kRTTI.GetName(), &CBool::Factory); }
CObject* CBool::Factory(CStream& stream) { return CStream::Create<CBool>(stream, "Other"); }

void CBool::Load(CStream& stream, CMemberLink* link) {
  QV_TRACE("Other", "Load");
  CObject::Load(stream, link);
  PayloadLoad(*this, stream, link);
}

void CBool::Save(CStream& stream) {
  QV_TRACE("Other", "Save");
  CObject::Save(stream);
  PayloadSave(*this, stream);
}

int CBool::GetDiskUsed() const { return PayloadDiskUsed(*this, CObject::GetDiskUsed()); }

void CBool::Log(CJsonLog& log) const {
  CObject::Log(log);
  log.Log("DiskUsed", "%d", GetDiskUsed());
  log.Log("m_bValue", "%d", m_bValue ? 1 : 0);
}

void CUpdateBool::RegisterFactory() { RegisterClass(ms_kRTTI.GetName(), &CUpdateBool::Factory); }
CObject* CUpdateBool::Factory(CStream& stream) { return CStream::Create<CUpdateBool>(stream, "Other"); }

void CUpdateBool::Load(CStream& stream, CMemberLink* link) {
  QV_TRACE("Other", "Load");
  CCommand::Load(stream, link);
  PayloadLoad(*this, stream, link);
}

void CUpdateBool::Link(CStream& stream, CMemberLink* link) {
  CCommand::Link(stream, link);
  m_pkBool = StreamLinkObject<CBool>(stream, link);
}

bool CUpdateBool::RegisterUniqueObject(CStream& stream) {
  if (!CCommand::RegisterUniqueObject(stream)) return false;
  if (m_pkBool) m_pkBool->RegisterUniqueObject(stream);
  return true;
}

void CUpdateBool::Save(CStream& stream) {
  QV_TRACE("Other", "Save");
  CCommand::Save(stream);
  PayloadSave(*this, stream);
}

int CUpdateBool::GetDiskUsed() const { return PayloadDiskUsed(*this, CCommand::GetDiskUsed()); }

void CUpdateBool::Log(CJsonLog& log) const {
  CCommand::Log(log);
  log.Log("DiskUsed", "%d", GetDiskUsed());
}

int CUpdateBool::Run(QVProgramType, CContextLocal*) {
  QV_TRACE("Other", "Run");
  if (!m_pkBool) {
    QV_LOG(QV_LEVEL_ERROR, nullptr, "bool is null");
    return QV_STATUS_CL_CALL_FAILED;
  }
  m_pkBool->Set(m_bSetValue);
  return 0;
}

}  // namespace QV
