#include "cl/CLCreateProgramWithBinary.h"

#include <algorithm>

#include "LogFile.h"
#include "cl/OpenCL.h"

namespace QV {

int CCLCreateProgramWithBinary::Record(cl_context context, cl_uint num_devices, const cl_device_id* device_list,
                                       const size_t* lengths, const unsigned char** binaries, cl_program program) {
  QV_TRACE("Record", "Record");
  m_context = context;
  CLRecordList(m_kDeviceList, device_list, num_devices);
  m_binaries.assign(num_devices, Binary());
  for (cl_uint i = 0; lengths && binaries && i < num_devices; ++i)
    CLRecordList(m_binaries[i], binaries[i], lengths[i]);
  m_program = program;
  return QV_STATUS_OK;
}

int CCLCreateProgramWithBinary::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_context liveContext = run.Handle(m_context, "context");
  std::vector<cl_device_id> devices = run.Devices(m_kDeviceList, m_kDeviceList.size(), "deviceIDs[i]");
  if (run.Failed()) return run.Status();

  // A loaded command may hold fewer binaries than devices: pass the pairs it has.
  const size_t count = std::min(devices.size(), m_binaries.size());
  std::vector<size_t> sizes(count);
  std::vector<const unsigned char*> addresses(count);
  std::vector<cl_int> statuses(count, CL_SUCCESS);
  for (size_t i = 0; i < count; ++i) {
    sizes[i] = m_binaries[i].size();
    addresses[i] = m_binaries[i].data();
  }
  cl_int err = CL_SUCCESS;
  cl_program program = QV::clCreateProgramWithBinary(
      liveContext, static_cast<cl_uint>(count), count ? devices.data() : nullptr, count ? sizes.data() : nullptr,
      count ? addresses.data() : nullptr, count ? statuses.data() : nullptr, &err);
  if (!run.Check(err, "clCreateProgramWithBinary")) return run.Status();
  for (size_t i = 0; i < count; ++i) {
    if (statuses[i] == CL_SUCCESS) continue;
    run.Fail(QV_STATUS_CL_CALL_FAILED, "clCreateProgramWithBinary binary_status[%d] is fail(%d)", static_cast<int>(i),
             statuses[i]);
    if (program) QV::clReleaseProgram(program);
    return run.Status();
  }
  // A program recorded as 0 cannot be referred to by any later command.
  if (!m_program) {
    if (program) QV::clReleaseProgram(program);
    return QV_STATUS_OK;
  }
  run.Publish(m_program, program);
  return QV_STATUS_OK;
}

void CCLCreateProgramWithBinary::LogFields(CJsonLog& log) const {
  log.Log("m_context ", "%p", static_cast<void*>(m_context));
  log.Log("m_program ", "%p", static_cast<void*>(m_program));
  std::vector<std::string> binaries;
  for (const Binary& b : m_binaries)
    binaries.push_back(Format("%p - %d", static_cast<const void*>(b.data()), static_cast<int>(b.size())));
  log.Log("m_binaries", binaries);
}

}  // namespace QV
