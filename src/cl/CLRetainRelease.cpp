/*
 * Defines the run-time type object of each table row's class, with CCLCommand as parent.
 */
#include "cl/CLRetainRelease.h"

namespace QV {

#define VORN_CL_RETAIN_RELEASE_RTTI(Class, Field, call, handleName, change, trace) \
  const CRTTI Class::ms_kRTTI(#Class, &CCLCommand::ms_kRTTI);
VORN_CL_RETAIN_RELEASE_CLASSES(VORN_CL_RETAIN_RELEASE_RTTI)
#undef VORN_CL_RETAIN_RELEASE_RTTI

}  // namespace QV
