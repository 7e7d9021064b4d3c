/* Handle API of the Vorn library: tree nodes (programs), handles that hold
 * lists of them, save and load, binding, run and settings. Every function
 * returns 0 on success or a status code. */
#ifndef VORN_VORN_H
#define VORN_VORN_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "vorn/QVExport.h"
#include "vorn/QVTypes.h"

VORN_EXTERN_C_BEGIN

/* Sources of host memory bound to a program. */
enum E_VORN_HOST_SOURCE {
  E_VORN_HOST_SOURCE_INPUT = 1,
  E_VORN_HOST_SOURCE_OUTPUT = 2
};

/* Strided copy of Vorn_TreeNodeAttachDataCopy. */
typedef struct Vorn_CopyDesc_s {
  size_t copyLength;
  size_t dstStride[4];
  size_t srcStride[4];
  size_t dimension[4];
} Vorn_CopyDesc_s;

/* ---- Tree nodes ---- */

/* *out := a new program with stage mask type, one reference for the caller. */
VORN_API int Vorn_TreeNodeCreate(int type, QVProgram** out);
VORN_API int Vorn_TreeNodeRelease(QVProgram* program);
VORN_API int Vorn_TreeNodeAttachNode(QVProgram* program, QVCommand* command);
VORN_API int Vorn_TreeNodeDeAttachNode(QVProgram* program, QVCommand* command);
/* Records host memory of an input (type 1) or output (type 2) tensor. */
VORN_API int Vorn_TreeNodeAttachHostPtr(QVProgram* program, int type, uint32_t id, void* ptr,
                                        size_t size);
VORN_API int Vorn_TreeNodeAttachStaticData(QVProgram* program, void* data, size_t size);
/* Type 0: a strided host copy; other types are not implemented
 * (QV_STATUS_NOT_RECORDABLE). */
VORN_API int Vorn_TreeNodeAttachDataCopy(QVProgram* program, int type, void* dst, void* src,
                                         const Vorn_CopyDesc_s* desc);
/* Type 0: records the release of other's command queue and context;
 * type 1: guards program by a condition that starts false. */
VORN_API int Vorn_TreeNodeAttachCommands(QVProgram* program, int type, QVProgram* other);
VORN_API int Vorn_TreeNodeDumpJsonFile(QVProgram* program, const char* path);

/* ---- The calling thread's program stack ---- */

VORN_API int Vorn_TreeNodePushStack(QVProgram* program);
VORN_API int Vorn_TreeNodePopStack(void);
/* *out := the top program, null when the stack is empty or switched off. */
VORN_API int Vorn_TreeNodeGetTop(QVProgram** out);

/* ---- Handles ---- */

/* A handle used after its release is the caller's error, as a closed file
 * descriptor is: its slot may already serve a new handle. */
VORN_API int Vorn_CreateHandle(Vorn_Handle_s** out);
VORN_API int Vorn_ReleaseHandle(Vorn_Handle_s* handle);
/* The handle takes over the caller's reference of program; a program the
 * handle already holds is refused (QV_STATUS_INVALID_ARGUMENT). */
VORN_API int Vorn_InsertTreeNode(Vorn_Handle_s* handle, QVProgram* program);
/* Removes every tree node of program; its reference goes back to the caller. */
VORN_API int Vorn_RemoveTreeNode(Vorn_Handle_s* handle, QVProgram* program);
VORN_API int Vorn_GetTreeNodeCount(Vorn_Handle_s* handle, int* count);
VORN_API int Vorn_GetTreeNode(Vorn_Handle_s* handle, uint32_t index, QVObject** out);

/* ---- Save and load ---- */

VORN_API int Vorn_SaveToFile(Vorn_Handle_s* handle, const char* path);
VORN_API int Vorn_GetBufferSize(Vorn_Handle_s* handle, int* size);
VORN_API int Vorn_SaveToBuffer(Vorn_Handle_s* handle, char* data, int size);
/* Appends the loaded programs as tree nodes. */
VORN_API int Vorn_LoadByFile(Vorn_Handle_s* handle, const char* path);
VORN_API int Vorn_LoadByBuffer(Vorn_Handle_s* handle, const char* data, int length);

/* ==== Binding, run, settings and driver compatibility ==== */

/* Client dma-buf callbacks of a replay: alloc returns a descriptor of at
 * least size bytes (negative on failure); free is called once after every
 * allocation attempt. */
typedef int (*Vorn_AllocFdFunc)(size_t size, void* user);
typedef bool (*Vorn_IsProtectedFdFunc)(int fd, void* user);
typedef void (*Vorn_FreeFdFunc)(int fd, void* user);

/* Binds entry index of the input (type 1) or output (type 2) tensors of
 * program to new host memory or a dma-buf descriptor for the next runs. */
VORN_API int Vorn_SetHostPtr(Vorn_Handle_s* handle, QVProgram* program, int type, int index,
                             void* ptr);
VORN_API int Vorn_SetFd(Vorn_Handle_s* handle, QVProgram* program, int type, int index, int fd,
                        bool bProtected);
/* Runs a tree node of the handle by stage (QVProgramType bits); a run that
 * reaches a call that was not recorded stops there with
 * QV_STATUS_NOT_RECORDABLE. */
VORN_API int Vorn_Run(Vorn_Handle_s* handle, uint32_t stage, QVProgram* program);
/* Sets the conditions of every program in program's tree to false. */
VORN_API int Vorn_Reset(Vorn_Handle_s* handle, QVProgram* program);

/* Process-wide settings. */
VORN_API int Vorn_GetEnable(bool* enable);
VORN_API int Vorn_SetEnable(bool enable);
/* Level 0 to 5: shows log levels up to 1 << level. */
VORN_API int Vorn_SetDebugLevel(int level);
/* Sets (flag non-zero) or clears control bit (bit mod 32); handle is not used. */
VORN_API int Vorn_SetControl(Vorn_Handle_s* handle, uint32_t bit, int flag);

/* Per tree node replay options; program null: every tree node. */
VORN_API int Vorn_SetCLContextExtendedProp(Vorn_Handle_s* handle, const int64_t* properties,
                                           int count, QVProgram* program);
VORN_API int Vorn_SetFunc4Fd(Vorn_Handle_s* handle, Vorn_AllocFdFunc alloc,
                             Vorn_IsProtectedFdFunc isProtected, Vorn_FreeFdFunc release,
                             void* user, QVProgram* program);

/* Whether the devices and driver versions recorded in program's context
 * commands match the current platform's devices. */
VORN_API int Vorn_CheckDriverCompatibility(Vorn_Handle_s* handle, QVProgram* program);

VORN_EXTERN_C_END

#endif
