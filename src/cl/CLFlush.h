// Records and replays clFlush, inside a trace section. The dispatch's flush
// hook may make the flush wait for the queue to finish.
#ifndef VORN_CL_CLFLUSH_H
#define VORN_CL_CLFLUSH_H

#include "cl/CLQueueCall.h"
#include "cl/OpenCL.h"

namespace QV {

class CCLFlush : public CCLQueueCallT<CCLFlush> {
 public:
  CCLFlush() = default;
  CCLFlush(const CCLFlush& other) : CCLQueueCallT(other) {}

  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  static constexpr const char* kCallName = "clFlush";
  static constexpr cl_int (*Call)(cl_command_queue) = &QV::clFlush;

  static const CRTTI ms_kRTTI;
};

}  // namespace QV

#endif
