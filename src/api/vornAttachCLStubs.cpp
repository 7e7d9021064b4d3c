// The recording functions of the calls that cannot be recorded: one per stub
// row of the call table, with the parameters of its prototype; none of them
// reads an argument.
#include "CBoundary.h"
#include "Log.h"
#include "cl/AttachParams.h"
#include "cl/OpenCL.h"
#include "vorn/vornAttachCL.h"

namespace {

int NotImplemented(const char* name) {
  return QV::GuardedEntry("Attach", name, [] {
    QV_LOG(QV_LEVEL_WARN, nullptr, "no implementation for recording");
    return QV_STATUS_NOT_RECORDABLE;
  });
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define VORN_CL_CALL(name, kind, ret, params, args)
#define VORN_CL_STUB(name, kind, ret, params, args) \
  extern "C" VORN_API int Vorn_Attach##name VORN_PARAMS_Vorn_Attach##name { \
    return NotImplemented("Vorn_Attach" #name);                            \
  }
#include "cl/calls.def"
#pragma GCC diagnostic pop
