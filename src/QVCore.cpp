// Core C API: objects, booleans, commands, programs and streams.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Bool.h"
#include "CBoundary.h"
#include "DummyCommand.h"
#include "JsonLog.h"
#include "Log.h"
#include "MemoryCopy.h"
#include "Program.h"
#include "StaticData.h"
#include "Stream.h"
#include "Tensors.h"
#include "Version.h"
#include "vorn/QVCore.h"

using namespace QV;

namespace {

// Drops the caller's reference of an object of class T.
template <class T, class P>
int Release(const char* function, P* object) {
  return Guarded(function, QV_STATUS_INVALID_ARGUMENT, [&] {
    T* typed = Identify<T>(object);
    if (!typed) return InvalidParameter();
    typed->DecrementReferences();
    return 0;
  });
}

// Attaches a command that holds its only reference already.
int AttachNew(CProgram* program, const CPointer<CCommand>& command) {
  return program->AttachCommand(command);
}

// The dynamic data of tensor id in the first set of class T, logging when
// the set or the id is missing.
template <class T>
CDynamicData* FindTensor(CProgram* program, int id, const char* missing) {
  T* set = FindFirst<T>(program);
  CDynamicData* data = set ? set->GetData(id) : nullptr;
  if (!data) QV_LOG(QV_LEVEL_ERROR2, nullptr, "%s", missing);
  return data;
}

template <class T>
int BindHostPtr(QVProgram* object, int id, void* ptr, const char* missing) {
  CProgram* program = Identify<CProgram>(object);
  if (!program || !ptr) return InvalidParameter();
  CDynamicData* data = FindTensor<T>(program, id, missing);
  if (!data) return QV_STATUS_NO_TENSORS;
  data->SetHostPtr(ptr);
  return 0;
}

template <class T>
int BindFd(QVProgram* object, int id, int fd, bool bProtected, const char* missing) {
  CProgram* program = Identify<CProgram>(object);
  if (!program || fd < 0) return InvalidParameter();
  CDynamicData* data = FindTensor<T>(program, id, missing);
  if (!data) return QV_STATUS_NO_TENSORS;
  data->SetFd(fd, bProtected);
  return 0;
}

// Adds a tensor to the first set of class T, creating the set when the tree has none.
template <class T>
int AddTensor(QVProgram* object, int id, const void* ptr, size_t size, const int* fd_ptr) {
  CProgram* program = Identify<CProgram>(object);
  if (!program || !ptr || size == 0) return InvalidParameter();
  CPointer<T> set(FindFirst<T>(program));
  const bool created = !set;
  if (created) set = new T;
  // Recorded before a new set is attached: a copy that cannot be made
  // leaves the program as it was.
  if (int status = set->AddRecord(id, ptr, size, fd_ptr)) return status;
  return created ? program->AttachCommand(set) : 0;
}

}  // namespace

extern "C" {

// Every function identifies each object it is given (kind tag, then class)
// before it uses it: an object of another kind or class is refused like a
// null one.

// Objects and booleans.

VORN_API int QVObject_Release(QVObject* object) { return Release<CObject>(__func__, object); }
VORN_API int QVBool_Release(QVBool* boolean) { return Release<CBool>(__func__, boolean); }
VORN_API int QVCommand_Release(QVCommand* command) { return Release<CCommand>(__func__, command); }
VORN_API int QVProgram_Release(QVProgram* program) { return Release<CProgram>(__func__, program); }

VORN_API QVProgram* QVObject_CastToProgram(QVObject* object) {
  return Guarded(__func__, static_cast<QVProgram*>(nullptr), [&] { return Identify<CProgram>(object); });
}

VORN_API QVBool* QVBool_Create(int value) {
  return Guarded(__func__, static_cast<QVBool*>(nullptr), [&] {
    CBool* boolean = new CBool(value != 0);
    boolean->IncrementReferences();
    return boolean;
  });
}

VORN_API QVProgram* QVProgram_Create(QVProgramType mask) {
  return Guarded(__func__, static_cast<QVProgram*>(nullptr), [&] {
    CProgram* program = new CProgram(mask);
    program->IncrementReferences();
    return program;
  });
}

// Programs.

VORN_API int QVProgram_Run(QVProgram* program, QVProgramType stage) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    if (!p) return InvalidParameter();
    QV_LOG(QV_LEVEL_WARN, nullptr, "LIBRARY_BUILD_VERSION (%s)", QV::kBuildVersion);
    return p->Run(stage, nullptr);
  });
}

VORN_API int QVProgram_GetCommandCount(QVProgram* program, int* count) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    if (!p || !count) return InvalidParameter();
    *count = p->GetCommandCount();
    return 0;
  });
}

VORN_API int QVProgram_DumpJsonFile(QVProgram* program, const char* path) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    if (!p || !path) return InvalidParameter();
    return SaveJsonDump(p, path);
  });
}

VORN_API int QVProgram_SetInputHostPtr(QVProgram* program, int id, void* ptr) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT,
             [&] { return BindHostPtr<CInputTensors>(program, id, ptr, "InputTensors not found"); });
}

VORN_API int QVProgram_SetInputFd(QVProgram* program, int id, int fd, bool bProtected) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT,
             [&] { return BindFd<CInputTensors>(program, id, fd, bProtected, "InputTensors not found"); });
}

VORN_API int QVProgram_SetOutputHostPtr(QVProgram* program, int id, void* ptr) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT,
             [&] { return BindHostPtr<COutputTensors>(program, id, ptr, "OutputTensors not found"); });
}

VORN_API int QVProgram_SetOutputFd(QVProgram* program, int id, int fd, bool bProtected) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT,
             [&] { return BindFd<COutputTensors>(program, id, fd, bProtected, "OutputTensors not found"); });
}

VORN_API QVCommand* QVProgram_GetDummyCommand(QVProgram* program) {
  return Guarded(__func__, static_cast<QVCommand*>(nullptr),
             [&]() -> QVCommand* { return FindFirst<CDummyCommand>(Identify<CProgram>(program)); });
}

VORN_API bool QVProgram_CheckInputTensors(QVProgram* program) {
  return Guarded(__func__, false,
             [&] { return FindFirst<CInputTensors>(Identify<CProgram>(program)) != nullptr; });
}

VORN_API int QVProgram_SetBooleanCondition(QVProgram* program, QVBool* condition, int expected) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    CBool* c = Identify<CBool>(condition);
    if (!p || !c) return InvalidParameter();
    p->SetBooleanCondition(c, expected != 0);
    return 0;
  });
}

VORN_API int QVProgram_AttachProgram(QVProgram* program, QVProgram* child) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    CProgram* c = Identify<CProgram>(child);
    if (!p || !c) return InvalidParameter();
    return p->AttachCommand(c);
  });
}

VORN_API int QVProgram_DetachProgram(QVProgram* program, QVProgram* child) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    CProgram* c = Identify<CProgram>(child);
    if (!p || !c) return InvalidParameter();
    return p->DetachCommand(c);
  });
}

VORN_API int QVProgram_DetachCommand(QVProgram* program, QVCommand* command) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    CCommand* c = Identify<CCommand>(command);
    if (!p || !c) return InvalidParameter();
    return p->DetachCommand(c);
  });
}

VORN_API int QVProgram_AttachMemoryCopy(QVProgram* program, void* dst, const void* src,
                                        size_t copyLength, size_t dstStride[4],
                                        size_t srcStride[4], size_t dimension[4]) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    if (!p || !dst || !src) return InvalidParameter();
    CPointer<CMemoryCopy> copy(new CMemoryCopy);
    copy->Record(dst, src, copyLength, dstStride, srcStride, dimension);
    return AttachNew(p, copy.Get());
  });
}

VORN_API int QVProgram_AttachUpdateBool(QVProgram* program, QVBool* boolean, int value) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    CBool* b = Identify<CBool>(boolean);
    if (!p || !b) return InvalidParameter();
    return AttachNew(p, new CUpdateBool(b, value != 0));
  });
}

VORN_API int QVProgram_AttachDummyCommand(QVProgram* program) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    if (!p) return InvalidParameter();
    return AttachNew(p, new CDummyCommand);
  });
}

VORN_API int QVProgram_AttachStaticData(QVProgram* program, const void* data, size_t size) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CProgram* p = Identify<CProgram>(program);
    if (!p || !data || size == 0) return InvalidParameter();
    CPointer<CStaticData> staticData(new CStaticData);
    staticData->Record(data, size);
    return AttachNew(p, staticData.Get());
  });
}

VORN_API int QVProgram_AttachInputTensor(QVProgram* program, int id, const void* ptr, size_t size,
                                         const int* fd_ptr) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT,
             [&] { return AddTensor<CInputTensors>(program, id, ptr, size, fd_ptr); });
}

VORN_API int QVProgram_AttachOutputTensor(QVProgram* program, int id, const void* ptr, size_t size,
                                          const int* fd_ptr) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT,
             [&] { return AddTensor<COutputTensors>(program, id, ptr, size, fd_ptr); });
}

// Streams.

VORN_API QVStream* QVStream_Create(void) {
  return Guarded(__func__, static_cast<QVStream*>(nullptr), [] { return new CStream; });
}

VORN_API int QVStream_Release(QVStream* stream) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CStream* s = Identify<CStream>(stream);
    if (!s) return InvalidParameter();
    delete s;
    return 0;
  });
}

VORN_API int QVStream_Insert(QVStream* stream, QVObject* object) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CStream* s = Identify<CStream>(stream);
    CObject* o = Identify<CObject>(object);
    if (!s || !o) return InvalidParameter();
    return s->Insert(o) ? 0 : QV_STATUS_STREAM_FAILED;
  });
}

VORN_API int QVStream_LoadByFile(QVStream* stream, const char* path) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CStream* s = Identify<CStream>(stream);
    if (!s || !path) return InvalidParameter();
    return s->Load(path) ? 0 : QV_STATUS_STREAM_FAILED;
  });
}

VORN_API int QVStream_SaveToFile(QVStream* stream, const char* path) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CStream* s = Identify<CStream>(stream);
    if (!s || !path) return InvalidParameter();
    return s->Save(path) ? 0 : QV_STATUS_STREAM_FAILED;
  });
}

VORN_API int QVStream_LoadByBuffer(QVStream* stream, const char* data, int length) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&] {
    CStream* s = Identify<CStream>(stream);
    if (!s || !data || length == 0) return InvalidParameter();
    return s->Load(data, length, 0) ? 0 : QV_STATUS_STREAM_FAILED;
  });
}

VORN_API int QVStream_SaveToBuffer(QVStream* stream, char** data, int* size) {
  return Guarded(__func__, QV_STATUS_INVALID_ARGUMENT, [&]() -> int {
    CStream* s = Identify<CStream>(stream);
    if (!s || !data || !size) return InvalidParameter();
    char* body = nullptr;
    int bytes = 0;
    if (!s->Save(body, bytes)) return QV_STATUS_STREAM_FAILED;
    // A C caller frees the buffer with free().
    char* out = static_cast<char*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
    if (out && bytes > 0) std::memcpy(out, body, static_cast<size_t>(bytes));
    delete[] body;
    if (!out) return QV_STATUS_STREAM_FAILED;
    *data = out;
    *size = bytes;
    return 0;
  });
}

VORN_API int QVStream_GetObjectCount(QVStream* stream) {
  return Guarded(__func__, 0, [&] {
    CStream* s = Identify<CStream>(stream);
    return s ? s->GetObjectCount() : 0;
  });
}

VORN_API QVObject* QVStream_GetObjectOwnership(QVStream* stream, int index) {
  return Guarded(__func__, static_cast<QVObject*>(nullptr), [&]() -> QVObject* {
    CStream* s = Identify<CStream>(stream);
    CObject* object = s ? s->GetObjectAt(index) : nullptr;
    if (!object) return nullptr;
    object->IncrementReferences();
    s->Remove(object);
    return object;
  });
}

}  // extern "C"
