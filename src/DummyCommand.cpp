#include "DummyCommand.h"

#include "Stream.h"

namespace QV {

const CRTTI CDummyCommand::ms_kRTTI("CDummyCommand", &CCommand::ms_kRTTI);

int CDummyCommand::Run(QVProgramType, CContextLocal*) {
  QV_TRACE("Other", "Run");
  return 0;
}

}  // namespace QV
