// Internal logging helpers.
#ifndef VORN_LOG_H
#define VORN_LOG_H

#include "vorn/QVDebug.h"

#define QV_LOG(level, tag, ...) QVDebug_Printf((level), (tag), __FILE__, __LINE__, __VA_ARGS__)
#define QV_TRACE(tag, ...) QV_LOG(QV_LEVEL_TRACE, (tag), __VA_ARGS__)

namespace QV {
// Current debug mask (levels shown).
unsigned long GetDebugMask();
}  // namespace QV

#endif
