// Marker command: runs and does nothing.
#ifndef VORN_DUMMYCOMMAND_H
#define VORN_DUMMYCOMMAND_H

#include "Object.h"

namespace QV {

class CDummyCommand : public CCommand {
 public:
  CDummyCommand() = default;
  CDummyCommand(const CDummyCommand& other) = default;

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  CObject* CopyConstructTo() const override { return new CDummyCommand(*this); }
  void Load(CStream& stream, CMemberLink* link) override;
  void Save(CStream& stream) override;
  using CCommand::Run;
  int Run(QVProgramType stage, CContextLocal* context) override;

  static const CRTTI ms_kRTTI;
  static void RegisterFactory();
  static CObject* Factory(CStream& stream);
};

}  // namespace QV

#endif
