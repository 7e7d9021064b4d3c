#include "cl/CLDeviceQueries.h"

#include <cstring>

#include "Log.h"
#include "cl/OpenCL.h"
#include "vorn/QVTypes.h"

namespace QV {

bool CLGetDeviceText(cl_device_id device, cl_device_info what, std::string& out) {
  char text[128] = {};
  if (QV::clGetDeviceInfo(device, what, sizeof(text), text, nullptr) != CL_SUCCESS) return false;
  out.assign(text, strnlen(text, sizeof(text)));
  return true;
}

int CLUtils::GetOpenCLDeviceInfo(std::map<std::string, std::string>& info) {
  cl_platform_id platform = nullptr;
  cl_int err = QV::clGetPlatformIDs(1, &platform, nullptr);
  if (err != CL_SUCCESS) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "GetOpenCLDeviceInfo: clGetPlatformIDs is failed(%d)", err);
    return QV_STATUS_CL_CALL_FAILED;
  }
  constexpr cl_uint kMaxDevices = 32;
  cl_device_id devices[kMaxDevices] = {};
  cl_uint count = 0;
  err = QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, kMaxDevices, devices, &count);
  if (err != CL_SUCCESS) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "GetOpenCLDeviceInfo: clGetDeviceIDs is failed(%d)", err);
    return QV_STATUS_CL_CALL_FAILED;
  }
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "GetOpenCLDeviceInfo: Number of devices is %d", static_cast<int>(count));
  for (cl_uint i = 0; i < count && i < kMaxDevices; ++i) {
    std::string name, version;
    bool named = CLGetDeviceText(devices[i], CL_DEVICE_NAME, name);
    bool versioned = CLGetDeviceText(devices[i], CL_DEVICE_VERSION, version);
    if (named && versioned) info[name] = version;
  }
  return info.size() == count ? QV_STATUS_OK : QV_STATUS_DEVICE_MISMATCH;
}

std::string CLUtils::GetOpenCLDriverVersionNumber(std::string version) {
  std::string result;
  size_t first = version.find('.');
  size_t second = first == std::string::npos ? first : version.find('.', first + 1);
  size_t dash = second == std::string::npos ? second : version.find('-', second + 1);
  if (dash != std::string::npos) result = version.substr(second + 1, dash - second - 1);
  QV_LOG(QV_LEVEL_DEBUG, nullptr, "GetOpenCLDriverVersionNumber: Version Number of \"%s\" is %s",
         version.c_str(), result.c_str());
  return result;
}

}  // namespace QV
