// Handle API: tree nodes (programs), what they hold, and the thread's program stack.
#include "Bool.h"
#include "Config.h"
#include "ContextTls.h"
#include "JsonLog.h"
#include "Log.h"
#include "MemoryCopy.h"
#include "Program.h"
#include "StaticData.h"
#include "Tensors.h"
#include "api/api_guard.h"
#include "cl/CLCreateCommandQueue.h"
#include "cl/CLCreateContext.h"
#include "vorn/vorn.h"
#include "vorn/vornAttachCL.h"

using QV::CProgram;
using QV::VornIdentifyProgram;
using QV::InvalidParameter;

namespace {

// The program tree's first tensors of class T, or new ones attached to it.
template <class T>
int AddTensorRecord(CProgram* program, uint32_t id, void* ptr, size_t size) {
  QV::CPointer<T> tensors = QV::FindFirst<T>(program);
  if (!tensors) {
    tensors = new T();
    if (int status = program->AttachCommand(tensors)) return status;
  }
  return tensors->AddRecord(static_cast<int>(id), ptr, size, nullptr);
}

// Records into program the release of other's first command queue and context.
int AttachReleases(CProgram* program, CProgram* other) {
  auto* queue = QV::FindFirst<QV::CCLCreateCommandQueue>(other);
  if (!queue) return QV_STATUS_NOTHING_FOUND;
  if (int status = Vorn_AttachclReleaseCommandQueue(program, queue->GetCommandQueue())) return status;
  auto* context = QV::FindFirst<QV::CCLCreateContext>(other);
  if (!context) return QV_STATUS_NOTHING_FOUND;
  return Vorn_AttachclReleaseContext(program, context->GetContext());
}

// Guards program by a new condition that starts false, and attaches the
// command that sets it true.
int AttachCondition(CProgram* program) {
  QV::CPointer<QV::CBool> condition = new QV::CBool(false);
  program->SetBooleanCondition(condition, true);
  QV::CPointer<QV::CUpdateBool> update = new QV::CUpdateBool(condition, true);
  return program->AttachCommand(update);
}

}  // namespace

extern "C" {

VORN_API int Vorn_TreeNodeCreate(int type, QVProgram** out) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!out) return InvalidParameter();
    *out = new CProgram(static_cast<QVProgramType>(type));
    (*out)->IncrementReferences();
    return 0;
  });
}

VORN_API int Vorn_TreeNodeRelease(QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program) return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    p->DecrementReferences();
    return 0;
  });
}

VORN_API int Vorn_TreeNodeAttachNode(QVProgram* program, QVCommand* command) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program || !command) return InvalidParameter();
    if (!QV::Identify<QV::CCommand>(command))
      return QV::InvalidArgument("Vorn_TreeNodeAttachNode", "command (not a command)");
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    return p->AttachCommand(command);
  });
}

VORN_API int Vorn_TreeNodeDeAttachNode(QVProgram* program, QVCommand* command) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program || !command) return InvalidParameter();
    if (!QV::Identify<QV::CCommand>(command)) return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    return p->DetachCommand(command);
  });
}

VORN_API int Vorn_TreeNodeAttachHostPtr(QVProgram* program, int type, uint32_t id, void* ptr,
                                        size_t size) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program || type < 0 || type > E_VORN_HOST_SOURCE_OUTPUT || !ptr || size == 0)
      return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    if (type == E_VORN_HOST_SOURCE_INPUT) return AddTensorRecord<QV::CInputTensors>(p, id, ptr, size);
    if (type == E_VORN_HOST_SOURCE_OUTPUT)
      return AddTensorRecord<QV::COutputTensors>(p, id, ptr, size);
    return 0;
  });
}

VORN_API int Vorn_TreeNodeAttachStaticData(QVProgram* program, void* data, size_t size) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program || !data || size == 0) return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    // Recorded before it is attached: a refused size leaves nothing attached.
    QV::CPointer<QV::CStaticData> staticData = new QV::CStaticData();
    if (int status = staticData->Record(data, size)) return status;
    return p->AttachCommand(staticData);
  });
}

VORN_API int Vorn_TreeNodeAttachDataCopy(QVProgram* program, int type, void* dst, void* src,
                                         const Vorn_CopyDesc_s* desc) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program || type > 1 || !dst || !src || !desc) return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    if (type != 0) return QV_STATUS_NOT_RECORDABLE;
    QV::CPointer<QV::CMemoryCopy> copy = new QV::CMemoryCopy();
    if (int status = p->AttachCommand(copy)) return status;
    return copy->Record(dst, src, desc->copyLength, desc->dstStride, desc->srcStride,
                        desc->dimension);
  });
}

VORN_API int Vorn_TreeNodeAttachCommands(QVProgram* program, int type, QVProgram* other) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program || type < 0 || type > 1 || !other) return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    CProgram* o = nullptr;
    if (int status = VornIdentifyProgram(other, &o)) return status;
    if (type == 0) return AttachReleases(p, o);
    if (type == 1) return AttachCondition(p);
    return 0;
  });
}

VORN_API int Vorn_TreeNodeDumpJsonFile(QVProgram* program, const char* path) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!program) return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    if (!path) return InvalidParameter();
    return QV::SaveJsonDump(p, path);
  });
}

VORN_API int Vorn_TreeNodePushStack(QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!QV::CConfig::GetInstance().m_bRecordEnable) return QV_STATUS_RECORDING_OFF;
    if (!program) return InvalidParameter();
    CProgram* p = nullptr;
    if (int status = VornIdentifyProgram(program, &p)) return status;
    QV::CContextTls* context = QV::CContextTls::GetInstance();
    if (!context) return QV_STATUS_INVALID_ARGUMENT;  // out of memory, logged
    context->m_kProgramStack.Push(p);
    return 0;
  });
}

VORN_API int Vorn_TreeNodePopStack(void) {
  return QV::VornApi(__func__, [&]() -> int {
    if (QV::CContextTls* context = QV::CContextTls::GetInstance()) context->m_kProgramStack.Pop();
    return 0;
  });
}

VORN_API int Vorn_TreeNodeGetTop(QVProgram** out) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!out) return InvalidParameter();
    QV::CContextTls* context = QV::CContextTls::GetInstance();
    *out = context ? context->m_kProgramStack.GetTop() : nullptr;
    return 0;
  });
}

}  // extern "C"
