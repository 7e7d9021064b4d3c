#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

#include "AndroidLog.h"
#include "Log.h"
#include "LogFile.h"

namespace QV {
std::atomic<unsigned long long> g_ulDebugMask{7};

unsigned long GetDebugMask() { return static_cast<unsigned long>(g_ulDebugMask.load()); }
}  // namespace QV

extern "C" VORN_API void QVDebug_Printf(unsigned long level, const char* tag, const char* file,
                                        unsigned long line, const char* fmt, ...) {
  if ((QV::g_ulDebugMask.load(std::memory_order_relaxed) & level) == 0) return;
  const char* base = file ? file : "";
  if (const char* slash = std::strrchr(base, '/')) base = slash + 1;

  va_list args;
  va_start(args, fmt);
  std::string msg = QV::FormatV(fmt, args);
  va_end(args);

  int priority = QV::LOG_DEBUG;
  bool tagged = true;
  switch (level) {
    case 1: case 2: priority = QV::LOG_ERROR; tagged = false; break;
    case 4: priority = QV::LOG_WARN; tagged = false; break;
    case 16: priority = QV::LOG_INFO; tagged = false; break;
    case 32: priority = QV::LOG_VERBOSE; break;
    default: break;
  }
  std::string text = (tagged && tag) ? QV::Format("[%s]%s:%lu: %s\n", tag, base, line, msg.c_str())
                                     : QV::Format("%s:%lu: %s\n", base, line, msg.c_str());
  QV::AndroidLogWrite(priority, "Vorn", text.c_str());
}

extern "C" VORN_API void QVDebug_SetLevel(unsigned long mask) {
  QV_LOG(QV_LEVEL_WARN, nullptr, "Set debug level (0x%llx)", static_cast<unsigned long long>(mask));
  QV::g_ulDebugMask.store(mask);
}
