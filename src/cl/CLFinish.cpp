/*
 * Forwards clFinish to the QV dispatch function and returns its error code.
 */
#include "cl/CLFinish.h"

#include "cl/OpenCL.h"

namespace QV {

cl_int CCLFinish::Call(cl_command_queue queue) { return QV::clFinish(queue); }

}  // namespace QV
