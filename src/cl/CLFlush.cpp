#include "cl/CLFlush.h"

#include "TraceSections.h"
#include "cl/OpenCL.h"

namespace QV {

cl_int CCLFlush::Call(cl_command_queue queue) { return QV::clFlush(queue); }

int CCLFlush::Run(QVProgramType stage, CContextLocal* context) {
  CScopedTrace trace(ms_kRTTI.GetName());
  return CCLQueueCallT::Run(stage, context);
}

}  // namespace QV
