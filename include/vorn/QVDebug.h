/* Leveled logging of the Vorn library. */
#ifndef VORN_QVDEBUG_H
#define VORN_QVDEBUG_H

#include "vorn/QVExport.h"

VORN_EXTERN_C_BEGIN

/* Levels are single bits; the debug mask is the set of levels shown. */
#define QV_LEVEL_ERROR 1UL
#define QV_LEVEL_ERROR2 2UL
#define QV_LEVEL_WARN 4UL
#define QV_LEVEL_DEBUG 8UL
#define QV_LEVEL_INFO 16UL
#define QV_LEVEL_TRACE 32UL

VORN_API void QVDebug_Printf(unsigned long level, const char* tag, const char* file,
                             unsigned long line, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

VORN_API void QVDebug_SetLevel(unsigned long mask);

VORN_EXTERN_C_END

#endif
