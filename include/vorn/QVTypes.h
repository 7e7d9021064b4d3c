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
