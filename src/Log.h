// Internal logging helpers.
#ifndef VORN_LOG_H
#define VORN_LOG_H

#include <atomic>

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
}  // namespace QV

#define QV_LOG(level, tag, ...)                                                              \
  (QV::LogShown(level) ? QVDebug_Printf((level), (tag), __FILE__, __LINE__, __VA_ARGS__)   \
                       : static_cast<void>(0))
#define QV_TRACE(tag, ...) QV_LOG(QV_LEVEL_TRACE, (tag), __VA_ARGS__)

#endif
