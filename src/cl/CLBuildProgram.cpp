#include "cl/CLBuildProgram.h"

#include "ContextGlobal.h"
#include "cl/CLDeviceQueries.h"
#include "cl/OpenCL.h"

namespace QV {

cl_int CLGetProgramDevices(cl_program program, std::vector<cl_device_id>& devices, const char*& query) {
  devices.clear();
  cl_uint count = 0;
  query = "CL_PROGRAM_NUM_DEVICES";
  cl_int err = QV::clGetProgramInfo(program, CL_PROGRAM_NUM_DEVICES, sizeof(count), &count, nullptr);
  if (err != CL_SUCCESS) return err;
  query = "CL_PROGRAM_DEVICES";
  devices.resize(count);
  err = QV::clGetProgramInfo(program, CL_PROGRAM_DEVICES, count * sizeof(cl_device_id),
                             devices.empty() ? nullptr : devices.data(), nullptr);
  if (err != CL_SUCCESS) devices.clear();
  return err;
}

int CCLBuildProgram::GetDeviceCLVersion(cl_program program, std::vector<std::string>& versions) {
  std::vector<cl_device_id> devices;
  const char* query = nullptr;
  cl_int err = CLGetProgramDevices(program, devices, query);
  if (err != CL_SUCCESS) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLBuildProgram: clGetProgramInfo %s is failed(%d)", query, err);
    return QV_STATUS_PROGRAM_INFO_FAILED;
  }
  size_t found = 0;
  for (cl_device_id device : devices) {
    std::string version;
    if (!CLGetDeviceText(device, CL_DEVICE_VERSION, version)) continue;
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLBuildProgram: the CL Device Version is %s", version.c_str());
    versions.push_back(version);
    ++found;
  }
  return found == devices.size() ? QV_STATUS_OK : QV_STATUS_DEVICE_MISMATCH;
}

int CCLBuildProgram::Record(cl_program program, cl_uint num_devices, const cl_device_id* device_list,
                            const char* options) {
  QV_TRACE("Record", "Record");
  m_program = program;
  CLRecordList(m_kDeviceList, device_list, num_devices);
  if (options) {
    m_szOptions = options;
    QV_LOG(QV_LEVEL_INFO, nullptr, "CCLBuildProgram::Record: options(%s)", options);
  }
  int status = GetDeviceCLVersion(program, m_deviceCLVersion);
  if (status != QV_STATUS_OK)
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLBuildProgram::Record: GetDeviceCLVersion() is failed(%d)", status);
  return status;
}

int CCLBuildProgram::CheckDeviceVersions(cl_program live) const {
  std::vector<std::string> versions;
  int status = GetDeviceCLVersion(live, versions);
  if (status != QV_STATUS_OK) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLBuildProgram: GetDeviceCLVersion() is failed(%d)", status);
    return status;
  }
  if (versions != m_deviceCLVersion) {
    std::string text = "CCLBuildProgram: the Device Version is different.\n\tRecord Stage...\n";
    for (const std::string& v : m_deviceCLVersion) text += "\t\t" + v + "\n";
    text += "\tPlay Stage...\n";
    for (const std::string& v : versions) text += "\t\t" + v + "\n";
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "%s", text.c_str());
  }
  return QV_STATUS_CL_CALL_FAILED;
}

int CCLBuildProgram::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);
  cl_program program = run.Handle(m_program, "program");
  std::vector<cl_device_id> devices = run.Devices(m_kDeviceList, m_kDeviceList.size(), "deviceList");
  if (run.Failed()) return run.Status();
  const char* options = m_szOptions.empty() ? nullptr : m_szOptions.c_str();
  cl_int err = QV::clBuildProgram(program, static_cast<cl_uint>(devices.size()),
                                  devices.empty() ? nullptr : devices.data(), options, nullptr, nullptr);
  if (!run.Check(err, "clBuildProgram", "is failed"))
    return err == CL_INVALID_BINARY ? CheckDeviceVersions(program) : run.Status();
  CContextGlobal::GetInstance().RecordProgramBuildOption(program, m_szOptions.c_str());
  return QV_STATUS_OK;
}

void CCLBuildProgram::LogFields(CJsonLog& log) const {
  log.Log("m_program  ", "%p", static_cast<void*>(m_program));
  log.Log("m_szOptions", "%s", m_szOptions.c_str());
  log.Log("m_deviceCLVersion", m_deviceCLVersion);
}

}  // namespace QV
