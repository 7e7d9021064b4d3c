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

/* Objects and booleans. The *_Create functions and QVStream_GetObjectOwnership
 * hand the caller one reference, which a *_Release function gives back. */
VORN_API int QVObject_Release(QVObject* object);
VORN_API int QVBool_Release(QVBool* boolean);
VORN_API int QVCommand_Release(QVCommand* command);
VORN_API int QVProgram_Release(QVProgram* program);
VORN_API QVProgram* QVObject_CastToProgram(QVObject* object);
VORN_API QVBool* QVBool_Create(int value);
VORN_API QVProgram* QVProgram_Create(QVProgramType mask);

/* Programs. QV_STATUS_INVALID_ARGUMENT marks an invalid argument,
 * QV_STATUS_NO_TENSORS a missing tensor set or id. */
VORN_API int QVProgram_Run(QVProgram* program, QVProgramType stage);
VORN_API int QVProgram_GetCommandCount(QVProgram* program, int* count);
VORN_API int QVProgram_DumpJsonFile(QVProgram* program, const char* path);
VORN_API int QVProgram_SetInputHostPtr(QVProgram* program, int id, void* ptr);
VORN_API int QVProgram_SetInputFd(QVProgram* program, int id, int fd, bool bProtected);
VORN_API int QVProgram_SetOutputHostPtr(QVProgram* program, int id, void* ptr);
VORN_API int QVProgram_SetOutputFd(QVProgram* program, int id, int fd, bool bProtected);
VORN_API QVCommand* QVProgram_GetDummyCommand(QVProgram* program);
VORN_API bool QVProgram_CheckInputTensors(QVProgram* program);
VORN_API int QVProgram_SetBooleanCondition(QVProgram* program, QVBool* condition, int expected);
VORN_API int QVProgram_AttachProgram(QVProgram* program, QVProgram* child);
VORN_API int QVProgram_DetachProgram(QVProgram* program, QVProgram* child);
VORN_API int QVProgram_DetachCommand(QVProgram* program, QVCommand* command);
/* A null stride or dimension array reads as four zeros. */
VORN_API int QVProgram_AttachMemoryCopy(QVProgram* program, void* dst, const void* src,
                                        size_t copyLength, size_t dstStride[4],
                                        size_t srcStride[4], size_t dimension[4]);
VORN_API int QVProgram_AttachUpdateBool(QVProgram* program, QVBool* boolean, int value);
VORN_API int QVProgram_AttachDummyCommand(QVProgram* program);
VORN_API int QVProgram_AttachStaticData(QVProgram* program, const void* data, size_t size);
VORN_API int QVProgram_AttachInputTensor(QVProgram* program, int id, const void* ptr, size_t size,
                                         const int* fd_ptr);
VORN_API int QVProgram_AttachOutputTensor(QVProgram* program, int id, const void* ptr, size_t size,
                                          const int* fd_ptr);

/* Streams. Failures give QV_STATUS_STREAM_FAILED. The buffer of QVStream_SaveToBuffer is allocated
 * with malloc and belongs to the caller, who frees it with free(). */
VORN_API QVStream* QVStream_Create(void);
VORN_API int QVStream_Release(QVStream* stream);
VORN_API int QVStream_Insert(QVStream* stream, QVObject* object);
VORN_API int QVStream_LoadByFile(QVStream* stream, const char* path);
VORN_API int QVStream_SaveToFile(QVStream* stream, const char* path);
VORN_API int QVStream_LoadByBuffer(QVStream* stream, const char* data, int length);
VORN_API int QVStream_SaveToBuffer(QVStream* stream, char** data, int* size);
VORN_API int QVStream_GetObjectCount(QVStream* stream);
VORN_API QVObject* QVStream_GetObjectOwnership(QVStream* stream, int index);

/* Utilities. Writes the sources of every program-from-source command of the
 * tree to prefix + name + "<program handle>.cl". */
VORN_API int QVUtils_DumpCLProgramSources(QVProgram* program, const char* name, const char* prefix);
/* Moves the commands of source ahead of stop (all with a null stop) to destination. */
VORN_API int QVUtils_MoveCommandsFrom(QVProgram* destination, QVProgram* source, QVCommand* stop);
/* Compares bytes / 4 floats with a tolerance: 0 when all match,
 * QV_STATUS_SNAPSHOT_DATA otherwise. */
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
