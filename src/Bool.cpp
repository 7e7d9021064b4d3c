#include "Bool.h"

#include "Stream.h"

namespace QV {

const CRTTI CBool::ms_kRTTI("CBool", &CObject::ms_kRTTI);
const CRTTI CUpdateBool::ms_kRTTI("CUpdateBool", &CCommand::ms_kRTTI);

void CUpdateBool::Link(CStream& stream, CMemberLink* link) {
  CCommand::Link(stream, link);
  m_pkBool = StreamLinkObject<CBool>(stream, link);
}

bool CUpdateBool::RegisterUniqueObject(CStream& stream) {
  if (!CCommand::RegisterUniqueObject(stream)) return false;
  if (m_pkBool) m_pkBool->RegisterUniqueObject(stream);
  return true;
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
