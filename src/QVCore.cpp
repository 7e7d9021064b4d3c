// Core C API: objects, booleans, commands, programs and streams.
#include <cstdlib>
#include <cstring>

#include "Bool.h"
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

constexpr int kStatusStream = 16;
constexpr int kStatusInvalid = 17;
constexpr int kStatusJson = 27;
constexpr int kStatusNoTensors = 28;

int InvalidParameter() {
  QV_LOG(QV_LEVEL_ERROR2, nullptr, "invalid parameter");
  return kStatusInvalid;
}

int Release(CObject* object) {
  if (!object) return InvalidParameter();
  object->DecrementReferences();
  return 0;
}

// Attaches a new command; the program holds the only reference afterwards.
int AttachNew(CProgram* program, CCommand* command) {
  CPointer<CCommand> keep(command);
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
int BindHostPtr(CProgram* program, int id, void* ptr, const char* missing) {
  if (!program || !ptr) return InvalidParameter();
  CDynamicData* data = FindTensor<T>(program, id, missing);
  if (!data) return kStatusNoTensors;
  data->SetHostPtr(ptr);
  return 0;
}

template <class T>
int BindFd(CProgram* program, int id, int fd, bool bProtected, const char* missing) {
  if (!program || fd < 0) return InvalidParameter();
  CDynamicData* data = FindTensor<T>(program, id, missing);
  if (!data) return kStatusNoTensors;
  data->SetFd(fd, bProtected);
  return 0;
}

// Adds a tensor to the first set of class T, creating the set when the tree has none.
template <class T>
int AddTensor(CProgram* program, int id, const void* ptr, size_t size, const int* fd_ptr) {
  if (!program || !ptr || size == 0) return InvalidParameter();
  CPointer<T> set(FindFirst<T>(program));
  if (!set) {
    set = new T;
    if (int status = program->AttachCommand(set)) return status;
  }
  return set->AddRecord(id, ptr, size, fd_ptr);
}

}  // namespace

extern "C" {

// Objects and booleans.

VORN_API int QVObject_Release(QVObject* object) { return Release(object); }
VORN_API int QVBool_Release(QVBool* boolean) { return Release(boolean); }
VORN_API int QVCommand_Release(QVCommand* command) { return Release(command); }
VORN_API int QVProgram_Release(QVProgram* program) { return Release(program); }

VORN_API QVProgram* QVObject_CastToProgram(QVObject* object) {
  return object ? object->As<CProgram>() : nullptr;
}

VORN_API QVBool* QVBool_Create(int value) {
  CBool* boolean = new CBool(value != 0);
  boolean->IncrementReferences();
  return boolean;
}

VORN_API QVProgram* QVProgram_Create(QVProgramType mask) {
  CProgram* program = new CProgram(mask);
  program->IncrementReferences();
  return program;
}

// Programs.

VORN_API int QVProgram_Run(QVProgram* program, QVProgramType stage) {
  if (!program) return InvalidParameter();
  QV_LOG(QV_LEVEL_WARN, nullptr, "LIBRARY_BUILD_VERSION (%s)", QV::kBuildVersion);
  return program->Run(stage, nullptr);
}

VORN_API int QVProgram_GetCommandCount(QVProgram* program, int* count) {
  if (!program || !count) return InvalidParameter();
  *count = program->GetCommandCount();
  return 0;
}

VORN_API int QVProgram_DumpJsonFile(QVProgram* program, const char* path) {
  if (!program || !path) return InvalidParameter();
  CJsonLog log;
  program->DumpLog(log);
  return log.Save(path) ? 0 : kStatusJson;
}

VORN_API int QVProgram_SetInputHostPtr(QVProgram* program, int id, void* ptr) {
  return BindHostPtr<CInputTensors>(program, id, ptr, "InputTensors not found");
}

VORN_API int QVProgram_SetInputFd(QVProgram* program, int id, int fd, bool bProtected) {
  return BindFd<CInputTensors>(program, id, fd, bProtected, "InputTensors not found");
}

VORN_API int QVProgram_SetOutputHostPtr(QVProgram* program, int id, void* ptr) {
  return BindHostPtr<COutputTensors>(program, id, ptr, "OutputTensors not found");
}

VORN_API int QVProgram_SetOutputFd(QVProgram* program, int id, int fd, bool bProtected) {
  return BindFd<COutputTensors>(program, id, fd, bProtected, "OutputTensors not found");
}

VORN_API QVCommand* QVProgram_GetDummyCommand(QVProgram* program) {
  return FindFirst<CDummyCommand>(program);
}

VORN_API bool QVProgram_CheckInputTensors(QVProgram* program) {
  return FindFirst<CInputTensors>(program) != nullptr;
}

VORN_API int QVProgram_SetBooleanCondition(QVProgram* program, QVBool* condition, int expected) {
  if (!program || !condition) return InvalidParameter();
  program->SetBooleanCondition(condition, expected != 0);
  return 0;
}

VORN_API int QVProgram_AttachProgram(QVProgram* program, QVProgram* child) {
  if (!program || !child) return InvalidParameter();
  return program->AttachCommand(child);
}

VORN_API int QVProgram_DetachProgram(QVProgram* program, QVProgram* child) {
  if (!program || !child) return InvalidParameter();
  return program->DetachCommand(child);
}

VORN_API int QVProgram_DetachCommand(QVProgram* program, QVCommand* command) {
  if (!program || !command) return InvalidParameter();
  return program->DetachCommand(command);
}

VORN_API int QVProgram_AttachMemoryCopy(QVProgram* program, void* dst, const void* src,
                                        size_t copyLength, size_t dstStride[4],
                                        size_t srcStride[4], size_t dimension[4]) {
  if (!program || !dst || !src) return InvalidParameter();
  CMemoryCopy* copy = new CMemoryCopy;
  copy->Record(dst, src, copyLength, dstStride, srcStride, dimension);
  return AttachNew(program, copy);
}

VORN_API int QVProgram_AttachUpdateBool(QVProgram* program, QVBool* boolean, int value) {
  if (!program || !boolean) return InvalidParameter();
  return AttachNew(program, new CUpdateBool(boolean, value != 0));
}

VORN_API int QVProgram_AttachDummyCommand(QVProgram* program) {
  if (!program) return InvalidParameter();
  return AttachNew(program, new CDummyCommand);
}

VORN_API int QVProgram_AttachStaticData(QVProgram* program, const void* data, size_t size) {
  if (!program || !data || size == 0) return InvalidParameter();
  CStaticData* staticData = new CStaticData;
  staticData->Record(data, size);
  return AttachNew(program, staticData);
}

VORN_API int QVProgram_AttachInputTensor(QVProgram* program, int id, const void* ptr, size_t size,
                                         const int* fd_ptr) {
  return AddTensor<CInputTensors>(program, id, ptr, size, fd_ptr);
}

VORN_API int QVProgram_AttachOutputTensor(QVProgram* program, int id, const void* ptr, size_t size,
                                          const int* fd_ptr) {
  return AddTensor<COutputTensors>(program, id, ptr, size, fd_ptr);
}

// Streams.

VORN_API QVStream* QVStream_Create(void) { return new CStream; }

VORN_API int QVStream_Release(QVStream* stream) {
  if (!stream) return InvalidParameter();
  delete stream;
  return 0;
}

VORN_API int QVStream_Insert(QVStream* stream, QVObject* object) {
  if (!stream || !object) return InvalidParameter();
  return stream->Insert(object) ? 0 : kStatusStream;
}

VORN_API int QVStream_LoadByFile(QVStream* stream, const char* path) {
  if (!stream || !path) return InvalidParameter();
  return stream->Load(path) ? 0 : kStatusStream;
}

VORN_API int QVStream_SaveToFile(QVStream* stream, const char* path) {
  if (!stream || !path) return InvalidParameter();
  return stream->Save(path) ? 0 : kStatusStream;
}

VORN_API int QVStream_LoadByBuffer(QVStream* stream, const char* data, int length) {
  if (!stream || !data || length == 0) return InvalidParameter();
  return stream->Load(data, length, 0) ? 0 : kStatusStream;
}

VORN_API int QVStream_SaveToBuffer(QVStream* stream, char** data, int* size) {
  if (!stream || !data || !size) return InvalidParameter();
  char* body = nullptr;
  int bytes = 0;
  if (!stream->Save(body, bytes)) return kStatusStream;
  // A C caller frees the buffer with free().
  char* out = static_cast<char*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
  if (out && bytes > 0) std::memcpy(out, body, static_cast<size_t>(bytes));
  delete[] body;
  if (!out) return kStatusStream;
  *data = out;
  *size = bytes;
  return 0;
}

VORN_API int QVStream_GetObjectCount(QVStream* stream) { return stream ? stream->GetObjectCount() : 0; }

VORN_API QVObject* QVStream_GetObjectOwnership(QVStream* stream, int index) {
  CObject* object = stream ? stream->GetObjectAt(index) : nullptr;
  if (!object) return nullptr;
  object->IncrementReferences();
  stream->Remove(object);
  return object;
}

}  // extern "C"
