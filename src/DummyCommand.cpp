#include "DummyCommand.h"

#include "Stream.h"

namespace QV {

const CRTTI CDummyCommand::ms_kRTTI("CDummyCommand", &CCommand::ms_kRTTI);

void CDummyCommand::RegisterFactory() { RegisterClass(ms_kRTTI.GetName(), &CDummyCommand::Factory); }
CObject* CDummyCommand::Factory(CStream& stream) {
  return CStream::Create<CDummyCommand>(stream, "Other");
}

void CDummyCommand::Load(CStream& stream, CMemberLink* link) {
  QV_TRACE("Other", "Load");
  CCommand::Load(stream, link);
}

void CDummyCommand::Save(CStream& stream) {
  QV_TRACE("Other", "Save");
  CCommand::Save(stream);
}

int CDummyCommand::Run(QVProgramType, CContextLocal*) {
  QV_TRACE("Other", "Run");
  return 0;
}

}  // namespace QV
