#include "UnrecordedCall.h"

#include "CBoundary.h"
#include "JsonLog.h"
#include "Log.h"
#include "Program.h"

namespace QV {

const CRTTI CUnrecordedCall::ms_kRTTI("CUnrecordedCall", &CCommand::ms_kRTTI);

int CUnrecordedCall::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetMemoryUsed()) +
                  static_cast<long long>(sizeof(m_szCall) + m_szCall.size()));
}

void CUnrecordedCall::LogFields(CJsonLog& log) const { log.Log("m_szCall", "%s", m_szCall.c_str()); }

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
