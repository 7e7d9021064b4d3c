#include "AndroidLog.h"

#include <cstdio>
#include <mutex>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

namespace QV {

namespace {
struct CCapture {
  std::mutex m_kMutex;
  bool m_bActive = false;
  bool m_bStderr = true;
  std::vector<CLogEntry> m_kEntries;
};
CCapture& Capture() {
  static CCapture* s = new CCapture;  // survives other libraries' exit handlers
  return *s;
}
#if !defined(__ANDROID__)
char PriorityLetter(int priority) {
  switch (priority) {
    case LOG_VERBOSE: return 'V';
    case LOG_DEBUG: return 'D';
    case LOG_INFO: return 'I';
    case LOG_WARN: return 'W';
    case LOG_ERROR: return 'E';
    default: return '?';
  }
}
#endif
}  // namespace

void AndroidLogWrite(int priority, const char* tag, const char* text) {
  CCapture& c = Capture();
  {
    std::lock_guard<std::mutex> lock(c.m_kMutex);
    if (c.m_bActive) c.m_kEntries.push_back({priority, tag ? tag : "", text ? text : ""});
    if (!c.m_bStderr) return;
  }
#if defined(__ANDROID__)
  __android_log_print(priority, tag, "%s", text);
#else
  std::fprintf(stderr, "%c/%s: %s", PriorityLetter(priority), tag ? tag : "", text ? text : "");
#endif
}

void LogCaptureStart() {
  CCapture& c = Capture();
  std::lock_guard<std::mutex> lock(c.m_kMutex);
  c.m_kEntries.clear();
  c.m_bActive = true;
}

std::vector<CLogEntry> LogCaptureStop() {
  CCapture& c = Capture();
  std::lock_guard<std::mutex> lock(c.m_kMutex);
  c.m_bActive = false;
  std::vector<CLogEntry> out;
  out.swap(c.m_kEntries);
  return out;
}

void LogSetStderr(bool on) {
  CCapture& c = Capture();
  std::lock_guard<std::mutex> lock(c.m_kMutex);
  c.m_bStderr = on;
}

}  // namespace QV
