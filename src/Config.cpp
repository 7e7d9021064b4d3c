#include "Config.h"

#include "CBoundary.h"
#include "Log.h"
#include "vorn/QVCore.h"

namespace QV {

void CConfig::AppendProfileLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(m_kProfileMutex);
  m_kProfileLog.Append(line);
}

void CConfig::ClearProfileLog() {
  std::lock_guard<std::mutex> lock(m_kProfileMutex);
  m_kProfileLog.Clear();
}

bool CConfig::SaveAndClearProfileLog(const char* path) {
  CLog taken;
  {
    std::lock_guard<std::mutex> lock(m_kProfileMutex);
    taken = m_kProfileLog;
    m_kProfileLog.Clear();
  }
  return taken.Save(path);
}

std::string CConfig::GetProfileLogText() {
  std::lock_guard<std::mutex> lock(m_kProfileMutex);
  return m_kProfileLog.Text();
}

}  // namespace QV

using QV::CConfig;

extern "C" {

VORN_API int QVConfig_EnableRecord(bool on) {
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [on] {
    CConfig::GetInstance().m_bRecordEnable = on;
    return 0;
  });
}

VORN_API bool QVConfig_IsRecordEnable(void) {
  return QV::Guarded(__func__, false, [] { return CConfig::GetInstance().m_bRecordEnable.load(); });
}

VORN_API int QVConfig_DebugBitTrue(bool on) {
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [on] {
    CConfig::GetInstance().m_bDebugBitTrue = on;
    return 0;
  });
}

VORN_API int QVConfig_StartProfileCL(void) {
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [] {
    CConfig& c = CConfig::GetInstance();
    c.m_bProfileCL = true;
    c.ClearProfileLog();
    return 0;
  });
}

VORN_API int QVConfig_EndProfileCL(const char* path) {
  if (!path) return QV::InvalidParameter();
  return QV::Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [path] {
    CConfig& c = CConfig::GetInstance();
    c.m_bProfileCL = false;
    c.SaveAndClearProfileLog(path);
    return 0;
  });
}

}  // extern "C"
