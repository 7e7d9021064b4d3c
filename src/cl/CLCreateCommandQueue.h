// Records and replays clCreateCommandQueue; profiling adds event timestamps.
#ifndef VORN_CL_CLCREATECOMMANDQUEUE_H
#define VORN_CL_CLCREATECOMMANDQUEUE_H

#include "cl/CLCommand.h"

namespace QV {

// Must be replayed after the context command that publishes its device and context, and before the
// commands that look up its queue.
class CCLCreateCommandQueue : public CCLCommandT<CCLCreateCommandQueue> {
 public:
  CCLCreateCommandQueue() = default;
  CCLCreateCommandQueue(const CCLCreateCommandQueue& other) : CCLCommandT(other) {}

  int Record(cl_context context, cl_device_id device, cl_command_queue_properties properties,
             cl_command_queue queue);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  cl_command_queue GetCommandQueue() const { return m_cmdQueue; }

  // Payload: context, properties, device, queue.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    // This order is the stream format and differs from the order of the members; changing it would
    // make saved recordings load into the wrong fields.
    a.Handle(self.m_context);
    a.Value(self.m_properties);
    a.Handle(self.m_device);
    a.Handle(self.m_cmdQueue);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  cl_context m_context = nullptr;
  cl_device_id m_device = nullptr;
  uint64_t m_properties = 0;
  // Key under which Run publishes the live queue; it is never passed to OpenCL itself.
  cl_command_queue m_cmdQueue = nullptr;
};

}  // namespace QV

#endif
