// The Android log, or a stand-in with the same priorities where there is none.
#ifndef VORN_ANDROIDLOG_H
#define VORN_ANDROIDLOG_H

#include <string>
#include <vector>

namespace QV {

enum ELogPriority {
  LOG_VERBOSE = 2,
  LOG_DEBUG = 3,
  LOG_INFO = 4,
  LOG_WARN = 5,
  LOG_ERROR = 6,
};

// Writes one line to the system log under the given tag.
void AndroidLogWrite(int priority, const char* tag, const char* text);

// In-memory capture of log lines (off the device), for tests.
struct CLogEntry {
  int m_iPriority;
  std::string m_kTag;
  std::string m_kText;
};
void LogCaptureStart();
std::vector<CLogEntry> LogCaptureStop();
// Whether lines also go to standard error (on by default).
void LogSetStderr(bool on);

}  // namespace QV

#endif
