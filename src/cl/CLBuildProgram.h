// Records and replays clBuildProgram; a replayed CL_INVALID_BINARY compares
// the device versions of the recording with the live ones.
#ifndef VORN_CL_CLBUILDPROGRAM_H
#define VORN_CL_CLBUILDPROGRAM_H

#include <string>
#include <vector>

#include "cl/CLCommand.h"

namespace QV {

// The devices of a live program (CL_PROGRAM_NUM_DEVICES, then
// CL_PROGRAM_DEVICES). On failure the OpenCL code, with the name of the
// query that failed in `query`.
cl_int CLGetProgramDevices(cl_program program, std::vector<cl_device_id>& devices, const char*& query);

class CCLBuildProgram : public CCLCommandT<CCLBuildProgram> {
 public:
  CCLBuildProgram() = default;
  // Carries the program, devices and options; the versions start empty.
  CCLBuildProgram(const CCLBuildProgram& other)
      : CCLCommandT(other),
        m_program(other.m_program),
        m_kDeviceList(other.m_kDeviceList),
        m_szOptions(other.m_szOptions) {}

  // 0, or the status of GetDeviceCLVersion (the command is kept either way).
  int Record(cl_program program, cl_uint num_devices, const cl_device_id* device_list, const char* options);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Appends the CL_DEVICE_VERSION text of each device of a live program;
  // QV_STATUS_OK; QV_STATUS_PROGRAM_INFO_FAILED when the program's devices
  // cannot be read, QV_STATUS_DEVICE_MISMATCH when a device's version cannot.
  static int GetDeviceCLVersion(cl_program program, std::vector<std::string>& versions);

  cl_program GetProgram() const { return m_program; }
  const std::vector<cl_device_id>& GetDeviceList() const { return m_kDeviceList; }
  const std::string& GetOptions() const { return m_szOptions; }
  const std::vector<std::string>& GetDeviceCLVersions() const { return m_deviceCLVersion; }

  // Payload: program, devices, options, versions.
  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.m_program);
    a.Vector(self.m_kDeviceList);
    a.String(self.m_szOptions);
    a.Strings(self.m_deviceCLVersion);
  }
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  // After CL_INVALID_BINARY: logs the versions when they differ;
  // QV_STATUS_CL_CALL_FAILED, or the status of the version query.
  int CheckDeviceVersions(cl_program live) const;

  cl_program m_program = nullptr;
  std::vector<cl_device_id> m_kDeviceList;
  std::string m_szOptions;
  std::vector<std::string> m_deviceCLVersion;
};

}  // namespace QV

#endif
