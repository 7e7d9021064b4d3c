// Marker of a call that was made while recording but could not be recorded:
// a replay that reaches it stops there, naming the call.
#ifndef VORN_UNRECORDEDCALL_H
#define VORN_UNRECORDEDCALL_H

#include <string>

#include "Object.h"
#include "ObjectT.h"

namespace QV {

class CUnrecordedCall : public CObjectT<CUnrecordedCall, CCommand> {
 public:
  CUnrecordedCall() = default;
  explicit CUnrecordedCall(const char* call) : m_szCall(call ? call : "") {}
  CUnrecordedCall(const CUnrecordedCall& other) : CObjectT(other), m_szCall(other.m_szCall) {}

  int GetMemoryUsed() const override;
  void LogFields(CJsonLog& log) const;
  using CCommand::Run;
  // Logs the call and answers QV_STATUS_NOT_RECORDABLE.
  int Run(QVProgramType stage, CContextLocal* context) override;

  const std::string& GetCall() const { return m_szCall; }

  // Payload: the call's name.
  template <class Self, class A>
  static void Fields(Self& self, A& a) { a.String(self.m_szCall); }

  static const CRTTI ms_kRTTI;
  static constexpr const char* kTraceTag = "Other";

 private:
  std::string m_szCall;
};

// The first marker in root's tree (search order), or null.
const CUnrecordedCall* FirstUnrecordedCall(CObject* root);

// Logs, at level 2, the first unrecorded call that program holds, if any:
// told when the program is popped, so that it is known before any replay.
void LogFirstUnrecordedCall(CProgram* program);

}  // namespace QV

#endif
