// Device queries for the driver compatibility check.
#ifndef VORN_CL_CLDEVICEQUERIES_H
#define VORN_CL_CLDEVICEQUERIES_H

#include <CL/cl.h>

#include <map>
#include <string>

namespace QV {

// A device text (name, version) read into a 128-byte buffer, up to its first
// NUL; false when the query fails.
bool CLGetDeviceText(cl_device_id device, cl_device_info what, std::string& out);

class CLUtils {
 public:
  virtual ~CLUtils() = default;

  // Adds name -> CL_DEVICE_VERSION for every device of the first platform
  // (the map is not emptied first). QV_STATUS_OK; QV_STATUS_CL_CALL_FAILED
  // when the platform or device list cannot be read; QV_STATUS_DEVICE_MISMATCH
  // when the map does not end up with one entry per device.
  int GetOpenCLDeviceInfo(std::map<std::string, std::string>& info);
  // The driver version inside a version text: between its second '.' and the
  // first '-' after it; "" when there is none.
  std::string GetOpenCLDriverVersionNumber(std::string version);
};

}  // namespace QV

#endif
