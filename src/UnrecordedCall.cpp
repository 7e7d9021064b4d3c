#include "UnrecordedCall.h"

#include "CBoundary.h"
#include "JsonLog.h"
#include "Log.h"
#include "Payload.h"
#include "Program.h"
#include "Stream.h"

namespace QV {

const CRTTI CUnrecordedCall::ms_kRTTI("CUnrecordedCall", &CCommand::ms_kRTTI);

void CUnrecordedCall::RegisterFactory() { RegisterClass(ms_kRTTI.GetName(), &CUnrecordedCall::Factory); }
CObject* CUnrecordedCall::Factory(CStream& stream) {
  return CStream::Create<CUnrecordedCall>(stream, "Other");
}

void CUnrecordedCall::Load(CStream& stream, CMemberLink* link) {
  QV_TRACE("Other", "Load");
  CCommand::Load(stream, link);
  PayloadLoad(*this, stream, link);
}

void CUnrecordedCall::Save(CStream& stream) {
  QV_TRACE("Other", "Save");
  CCommand::Save(stream);
  PayloadSave(*this, stream);
}

int CUnrecordedCall::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetMemoryUsed()) +
                  static_cast<long long>(sizeof(m_szCall) + m_szCall.size()));
}

int CUnrecordedCall::GetDiskUsed() const { return PayloadDiskUsed(*this, CCommand::GetDiskUsed()); }

void CUnrecordedCall::Log(CJsonLog& log) const {
  CCommand::Log(log);
  log.Log("DiskUsed", "%d", GetDiskUsed());
  log.Log("m_szCall", "%s", m_szCall.c_str());
}

int CUnrecordedCall::Run(QVProgramType, CContextLocal*) {
  QV_TRACE("Other", "Run");
  QV_LOG(QV_LEVEL_ERROR2, nullptr, "'%s' was not recorded: the program cannot be replayed past it.",
         m_szCall.c_str());
  return QV_STATUS_NOT_RECORDABLE;
}

const CUnrecordedCall* FirstUnrecordedCall(CObject* root) { return FindFirst<CUnrecordedCall>(root); }

void LogFirstUnrecordedCall(CProgram* program) {
  if (!LogShown(QV_LEVEL_ERROR2)) return;
  GuardedVoid(__func__, [program] {
    if (const CUnrecordedCall* marker = FirstUnrecordedCall(program))
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "'%s' was not recorded: a replay of this program stops there.",
             marker->GetCall().c_str());
  });
}

}  // namespace QV
