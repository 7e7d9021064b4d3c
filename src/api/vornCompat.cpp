// Handle API: whether the devices recorded in a program's context commands
// match the current platform's devices by name and driver version number.
#include <map>
#include <string>
#include <vector>

#include "Log.h"
#include "Object.h"
#include "Program.h"
#include "api/api_guard.h"
#include "cl/CLCreateContext.h"
#include "cl/CLDeviceQueries.h"

namespace {

using VersionMap = std::map<std::string, std::string>;

// Every recorded device against every current one; 0, or
// QV_STATUS_DEVICE_MISMATCH at the first difference of name or driver
// version number.
int CompareDevices(QV::CLUtils& utils, const VersionMap& recorded, const VersionMap& current) {
  for (const auto& record : recorded) {
    for (const auto& now : current) {
      QV_LOG(QV_LEVEL_WARN, nullptr, "The device names: record(%s), current(%s)", record.first.c_str(),
             now.first.c_str());
      if (record.first != now.first) {
        QV_LOG(QV_LEVEL_ERROR2, nullptr, "The device name is not matched(%s, %s)", record.first.c_str(),
               now.first.c_str());
        return QV_STATUS_DEVICE_MISMATCH;
      }
      std::string recordNumber = utils.GetOpenCLDriverVersionNumber(record.second);
      std::string currentNumber = utils.GetOpenCLDriverVersionNumber(now.second);
      QV_LOG(QV_LEVEL_WARN, nullptr, "The driver version number: record(%s), current(%s)", recordNumber.c_str(),
             currentNumber.c_str());
      if (recordNumber != currentNumber) {
        QV_LOG(QV_LEVEL_ERROR2, nullptr, "The driver version number is not matched(%s, %s)",
               recordNumber.c_str(), currentNumber.c_str());
        return QV_STATUS_DEVICE_MISMATCH;
      }
    }
  }
  return 0;
}

}  // namespace

extern "C" VORN_API int Vorn_CheckDriverCompatibility(Vorn_Handle_s* handle, QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    QV::CPointer<QV::CProgram> held;
    if (int status = QV::VornHoldHandleProgram(handle, program, held)) return status;

    std::vector<QV::CObject*> found;
    held->GetAllObjectsByNameRTTI(found, nullptr, &QV::CCLCreateContext::ms_kRTTI, false);
    // Held for the length of the check.
    std::vector<QV::CPointer<QV::CCLCreateContext>> contexts;
    for (QV::CObject* object : found) contexts.emplace_back(static_cast<QV::CCLCreateContext*>(object));
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "CCLCreateContext node count(%d)", static_cast<int>(contexts.size()));
    if (contexts.empty()) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "CCLCreateContext is not found");
      return QV_STATUS_NOTHING_FOUND;
    }

    QV::CLUtils utils;
    for (const QV::CPointer<QV::CCLCreateContext>& context : contexts) {
      VersionMap recorded = context->GetDeviceVersion();
      VersionMap current;
      if (int status = utils.GetOpenCLDeviceInfo(current)) {
        QV_LOG(QV_LEVEL_ERROR2, nullptr, "Current OpenCL device info is not found(%d)", status);
        return status;
      }
      if (int status = CompareDevices(utils, recorded, current)) return status;
    }
    return 0;
  });
}
