/* Types shared by the Vorn C APIs. */
#ifndef VORN_QVTYPES_H
#define VORN_QVTYPES_H

/* Stage mask: any combination of bits may be stored, so C++ sees it as int-based. */
#ifdef __cplusplus
enum QVProgramType : int {
#else
enum QVProgramType {
#endif
  QV_PROGRAM_INIT = 1,
  QV_PROGRAM_EXECUTE = 2,
  QV_PROGRAM_END = 4,
  QV_PROGRAM_ANY = 0xffff
};
typedef enum QVProgramType QVProgramType;

/* Status values returned by the Vorn C APIs. OpenCL results are passed
   through unchanged; a dispatch function whose platform entry point is
   missing returns CL_OUT_OF_RESOURCES (-5). */
enum QVStatus {
  QV_STATUS_OK = 0,
  QV_STATUS_RECORDING_OFF = 1,       /* program pushed while recording is off */
  QV_STATUS_NO_FREE_HANDLE = 2,      /* every handle slot is in use */
  QV_STATUS_NOT_RECORDABLE = 3,      /* recording of this call is not implemented; also a replay that
                                        reached a call that was not recorded */
  QV_STATUS_STREAM_FAILED = 16,      /* stream operation failed; program, tree node or tensors absent */
  QV_STATUS_INVALID_ARGUMENT = 17,   /* invalid parameter; also out of memory */
  QV_STATUS_NO_HANDLE = 18,          /* handle not in the handle table */
  QV_STATUS_NOT_A_PROGRAM = 19,      /* the object is not a program */
  QV_STATUS_NO_LIVE_OBJECT = 20,     /* a recorded object has no live counterpart */
  QV_STATUS_UNTRANSLATED_PTR = 21,   /* a recorded host pointer cannot be translated */
  QV_STATUS_PROGRAM_INFO_FAILED = 23, /* program information query failed */
  QV_STATUS_CL_CALL_FAILED = 24,     /* an OpenCL call failed; also a missing boolean */
  QV_STATUS_DEVICE_MISMATCH = 25,    /* device count, name or version mismatch */
  QV_STATUS_NOTHING_FOUND = 26,      /* nothing found to act on */
  QV_STATUS_JSON_SAVE_FAILED = 27,   /* saving the JSON dump failed */
  QV_STATUS_NO_TENSORS = 28,         /* tensors or tensor id not found (core C API) */
  QV_STATUS_SNAPSHOT_SIZE = 29,      /* snapshot size mismatch */
  QV_STATUS_SNAPSHOT_DATA = 30,      /* snapshot data mismatch */
  QV_STATUS_NO_OPENCL = 31           /* OpenCL not available */
};
typedef enum QVStatus QVStatus;

/* Objects cross the C APIs as opaque pointers; in C++ they are the library's classes. */
#ifdef __cplusplus
namespace QV {
class CObject;
class CBool;
class CCommand;
class CProgram;
class CStream;
}  // namespace QV
typedef QV::CObject QVObject;
typedef QV::CBool QVBool;
typedef QV::CCommand QVCommand;
typedef QV::CProgram QVProgram;
typedef QV::CStream QVStream;
#else
typedef struct QVObject QVObject;
typedef struct QVBool QVBool;
typedef struct QVCommand QVCommand;
typedef struct QVProgram QVProgram;
typedef struct QVStream QVStream;
#endif

/* A handle of the handle API: the address of a handle table slot. */
typedef struct Vorn_Handle_s Vorn_Handle_s;

#endif
