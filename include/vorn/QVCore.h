/* Core C API of the Vorn library: configuration, program stack, objects,
 * programs, streams, utilities, trace sections and logging. */
#ifndef VORN_QVCORE_H
#define VORN_QVCORE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vorn/QVDebug.h"
#include "vorn/QVExport.h"
#include "vorn/QVTypes.h"

VORN_EXTERN_C_BEGIN

/* Configuration. */
VORN_API int QVConfig_EnableRecord(bool on);
VORN_API bool QVConfig_IsRecordEnable(void);
VORN_API int QVConfig_DebugBitTrue(bool on);
VORN_API int QVConfig_StartProfileCL(void);
VORN_API int QVConfig_EndProfileCL(const char* path);

/* Per-thread program stack. */
VORN_API int QVProgramStack_Push(QVProgram* program);
VORN_API void QVProgramStack_Pop(void);
VORN_API QVProgram* QVProgramStack_GetTop(void);

/* Utilities. Writes the sources of every program-from-source command of the
 * tree to prefix + name + "<program handle>.cl". */
VORN_API int QVUtils_DumpCLProgramSources(QVProgram* program, const char* name, const char* prefix);
/* Moves the commands of source ahead of stop (all with a null stop) to destination. */
VORN_API int QVUtils_MoveCommandsFrom(QVProgram* destination, QVProgram* source, QVCommand* stop);
/* Compares bytes / 4 floats with a tolerance: 0 when all match, 30 otherwise. */
VORN_API int QVUtils_CompareAsFloat(const float* result, const float* golden, size_t bytes);

/* Trace sections. */
VORN_API void QVSysTrace_Begin(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
VORN_API void QVSysTrace_End(void);

VORN_EXTERN_C_END

#endif
