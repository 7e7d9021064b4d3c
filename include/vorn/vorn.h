/* Handle API of the Vorn library: tree nodes (programs), handles that hold
 * lists of them, save and load, binding, run and settings. Every function
 * returns 0 (QV_STATUS_OK) on success or a status code of enum QVStatus;
 * QV_STATUS_INVALID_ARGUMENT (17) for a null or out-of-range argument,
 * QV_STATUS_NOT_A_PROGRAM (19) for an object that is not a program, and
 * QV_STATUS_NO_HANDLE (18) for a handle not in use. Unless said otherwise a
 * function neither takes nor gives a reference of the objects it is passed.
 *
 * Threads: every function may be called on any thread, and a handle may be
 * shared. On one handle, Vorn_Run, Vorn_Reset, Vorn_SetHostPtr, Vorn_SetFd,
 * the saves and the per tree node options wait for one another (a client
 * callback of a run may call back into its handle); runs of different
 * handles run at once. Creating and releasing a handle, inserting, removing,
 * counting and getting its tree nodes, and loading take a process-wide lock
 * for a short while and do not wait for a run in progress: a handle released
 * or a tree node removed during a run is let go of when the run ends. Locks
 * are taken in the order: the handle's run lock, the process-wide lock, the
 * handle table's mutex. Recording is per thread: each thread records into
 * the top of its own program stack. Programs hold no lock: a program tree is
 * built or recorded into on one thread at a time, is not changed while it
 * runs, and belongs to one handle at a time. Two handles whose trees share a
 * program, run on two threads at once, race on its conditions: that is not
 * supported (and not refused). */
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

/* *out := a new, empty program with stage mask type (QVProgramType bits: the
 * stages of Vorn_Run it runs in), one reference for the caller. */
VORN_API int Vorn_TreeNodeCreate(int type, QVProgram** out);
/* Drops one reference of program; it is deleted at the last. */
VORN_API int Vorn_TreeNodeRelease(QVProgram* program);
/* Appends command (a program or a data command) to program's children; the
 * program takes a reference of its own, the caller keeps its own. Children
 * run in the order they were appended. */
VORN_API int Vorn_TreeNodeAttachNode(QVProgram* program, QVCommand* command);
/* Removes command from program's children; it keeps the caller's reference. */
VORN_API int Vorn_TreeNodeDeAttachNode(QVProgram* program, QVCommand* command);
/* Records the size bytes at ptr as the input (type 1) or output (type 2)
 * tensor id: calls recorded later that use this memory use, at replay, the
 * memory bound to id with Vorn_SetHostPtr or Vorn_SetFd. The tensors join
 * the program's first input (output) tensors, which are appended to the
 * program when the first one is attached: attach them before the calls of
 * the frame. The same id again replaces the earlier tensor; other types up
 * to 2 record nothing. */
VORN_API int Vorn_TreeNodeAttachHostPtr(QVProgram* program, int type, uint32_t id, void* ptr,
                                        size_t size);
/* Copies the size bytes at data into the program now (they are saved with
 * it): calls recorded after it that read this memory read the copy at
 * replay. The way to record constant data a call takes from the
 * application's memory (CL_MEM_COPY_HOST_PTR, a write at set-up): attach it
 * before those calls. */
VORN_API int Vorn_TreeNodeAttachStaticData(QVProgram* program, void* data, size_t size);
/* Type 0: appends a strided host copy from src to dst (desc: copy length,
 * strides and dimensions, in bytes), run at replay on the memory those
 * recorded addresses map to; type 1 is not implemented
 * (QV_STATUS_NOT_RECORDABLE). */
VORN_API int Vorn_TreeNodeAttachDataCopy(QVProgram* program, int type, void* dst, void* src,
                                         const Vorn_CopyDesc_s* desc);
/* Type 0: records into program the release of the first command queue and
 * context that other's tree created (QV_STATUS_NOTHING_FOUND without them);
 * type 1: guards program by a condition that starts false. */
VORN_API int Vorn_TreeNodeAttachCommands(QVProgram* program, int type, QVProgram* other);
/* Writes program's tree as JSON to the file path; QV_STATUS_JSON_SAVE_FAILED
 * when it cannot be written. */
VORN_API int Vorn_TreeNodeDumpJsonFile(QVProgram* program, const char* path);

/* ---- The calling thread's program stack ---- */

/* Pushes program, with a reference, on the calling thread's stack: until it
 * is popped, the OpenCL calls this thread makes through Vorn that the
 * platform accepts are recorded into it. QV_STATUS_RECORDING_OFF, checked first,
 * while recording is off (Vorn_SetEnable). */
VORN_API int Vorn_TreeNodePushStack(QVProgram* program);
/* Pops the top program and drops its reference; nothing when the stack is
 * empty. A program that gained no command while pushed logs why (level 2). */
VORN_API int Vorn_TreeNodePopStack(void);
/* *out := the top program, null when the stack is empty or switched off. */
VORN_API int Vorn_TreeNodeGetTop(QVProgram** out);

/* ---- Handles ---- */

/* *out := a new handle, an empty list of tree nodes; QV_STATUS_NO_FREE_HANDLE
 * when all 128 are in use. A handle used after its release is the caller's
 * error, as a closed file descriptor is: its slot may already serve a new
 * handle. */
VORN_API int Vorn_CreateHandle(Vorn_Handle_s** out);
/* Drops the handle's references of its programs, releases the OpenCL
 * objects its replays still hold, and frees the handle. */
VORN_API int Vorn_ReleaseHandle(Vorn_Handle_s* handle);
/* Appends program to the handle's tree nodes; the handle takes over the
 * caller's reference. A program the handle already holds is refused
 * (QV_STATUS_INVALID_ARGUMENT). */
VORN_API int Vorn_InsertTreeNode(Vorn_Handle_s* handle, QVProgram* program);
/* Removes every tree node of program; its reference goes back to the caller. */
VORN_API int Vorn_RemoveTreeNode(Vorn_Handle_s* handle, QVProgram* program);
/* *count := the number of tree nodes. */
VORN_API int Vorn_GetTreeNodeCount(Vorn_Handle_s* handle, int* count);
/* *out := the tree node at index (0 to count - 1, in insertion and load
 * order); the handle keeps the reference. */
VORN_API int Vorn_GetTreeNode(Vorn_Handle_s* handle, uint32_t index, QVObject** out);

/* ---- Save and load ---- */

/* Saves every tree node to the file path; QV_STATUS_STREAM_FAILED when there
 * is none or the file cannot be written. A program of them still pushed on
 * the calling thread logs a line (level 2): pop it before saving. */
VORN_API int Vorn_SaveToFile(Vorn_Handle_s* handle, const char* path);
/* *size := the bytes Vorn_SaveToBuffer needs. */
VORN_API int Vorn_GetBufferSize(Vorn_Handle_s* handle, int* size);
/* Saves every tree node into the size bytes at data (no file header);
 * QV_STATUS_STREAM_FAILED when they do not fit. */
VORN_API int Vorn_SaveToBuffer(Vorn_Handle_s* handle, char* data, int size);
/* Loads a saved file and appends its programs as tree nodes, in saved
 * order, with one reference each for the handle; QV_STATUS_STREAM_FAILED
 * (nothing appended) when the file cannot be read, is damaged or has
 * another version. */
VORN_API int Vorn_LoadByFile(Vorn_Handle_s* handle, const char* path);
/* The same from the length bytes at data, written by Vorn_SaveToBuffer. */
VORN_API int Vorn_LoadByBuffer(Vorn_Handle_s* handle, const char* data, int length);

/* ==== Binding, run, settings and driver compatibility ==== */

/* Client dma-buf callbacks of a replay: alloc returns a descriptor of at
 * least size bytes (negative on failure); free is called once after every
 * allocation attempt. */
typedef int (*Vorn_AllocFdFunc)(size_t size, void* user);
typedef bool (*Vorn_IsProtectedFdFunc)(int fd, void* user);
typedef void (*Vorn_FreeFdFunc)(int fd, void* user);

/* Binds the input (type 1) or output (type 2) tensor whose id is index (the
 * id given to Vorn_TreeNodeAttachHostPtr, not a position) in the first
 * tensors of program's tree to the host memory at ptr, for the runs that
 * follow until it is bound again. ptr must hold the size recorded for the
 * tensor: Vorn does not know the size of the memory it is given. Status
 * QV_STATUS_STREAM_FAILED when the tree has no such tensors or no such id;
 * other types up to 2 bind nothing. */
VORN_API int Vorn_SetHostPtr(Vorn_Handle_s* handle, QVProgram* program, int type, int index,
                             void* ptr);
/* The same with a dma-buf descriptor fd and its protected flag, which the
 * replayed imports of the tensor's recorded descriptor take. */
VORN_API int Vorn_SetFd(Vorn_Handle_s* handle, QVProgram* program, int type, int index, int fd,
                        bool bProtected);
/* Runs program, a tree node of the handle (else QV_STATUS_STREAM_FAILED), for
 * stage: QV_PROGRAM_INIT (1) runs the programs of the initialisation stage,
 * once, creating the live OpenCL objects; QV_PROGRAM_EXECUTE (2) runs a
 * frame, as often as wanted, on the objects INIT created (run INIT first);
 * QV_PROGRAM_END (4) runs the releases; QV_PROGRAM_ANY (0xffff) every stage
 * in tree order. The replay context is kept with the tree node from one run
 * to the next. Returns the status of the first command that fails (such as
 * QV_STATUS_CL_CALL_FAILED, QV_STATUS_NO_LIVE_OBJECT; its log line names the
 * command and the cause), or QV_STATUS_NO_OPENCL for INIT and ANY without a
 * platform library. A run that reaches a call that was not recorded stops
 * there with QV_STATUS_NOT_RECORDABLE. */
VORN_API int Vorn_Run(Vorn_Handle_s* handle, uint32_t stage, QVProgram* program);
/* Sets the conditions of every program in program's tree to false. */
VORN_API int Vorn_Reset(Vorn_Handle_s* handle, QVProgram* program);

/* Process-wide settings. */
/* *enable := whether recording is on (it is at start). */
VORN_API int Vorn_GetEnable(bool* enable);
/* Switches recording on or off; while it is off, pushes fail. */
VORN_API int Vorn_SetEnable(bool enable);
/* Level 0 to 5: shows log levels 1 to 1 << level (2 is the default: errors
 * and warnings; 3 adds debug, 4 information, 5 trace lines). */
VORN_API int Vorn_SetDebugLevel(int level);
/* Sets (flag non-zero) or clears control bit (bit mod 32): bit 1 writes
 * kernel trace markers, bit 2 makes every flush wait for completion; handle
 * is not used. */
VORN_API int Vorn_SetControl(Vorn_Handle_s* handle, uint32_t bit, int flag);

/* Per tree node replay options; program null: every tree node
 * (QV_STATUS_NOTHING_FOUND when none matches). */
/* Context properties (count values, a terminating 0 added when missing)
 * added to those of the contexts the replay creates. */
VORN_API int Vorn_SetCLContextExtendedProp(Vorn_Handle_s* handle, const int64_t* properties,
                                           int count, QVProgram* program);
/* The callbacks that allocate, test and free dma-buf descriptors for the
 * buffers a replay creates whose recorded host memory nothing maps (those
 * created without host memory included); user is passed to each. */
VORN_API int Vorn_SetFunc4Fd(Vorn_Handle_s* handle, Vorn_AllocFdFunc alloc,
                             Vorn_IsProtectedFdFunc isProtected, Vorn_FreeFdFunc release,
                             void* user, QVProgram* program);

/* Whether the devices and driver versions recorded in program's context
 * commands match the current platform's devices: 0, or
 * QV_STATUS_DEVICE_MISMATCH, QV_STATUS_NOTHING_FOUND (no context recorded). */
VORN_API int Vorn_CheckDriverCompatibility(Vorn_Handle_s* handle, QVProgram* program);

VORN_EXTERN_C_END

#endif
