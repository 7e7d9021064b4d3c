// Marker command: runs and does nothing.
#ifndef VORN_DUMMYCOMMAND_H
#define VORN_DUMMYCOMMAND_H

#include "Object.h"
#include "ObjectT.h"

namespace QV {

class CDummyCommand : public CObjectT<CDummyCommand, CCommand> {
 public:
  CDummyCommand() = default;
  CDummyCommand(const CDummyCommand& other) = default;

  // A marker's dump has the object's keys only, no "DiskUsed".
  void Log(CJsonLog& log) const override { CCommand::Log(log); }
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  // Payload: none.
  template <class Self, class A>
  static void Fields(Self&, A&) {}

  static const CRTTI ms_kRTTI;
  static constexpr const char* kTraceTag = "Other";
};

}  // namespace QV

#endif
