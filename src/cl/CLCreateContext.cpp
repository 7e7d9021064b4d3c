/*
 * Rebuilds a recorded context on the devices of the running machine. Recording keeps the property
 * list and maps device names to handles and versions, since handle values mean nothing in another
 * process. The replay takes the first platform, puts it in the properties, pairs recorded and live
 * devices by name, and creates the context only if each recorded name was found. Devices and
 * context are published, so later commands can resolve both.
 */
#include "cl/CLCreateContext.h"

#include "cl/ArmExtensions.h"
#include "cl/CLDeviceQueries.h"
#include "cl/OpenCL.h"

namespace QV {

namespace {

// Size of the device array in Run, and the limit on how many live devices are considered.
constexpr cl_uint kMaxDevices = 32;

}  // namespace

// Counts the values including the closing 0: a platform key, its value and 0 give n = 1 and so 3,
// a lone 0 gives 1, and a null list gives 0. The list must be terminated, as nothing else ends the
// loop.
int CCLCreateContext::GetPropertyCount(const cl_context_properties* properties) const {
  if (!properties) return 0;
  int n = 0;
  while (properties[2 * n] > 0) ++n;
  return 2 * n + 1;
}

int CCLCreateContext::Record(const cl_context_properties* properties, cl_uint num_devices,
                             const cl_device_id* devices, cl_context context) {
  QV_TRACE("Record", "Record");
  m_context = context;
  int count = GetPropertyCount(properties);
  m_kProperties.assign(properties, properties + count);
  int status = GetDeviceInfo(num_devices, devices, m_deviceIds, m_deviceVersions);
  if (status != QV_STATUS_OK)
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLCreateContext::Record: GetDeviceInfo() is failed(%d)", status);
  return status;
}

// The name is the key, so two devices with the same name share one entry and the later handle
// wins. Two such devices leave one entry for a num_devices of 2, which gives
// QV_STATUS_DEVICE_MISMATCH, as does a name or version that can't be read. The maps keep what was
// gathered even then.
int CCLCreateContext::GetDeviceInfo(cl_uint num_devices, const cl_device_id* devices,
                                    DeviceMap& ids, VersionMap& versions) const {
  ids.clear();
  versions.clear();
  for (cl_uint i = 0; devices && i < num_devices; ++i) {
    std::string name, version;
    if (!CLGetDeviceText(devices[i], CL_DEVICE_NAME, name)) continue;
    ids[name] = devices[i];
    if (CLGetDeviceText(devices[i], CL_DEVICE_VERSION, version)) versions[name] = version;
  }
  return (ids.size() == num_devices && versions.size() == num_devices) ? QV_STATUS_OK : QV_STATUS_DEVICE_MISMATCH;
}

// The recorded platform is a handle of the recording process. It is overwritten in m_kProperties
// itself, so this must come before BuildProperties copies the list; a repeated run simply
// overwrites it again.
void CCLCreateContext::ReplacePropertyContext(cl_platform_id& platform) {
  for (size_t i = 0; i + 1 < m_kProperties.size() && m_kProperties[i] > 0; i += 2)
    if (m_kProperties[i] == CL_CONTEXT_PLATFORM)
      m_kProperties[i + 1] = reinterpret_cast<cl_context_properties>(platform);
}

std::vector<cl_context_properties> CCLCreateContext::BuildProperties(CContextLocal* context) const {
  const std::vector<long> none;
  const std::vector<long>& extended = context ? context->GetCLContextExtendedProp() : none;
  std::vector<cl_context_properties> list;
  // An empty result makes Run pass a null property pointer.
  if (m_kProperties.empty() && extended.empty()) return list;
  // Whole pairs up to the terminator; the list always ends in a 0 key.
  auto appendPairs = [&list](const auto& values, bool dropPrintf) {
    for (size_t i = 0; i + 1 < values.size() && values[i] > 0; i += 2) {
      cl_context_properties key = values[i];
      if (dropPrintf && (key == CL_PRINTF_CALLBACK_ARM || key == CL_PRINTF_BUFFERSIZE_ARM)) continue;
      list.push_back(key);
      list.push_back(values[i + 1]);
    }
  };
  // Recorded printf properties hold an address of the recording process;
  // the dispatch adds live ones where the device supports them.
  appendPairs(m_kProperties, true);
  // For example, recorded platform and printf callback pairs with one extended pair give the
  // platform pair, the extended pair and 0, so 5 values.
  appendPairs(extended, false);
  list.push_back(0);
  if (!extended.empty())
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateContext: add %d extended properties, total size %d",
           static_cast<int>(extended.size()), static_cast<int>(list.size()));
  return list;
}

int CCLCreateContext::Run(QVProgramType, CContextLocal* context) {
  QV_TRACE("Run", "Run");
  CCLRun run(ms_kRTTI.GetName(), context);

  cl_platform_id platform = nullptr;
  if (!run.Check(QV::clGetPlatformIDs(1, &platform, nullptr), "clGetPlatformIDs", "is failed"))
    return run.Status();
  ReplacePropertyContext(platform);

  cl_device_id devices[kMaxDevices] = {};
  cl_uint count = 0;
  if (!run.Check(QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, kMaxDevices, devices, &count),
                 "clGetDeviceIDs", "is failed"))
    return run.Status();
  DeviceMap liveIds;
  VersionMap liveVersions;
  // clGetDeviceIDs reports how many devices exist, not how many it wrote: with 40 present only 32
  // are in the array. The status is not needed here, because the name match below decides.
  GetDeviceInfo(count < kMaxDevices ? count : kMaxDevices, devices, liveIds, liveVersions);

  std::vector<cl_device_id> selected;
  for (const auto& entry : m_deviceIds) {
    auto live = liveIds.find(entry.first);
    if (live == liveIds.end()) continue;
    // Published before the context exists, since commands such as the queue creation look the
    // device up on their own.
    run.Publish(entry.second, live->second);
    selected.push_back(live->second);
  }
  // Extra live devices do no harm, but two recorded names with one found stop here, before a
  // context is made on fewer devices than recorded.
  if (selected.size() != m_deviceIds.size()) {
    run.Fail(QV_STATUS_DEVICE_MISMATCH, "device count isn't matched");
    return run.Status();
  }

  std::vector<cl_context_properties> properties = BuildProperties(context);
  cl_int err = CL_SUCCESS;
  cl_context live = QV::clCreateContext(properties.empty() ? nullptr : properties.data(),
                                    static_cast<cl_uint>(selected.size()),
                                    selected.empty() ? nullptr : selected.data(), nullptr, nullptr, &err);
  if (!run.Check(err, "clCreateContext", "is failed")) return run.Status();
  run.Publish(m_context, live);
  QV_LOG(QV_LEVEL_INFO, nullptr, "CCLCreateContext: context(%p, %p)", static_cast<void*>(m_context),
         static_cast<void*>(live));
  return QV_STATUS_OK;
}

void CCLCreateContext::LogFields(CJsonLog& log) const {
  log.Log("m_context", "%p", static_cast<void*>(m_context));
  std::vector<std::string> ids, versions;
  // Each map is flattened to name, value, name, value, so one device adds two strings.
  for (const auto& entry : m_deviceIds) {
    ids.push_back(entry.first);
    ids.push_back(Format("%p", static_cast<void*>(entry.second)));
  }
  for (const auto& entry : m_deviceVersions) {
    versions.push_back(entry.first);
    versions.push_back(entry.second);
  }
  log.Log("m_deviceIds", ids);
  log.Log("m_deviceVersions", versions);
}

}  // namespace QV
