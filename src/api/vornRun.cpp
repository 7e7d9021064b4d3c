// Handle API: binding of tensors, staged run, and the process-wide settings.
#include <cstdint>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include "Config.h"
#include "ContextLocal.h"
#include "Log.h"
#include "Program.h"
#include "Tensors.h"
#include "Version.h"
#include "api/api_guard.h"
#include "api/context_ref.h"
#include "api/handle.h"
#include "api/scope_lock.h"
#include "cl/OpenCL.h"
#include "vorn/vorn.h"

namespace {

using QV::VornIdentifyProgram;
using QV::VornCheckHandle;
using QV::InvalidParameter;

// Looks up the dynamic data of (type, index) for binding, using and filling
// the handle's caches; null (after the message) when there is none.
QV::CDynamicData* FindBinding(Vorn_Handle_s* handle, QV::CProgram* program, int type, int index,
                              bool useCache, int* status) {
  *status = QV_STATUS_STREAM_FAILED;
  QV::CTensorSet* tensors = nullptr;
  const char* name = nullptr;
  if (type == E_VORN_HOST_SOURCE_INPUT) {
    name = "CInputTensors";
    if (!useCache || !handle->cachedInputs) handle->cachedInputs = QV::FindFirst<QV::CInputTensors>(program);
    tensors = handle->cachedInputs;
  } else {
    name = "COutputTensors";
    if (!useCache || !handle->cachedOutputs)
      handle->cachedOutputs = QV::FindFirst<QV::COutputTensors>(program);
    tensors = handle->cachedOutputs;
  }
  if (!tensors) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "%s not found", name);
    return nullptr;
  }
  QV::CDynamicData* data = tensors->GetData(index);
  if (!data) {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "CDynamicData not found, %s order(%d) is incorrect", name, index);
    return nullptr;
  }
  *status = 0;
  return data;
}

// The binding both Set functions share, under the handle's run lock and the
// scope lock: bind(data) for the tensor entry of (type, index). The program
// is checked under the lock, where a tree node of the handle cannot be
// released.
template <class Bind>
int BindTensor(Vorn_Handle_s* handle, QVProgram* object, int type, int index, bool useCache, Bind bind) {
  std::lock_guard<std::recursive_mutex> run(handle->runLock);
  QV::CScopeLock lock;
  // A release of the handle between the caller's check and the lock.
  if (int status = VornCheckHandle(handle)) return status;
  if (!object) return QV_STATUS_NOT_A_PROGRAM;
  QV::CProgram* program = nullptr;
  if (int status = VornIdentifyProgram(object, &program)) return status;
  if (handle->cachedProgram != program) handle->ClearCaches();
  if (type == E_VORN_HOST_SOURCE_INPUT || type == E_VORN_HOST_SOURCE_OUTPUT) {
    int status = 0;
    QV::CDynamicData* data = FindBinding(handle, program, type, index, useCache, &status);
    if (!data) return status;
    bind(data);
  }
  handle->cachedProgram = program;
  return 0;
}

// The context of a tree node, created when absent. Under the scope lock.
QV::CContextRef ContextOf(Vorn_Handle_s::TreeNode& node) {
  if (!node.second) node.second = QV::CContextRef(new QV::CContextLocal);
  return node.second;
}

// Holds program and the context of its tree node for a run, under a scope
// lock of type Lock; the context is created when absent only under the
// scope lock alone (otherwise it stays null). 18 for a released handle, 16
// when program is no tree node of it.
template <class Lock>
int HoldForRun(Vorn_Handle_s* handle, QV::CProgram* program, QV::CPointer<QV::CProgram>& held,
               QV::CContextRef& context) {
  Lock lock;
  if (int status = VornCheckHandle(handle)) return status;
  for (auto& node : handle->treeNodes) {
    if (node.first != program) continue;
    held = program;
    context = std::is_same<Lock, QV::CScopeLock>::value ? ContextOf(node) : node.second;
    return QV_STATUS_OK;
  }
  return QV_STATUS_STREAM_FAILED;
}

// Applies configure(index, context) to every tree node of program (all when
// program is null), after listed(number of tree nodes); QV_STATUS_NOTHING_FOUND
// when none matched. The contexts are taken under the scope lock and configured after
// it, under the handle's run lock.
template <class Listed, class Configure>
int ConfigureTreeNodes(Vorn_Handle_s* handle, QVProgram* program, Listed listed, Configure configure) {
  std::vector<std::pair<int, QV::CContextRef>> matched;
  size_t count = 0;
  {
    QV::CScopeLock lock;
    if (int status = VornCheckHandle(handle)) return status;
    auto& nodes = handle->treeNodes;
    count = nodes.size();
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (program && nodes[i].first != program) continue;
      matched.emplace_back(static_cast<int>(i), ContextOf(nodes[i]));
    }
  }
  listed(static_cast<int>(count));
  if (matched.empty()) return QV_STATUS_NOTHING_FOUND;
  std::lock_guard<std::recursive_mutex> run(handle->runLock);
  for (auto& node : matched) configure(node.first, node.second.Get());
  return 0;
}

}  // namespace

extern "C" {

VORN_API int Vorn_SetHostPtr(Vorn_Handle_s* handle, QVProgram* program, int type, int index, void* ptr) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (type < 0 || type > 2 || !ptr) return InvalidParameter();
    return BindTensor(handle, program, type, index, true,
                      [ptr](QV::CDynamicData* data) { data->SetHostPtr(ptr); });
  });
}

VORN_API int Vorn_SetFd(Vorn_Handle_s* handle, QVProgram* program, int type, int index, int fd,
                        bool bProtected) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (type < 0 || type > 2 || fd < 0) return InvalidParameter();
    if (type == E_VORN_HOST_SOURCE_INPUT) QV_LOG(QV_LEVEL_DEBUG, nullptr, "Vorn_SetFd: E_VORN_HOST_SOURCE_INPUT");
    if (type == E_VORN_HOST_SOURCE_OUTPUT) QV_LOG(QV_LEVEL_DEBUG, nullptr, "Vorn_SetFd: E_VORN_HOST_SOURCE_OUTPUT");
    return BindTensor(handle, program, type, index, false,
                      [fd, bProtected](QV::CDynamicData* data) { data->SetFd(fd, bProtected); });
  });
}

VORN_API int Vorn_Run(Vorn_Handle_s* handle, uint32_t stage, QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    // Held for the run: a release or removal meanwhile leaves both to be let
    // go of when the run ends, the context first.
    QV::CPointer<QV::CProgram> held;
    if (int status = QV::VornHoldHandleProgram(handle, program, held)) return status;
    QV::CProgram* kProgram = held.Get();
    QV_LOG_FIXED(QV_LEVEL_WARN, nullptr, "LIBRARY_BUILD_VERSION (%s)", QV::kBuildVersion);
    if ((stage == QV_PROGRAM_ANY || stage == QV_PROGRAM_INIT) && !QV::opencl_is_available()) return QV_STATUS_NO_OPENCL;
    QV::CContextRef context;
    // Shared with the runs of other handles once the context exists.
    int status = HoldForRun<QV::CScopeReadLock>(handle, kProgram, held, context);
    if (status == QV_STATUS_OK && !context) status = HoldForRun<QV::CScopeLock>(handle, kProgram, held, context);
    if (status != QV_STATUS_OK) return status;
    std::lock_guard<std::recursive_mutex> run(handle->runLock);
    status = kProgram->Run(static_cast<QVProgramType>(stage), context.Get());
    // No work of a failed run is still reading the bound memory on return.
    if (status != QV_STATUS_OK) QV::FinishLiveQueues(context.Get());
    return status;
  });
}

VORN_API int Vorn_Reset(Vorn_Handle_s* handle, QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    QV::CPointer<QV::CProgram> held;
    if (int status = QV::VornHoldHandleProgram(handle, program, held)) return status;
    std::lock_guard<std::recursive_mutex> run(handle->runLock);
    std::vector<QV::CObject*> programs;
    held->GetAllObjectsByNameRTTI(programs, nullptr, &QV::CProgram::ms_kRTTI, false);
    for (QV::CObject* object : programs) static_cast<QV::CProgram*>(object)->ResetUpdateBoolean();
    return 0;
  });
}

VORN_API int Vorn_GetEnable(bool* enable) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!enable) return InvalidParameter();
    *enable = QV::CConfig::GetInstance().m_bRecordEnable;
    return 0;
  });
}

VORN_API int Vorn_SetEnable(bool enable) {
  return QV::VornApi(__func__, [&]() -> int {
    QV::CConfig::GetInstance().m_bRecordEnable = enable;
    return 0;
  });
}

VORN_API int Vorn_SetDebugLevel(int level) {
  return QV::VornApi(__func__, [&]() -> int {
    // Levels 0 to 5 give the masks 0x1 to 0x3f.
    if (level > 5) return InvalidParameter();
    if (level < 0) return QV::InvalidArgument("Vorn_SetDebugLevel", "level");
    QVDebug_SetLevel((2UL << level) - 1);
    return 0;
  });
}

VORN_API int Vorn_SetControl(Vorn_Handle_s* /*unused*/, uint32_t bit, int flag) {
  return QV::VornApi(__func__, [&]() -> int {
    const uint32_t mask = 1u << (bit % 32);
    std::atomic<uint32_t>& word = QV::CConfig::GetInstance().m_uiControl;
    uint32_t now = flag ? (word.fetch_or(mask) | mask) : (word.fetch_and(~mask) & ~mask);
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "Set control (0x%x), flags(%u), BIT(flags)(%u)", now, bit, mask);
    return 0;
  });
}

VORN_API int Vorn_SetCLContextExtendedProp(Vorn_Handle_s* handle, const int64_t* properties, int count,
                                           QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!properties || count == 0) return InvalidParameter();
    if (count < 0) return QV::InvalidArgument("Vorn_SetCLContextExtendedProp", "count");
    static_assert(std::is_same<long, int64_t>::value, "extended properties are read as long");
    const long* values = reinterpret_cast<const long*>(properties);
    return ConfigureTreeNodes(
        handle, program, [](int) {},
        [values, count](int i, QV::CContextLocal* context) {
          context->SetCLContextExtendedProp(values, count);
          QV_LOG(QV_LEVEL_DEBUG, nullptr, "Vorn_SetCLContextExtendedProp: i(%d), pkContext(%p)", i,
                 static_cast<void*>(context));
        });
  });
}

VORN_API int Vorn_SetFunc4Fd(Vorn_Handle_s* handle, Vorn_AllocFdFunc alloc, Vorn_IsProtectedFdFunc isProtected,
                             Vorn_FreeFdFunc release, void* user, QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    QV_LOG(QV_LEVEL_WARN, nullptr, "LIBRARY_BUILD_VERSION (%s)", QV::kBuildVersion);
    QV::CFunc4Fd callbacks;
    if (alloc) callbacks.alloc_func = alloc;
    if (isProtected) callbacks.is_protected_func = isProtected;
    if (release) callbacks.free_func = release;
    callbacks.user = user;
    return ConfigureTreeNodes(
        handle, program,
        [program](int size) {
          QV_LOG(QV_LEVEL_DEBUG, nullptr, "Vorn_SetFunc4Fd kProgramList size(%d), pkProgram(%p)", size,
                 static_cast<void*>(program));
        },
        [&callbacks](int i, QV::CContextLocal* context) {
          context->SetFunc4Fd(callbacks);
          QV_LOG(QV_LEVEL_DEBUG, nullptr, "Vorn_SetFunc4Fd: i(%d), pkContext(%p)", i, static_cast<void*>(context));
        });
  });
}

}  // extern "C"
