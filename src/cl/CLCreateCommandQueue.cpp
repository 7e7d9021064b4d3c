/*
 * Creates a queue again on the live device and context, and publishes it under the recorded handle
 * for the commands that use it. Both must have been published before, which CCLCreateContext does
 * when it runs.
 */
#include "cl/CLCreateCommandQueue.h"

#include "cl/OpenCL.h"

namespace QV {

int CCLCreateCommandQueue::Record(cl_context context, cl_device_id device,
                                  cl_command_queue_properties properties, cl_command_queue queue) {
  QV_TRACE("Record", "Record");
  m_context = context;
  m_device = device;
  m_properties = properties;
  m_cmdQueue = queue;
  return QV_STATUS_OK;
}

int CCLCreateCommandQueue::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_device_id device = run.Handle(m_device, "deviceId");
  cl_context liveContext = run.Handle(m_context, "context");
  if (run.Failed()) return run.Status();

  cl_command_queue_properties properties = m_properties;
  // Event timestamps can be read only from a queue created with this flag, so profiling switched
  // on later doesn't reach existing queues. The bit goes into a local copy: recorded properties 0
  // become 2 for the call, while m_properties stays 0.
  if (CLProfiling()) properties |= CL_QUEUE_PROFILING_ENABLE;
  cl_int err = CL_SUCCESS;
  cl_command_queue queue = QV::clCreateCommandQueue(liveContext, device, properties, &err);
  if (!run.Check(err, "clCreateCommandQueue")) return run.Status();
  run.Publish(m_cmdQueue, queue);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateCommandQueue: cmdQueue(%p, %p)",
         static_cast<void*>(m_cmdQueue), static_cast<void*>(queue));
  return QV_STATUS_OK;
}

void CCLCreateCommandQueue::LogFields(CJsonLog& log) const {
  log.Log("m_context   ", "%p", static_cast<void*>(m_context));
  log.Log("m_cmdQueue  ", "%p", static_cast<void*>(m_cmdQueue));
  log.Log("m_properties", "%p", reinterpret_cast<void*>(static_cast<uintptr_t>(m_properties)));
}

}  // namespace QV
