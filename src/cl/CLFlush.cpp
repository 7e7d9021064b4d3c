/*
 * Wraps the shared queue-call replay in a trace section that lasts until it returns.
 */
#include "cl/CLFlush.h"

#include "TraceSections.h"

namespace QV {

int CCLFlush::Run(QVProgramType stage, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  return CCLQueueCallT::Run(stage, context);
}

}  // namespace QV
