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
/* Type 0: a strided host copy; other types are not implemented (3). */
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

VORN_API int Vorn_CreateHandle(Vorn_Handle_s** out);
VORN_API int Vorn_ReleaseHandle(Vorn_Handle_s* handle);
/* The handle takes over the caller's reference of program. */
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

VORN_EXTERN_C_END

#endif
