#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "AndroidLog.h"
#include "Log.h"

namespace {
std::atomic<unsigned long long> gs_ulDebugLevel{7};
}

namespace QV {
unsigned long GetDebugMask() { return static_cast<unsigned long>(gs_ulDebugLevel.load()); }
}  // namespace QV

extern "C" VORN_API void QVDebug_Printf(unsigned long level, const char* tag, const char* file,
                                        unsigned long line, const char* fmt, ...) {
  if ((gs_ulDebugLevel.load(std::memory_order_relaxed) & level) == 0) return;
  const char* base = file ? file : "";
  if (const char* slash = std::strrchr(base, '/')) base = slash + 1;

  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::unique_ptr<char[]> msg(new char[n > 0 ? n + 1 : 1]);
  msg[0] = '\0';
  if (n > 0) std::vsnprintf(msg.get(), static_cast<size_t>(n) + 1, fmt, args);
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
  const char* lineFmt = (tagged && tag) ? "[%s]%s:%lu: %s\n" : "%s:%lu: %s\n";
  int m = (tagged && tag) ? std::snprintf(nullptr, 0, lineFmt, tag, base, line, msg.get())
                          : std::snprintf(nullptr, 0, lineFmt, base, line, msg.get());
  std::unique_ptr<char[]> text(new char[m > 0 ? m + 1 : 1]);
  text[0] = '\0';
  if (tagged && tag)
    std::snprintf(text.get(), static_cast<size_t>(m) + 1, lineFmt, tag, base, line, msg.get());
  else
    std::snprintf(text.get(), static_cast<size_t>(m) + 1, lineFmt, base, line, msg.get());
  QV::AndroidLogWrite(priority, "Vorn", text.get());
}

extern "C" VORN_API void QVDebug_SetLevel(unsigned long mask) {
  QV_LOG(QV_LEVEL_WARN, nullptr, "Set debug level (0x%llx)", static_cast<unsigned long long>(mask));
  gs_ulDebugLevel.store(mask);
}
