#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

#include "AndroidLog.h"
#include "CBoundary.h"
#include "Log.h"
#include "LogFile.h"

namespace QV {
std::atomic<unsigned long long> g_ulDebugMask{7};

unsigned long GetDebugMask() { return static_cast<unsigned long>(g_ulDebugMask.load()); }
}  // namespace QV

namespace QV {

namespace {

// The line that QVDebug_Printf writes for a formatted message, and its priority.
std::string LineText(unsigned long level, const char* tag, const char* file, unsigned long line,
                     const std::string& msg, int& priority) {
  const char* base = file ? file : "";
  if (const char* slash = std::strrchr(base, '/')) base = slash + 1;
  priority = LOG_DEBUG;
  bool tagged = true;
  switch (level) {
    case 1: case 2: priority = LOG_ERROR; tagged = false; break;
    case 4: priority = LOG_WARN; tagged = false; break;
    case 16: priority = LOG_INFO; tagged = false; break;
    case 32: priority = LOG_VERBOSE; break;
    default: break;
  }
  return (tagged && tag) ? Format("[%s]%s:%lu: %s\n", tag, base, line, msg.c_str())
                         : Format("%s:%lu: %s\n", base, line, msg.c_str());
}

}  // namespace

CFixedLogLine::CFixedLogLine(unsigned long level, const char* tag, const char* file, unsigned long line,
                             const char* fmt, ...)
    : m_ulLevel(level) {
  va_list args;
  va_start(args, fmt);
  std::string msg = FormatV(fmt, args);
  va_end(args);
  m_kText = LineText(level, tag, file, line, msg, m_iPriority);
}

void CFixedLogLine::Write() const {
  if (LogShown(m_ulLevel)) AndroidLogWrite(m_iPriority, "Vorn", m_kText.c_str());
}

}  // namespace QV

extern "C" VORN_API void QVDebug_Printf(unsigned long level, const char* tag, const char* file,
                                        unsigned long line, const char* fmt, ...) {
  if ((QV::g_ulDebugMask.load(std::memory_order_relaxed) & level) == 0 || !fmt) return;
  va_list args;
  va_start(args, fmt);
  // The C-boundary guard logs through this function, so a line that cannot
  // be formatted for want of memory is dropped here without a word.
  try {
    std::string msg = QV::FormatV(fmt, args);
    int priority = 0;
    std::string text = QV::LineText(level, tag, file, line, msg, priority);
    QV::AndroidLogWrite(priority, "Vorn", text.c_str());
  } catch (...) {
  }
  va_end(args);
}

extern "C" VORN_API void QVDebug_SetLevel(unsigned long mask) {
  QV::GuardedVoid(__func__, [mask] {
    QV_LOG(QV_LEVEL_WARN, nullptr, "Set debug level (0x%llx)", static_cast<unsigned long long>(mask));
    QV::g_ulDebugMask.store(mask);
  });
}
