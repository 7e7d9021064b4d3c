#include "cl/CLFinish.h"

#include "cl/OpenCL.h"

namespace QV {

const CRTTI CCLFinish::ms_kRTTI("CCLFinish", &CCLCommand::ms_kRTTI);

cl_int CCLFinish::Call(cl_command_queue queue) { return QV::clFinish(queue); }

}  // namespace QV
