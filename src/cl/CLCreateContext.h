// Records and replays clCreateContext; at replay the devices are matched by name.
#ifndef VORN_CL_CLCREATECONTEXT_H
#define VORN_CL_CLCREATECONTEXT_H

#include <map>
#include <string>
#include <vector>

#include "cl/CLCommand.h"

namespace QV {

class CCLCreateContext : public CCLCommandT<CCLCreateContext> {
 public:
  using DeviceMap = std::map<std::string, cl_device_id>;
  using VersionMap = std::map<std::string, std::string>;

  CCLCreateContext() = default;
  CCLCreateContext(const CCLCreateContext& other) : CCLCommandT(other) {}

  int Record(const cl_context_properties* properties, cl_uint num_devices,
             const cl_device_id* devices, cl_context context);
  int Run(QVProgramType stage, CContextLocal* context) override;
  using CCLCommand::Run;

  // Fills both maps (name -> device, name -> version) from the driver;
  // QV_STATUS_OK, or QV_STATUS_DEVICE_MISMATCH when a query failed or two
  // devices share a name.
  int GetDeviceInfo(cl_uint num_devices, const cl_device_id* devices, DeviceMap& ids,
                    VersionMap& versions) const;
  // Values Record keeps of a property list: 0 for NULL, else 2 n + 1.
  int GetPropertyCount(const cl_context_properties* properties) const;
  // Sets the value of every CL_CONTEXT_PLATFORM pair to `platform`.
  void ReplacePropertyContext(cl_platform_id& platform);

  cl_context GetContext() const { return m_context; }
  const VersionMap& GetDeviceVersion() const { return m_deviceVersions; }
  const DeviceMap& GetDeviceIds() const { return m_deviceIds; }
  const std::vector<cl_context_properties>& GetProperties() const { return m_kProperties; }

  // Payload: properties, device count m, m x (name, device), m x (name,
  // version), context. The version list follows the device list, one entry
  // per device ("" for a device without a version), so it needs no count.
  template <class Self, class A>
  static void Fields(Self& self, A& a);
  void LogFields(CJsonLog& log) const;

  static const CRTTI ms_kRTTI;

 private:
  // The property list handed to the driver at replay (empty for NULL).
  std::vector<cl_context_properties> BuildProperties(CContextLocal* context) const;

  std::vector<cl_context_properties> m_kProperties;
  DeviceMap m_deviceIds;
  VersionMap m_deviceVersions;
  cl_context m_context = nullptr;
};

template <class Self, class A>
void CCLCreateContext::Fields(Self& self, A& a) {
  a.Vector(self.m_kProperties);
  int32_t count = static_cast<int32_t>(self.m_deviceIds.size());
  // Each device takes at least 4 + 8 bytes and its version entry 4 + 4.
  a.Count(count, 20);
  if constexpr (A::kLoad) {
    self.m_deviceIds.clear();
    self.m_deviceVersions.clear();
    for (int32_t i = 0; i < count && !a.Failed(); ++i) {
      std::string name;
      cl_device_id device = nullptr;
      a.String(name);
      a.Handle(device);
      self.m_deviceIds[name] = device;
    }
    for (int32_t i = 0; i < count && !a.Failed(); ++i) {
      std::string name, version;
      a.String(name);
      a.String(version);
      if (!version.empty()) self.m_deviceVersions[name] = version;
    }
  } else {
    static const std::string kNone;
    for (const auto& entry : self.m_deviceIds) {
      a.String(entry.first);
      a.Handle(entry.second);
    }
    for (const auto& entry : self.m_deviceIds) {
      auto it = self.m_deviceVersions.find(entry.first);
      a.String(entry.first);
      a.String(it == self.m_deviceVersions.end() ? kNone : it->second);
    }
  }
  a.Handle(self.m_context);
}

}  // namespace QV

#endif
