// Records and replays clFinish.
#ifndef VORN_CL_CLFINISH_H
#define VORN_CL_CLFINISH_H

#include "cl/CLQueueCall.h"
#include "cl/OpenCL.h"

namespace QV {

// Gives the shared queue-call template the dispatch function and its name; it adds no recorded
// fields of its own.
class CCLFinish : public CCLQueueCallT<CCLFinish> {
 public:
  CCLFinish() = default;
  CCLFinish(const CCLFinish& other) : CCLQueueCallT(other) {}

  static constexpr const char* kCallName = "clFinish";
  static constexpr cl_int (*Call)(cl_command_queue) = &QV::clFinish;

  static const CRTTI ms_kRTTI;
};

}  // namespace QV

#endif
