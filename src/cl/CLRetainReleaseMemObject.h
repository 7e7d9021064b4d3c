// The memory-object retain and release. Record also keeps the global
// recording context's memory map, so that a memory object the application
// released is no longer taken for a kernel argument; the release accepts
// external memory the client did not bind for the replay.
#ifndef VORN_CL_CLRETAINRELEASEMEMOBJECT_H
#define VORN_CL_CLRETAINRELEASEMEMOBJECT_H

#include "cl/CLRetainRelease.h"

namespace QV {

class CCLRetainMemObject
    : public VORN_CL_RETAIN_RELEASE_BASE(CCLRetainMemObject, CCLMemField, clRetainMemObject,
                                         Retain, false) {
 public:
  VORN_CL_RETAIN_RELEASE_NAMES(clRetainMemObject, "mem")
  static const CRTTI ms_kRTTI;

  // Also counts one more reference of a memory object the global memory map knows.
  int Record(cl_mem mem);
};

class CCLReleaseMemObject
    : public VORN_CL_RETAIN_RELEASE_BASE(CCLReleaseMemObject, CCLMemField, clReleaseMemObject,
                                         Release, true) {
 public:
  // The handle name is unused: Run states its own messages.
  VORN_CL_RETAIN_RELEASE_NAMES(clReleaseMemObject, "clMem")
  static const CRTTI ms_kRTTI;

  // Also counts one reference less in the global memory map.
  int Record(cl_mem mem);
  // An unbound external buffer (entry {NULL, type 1}) is left alone with a warning.
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;
};

}  // namespace QV

#endif
