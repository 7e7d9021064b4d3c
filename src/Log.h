// Internal logging helpers.
#ifndef VORN_LOG_H
#define VORN_LOG_H

#include <atomic>
#include <string>

#include "vorn/QVDebug.h"

namespace QV {
// The debug mask: the set of levels shown.
extern std::atomic<unsigned long long> g_ulDebugMask;

// Current debug mask (levels shown).
unsigned long GetDebugMask();

// Whether a message of `level` would be shown: one relaxed load, so a hidden
// message costs no call and no formatting.
inline bool LogShown(unsigned long level) {
  return (g_ulDebugMask.load(std::memory_order_relaxed) & level) != 0;
}

// A log line whose arguments never change: formatted once, when it is first
// shown, and then written as it stands.
class CFixedLogLine {
 public:
  CFixedLogLine(unsigned long level, const char* tag, const char* file, unsigned long line, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 6, 7)))
#endif
      ;
  void Write() const;

 private:
  unsigned long m_ulLevel;
  int m_iPriority = 0;
  std::string m_kText;
};
}  // namespace QV

#define QV_LOG(level, tag, ...)                                                              \
  (QV::LogShown(level) ? QVDebug_Printf((level), (tag), __FILE__, __LINE__, __VA_ARGS__)   \
                       : static_cast<void>(0))
#define QV_TRACE(tag, ...) QV_LOG(QV_LEVEL_TRACE, (tag), __VA_ARGS__)

// QV_LOG with the place given: a helper that reports a failure for its
// caller takes the caller's place as default arguments
//   const char* file = __builtin_FILE(), unsigned long line = __builtin_LINE()
// so that the line names where the failure was detected, not the helper.
#define QV_LOG_AT(level, tag, file, line, ...)                                              \
  (QV::LogShown(level) ? QVDebug_Printf((level), (tag), (file), (line), __VA_ARGS__)       \
                       : static_cast<void>(0))

// QV_LOG of constant arguments: the text is formatted on the first call that
// shows it, and a hidden level costs one load.
#define QV_LOG_FIXED(level, tag, ...)                                                          \
  do {                                                                                         \
    if (QV::LogShown(level)) {                                                                 \
      static const QV::CFixedLogLine kLine((level), (tag), __FILE__, __LINE__, __VA_ARGS__);   \
      kLine.Write();                                                                           \
    }                                                                                          \
  } while (0)

#endif
