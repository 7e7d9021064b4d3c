// Handle API: handles, their tree-node lists, and save and load of the lists.
#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

#include "ContextLocal.h"
#include "ContextTls.h"
#include "Log.h"
#include "Program.h"
#include "Stream.h"
#include "api/api_guard.h"
#include "api/handle.h"
#include "api/scope_lock.h"
#include "vorn/vorn.h"

using QV::CProgram;
using QV::VornCheckHandle;
using QV::InvalidParameter;

namespace {

using TreeNodes = std::vector<Vorn_Handle_s::TreeNode>;
using Objects = std::vector<QV::CPointer<QV::CObject>>;

// The tree nodes' objects, each held with a reference, taken under the scope
// lock: the save works on them after the lock is gone. QV_STATUS_NO_HANDLE
// for a handle released meanwhile, QV_STATUS_STREAM_FAILED when it has no
// tree nodes.
int TakeTreeNodes(Vorn_Handle_s* handle, Objects& out) {
  QV::CScopeLock lock;
  if (int status = VornCheckHandle(handle)) return status;
  if (handle->treeNodes.empty()) return QV_STATUS_STREAM_FAILED;
  out.reserve(handle->treeNodes.size());
  for (const auto& node : handle->treeNodes) out.emplace_back(node.first);
  return 0;
}

// Inserts the objects as top-level objects, in order, up to the first one
// the stream refuses; false when one was refused.
bool FillStream(QV::CStream& stream, const Objects& objects) {
  for (const auto& object : objects) {
    if (!stream.Insert(object)) return false;
  }
  return true;
}

// The saves' common part: save(stream, complete) over a stream of the tree
// nodes (complete: no object was refused). Under the handle's run lock, so
// that no run of the handle changes what is being saved; the scope lock is
// held only while the tree nodes are taken.
template <class Save>
int SaveTreeNodes(Vorn_Handle_s* handle, Save save) {
  std::lock_guard<std::recursive_mutex> run(handle->runLock);
  Objects objects;
  if (int status = TakeTreeNodes(handle, objects)) return status;
  QV::CStream stream;
  const bool complete = FillStream(stream, objects);
  return save(stream, complete);
}

// Logs a level 2 line when a program of the stream's trees is still pushed
// on the calling thread: what it records from now on is not in the save.
void WarnIfPushed(const char* function, const QV::CStream& stream) {
  const QV::CProgramStack& stack = QV::CContextTls::GetInstance()->m_kProgramStack;
  CProgram* pushed = stack.Find([&stream](const CProgram* program) {
    for (int i = 0; i < stream.GetObjectCount(); ++i) {
      QV::CObject* object = stream.GetObjectAt(i);
      const CProgram* root = object ? object->As<CProgram>() : nullptr;
      if (root && (root == program || root->Contains(program))) return true;
    }
    return false;
  });
  if (pushed)
    QV_LOG(QV_LEVEL_ERROR2, nullptr,
           "%s: program(%p) is saved while still pushed on the calling thread: pop it once its calls are recorded",
           function, static_cast<void*>(pushed));
}

// Appends the stream's top-level objects as tree nodes with one reference
// each, all or nothing; QV_STATUS_STREAM_FAILED (and nothing appended) when
// an object is missing.
// Under the scope lock.
int AppendLoaded(Vorn_Handle_s* handle, const QV::CStream& stream) {
  int count = stream.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    if (!stream.GetObjectAt(i)) return QV_STATUS_STREAM_FAILED;
  }
  handle->treeNodes.reserve(handle->treeNodes.size() + static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    QV::CObject* object = stream.GetObjectAt(i);
    object->IncrementReferences();
    handle->treeNodes.emplace_back(object, nullptr);
  }
  return 0;
}

// The cached objects of a handle, moved out under the scope lock so that
// they are let go of after it.
struct CCaches {
  void TakeFrom(Vorn_Handle_s* handle) {
    program = std::move(handle->cachedProgram);
    inputs = std::move(handle->cachedInputs);
    outputs = std::move(handle->cachedOutputs);
  }
  QV::CPointer<QV::CProgram> program;
  QV::CPointer<QV::CInputTensors> inputs;
  QV::CPointer<QV::COutputTensors> outputs;
};

// Lets go of tree nodes taken out of a handle, outside the scope lock: first
// the contexts (each waits for the work queued on its live queues, unless a
// run still holds it), then, with dropReferences, the handle's references.
void DropTreeNodes(TreeNodes& nodes, bool dropReferences) {
  for (auto& node : nodes) node.second = nullptr;
  if (!dropReferences) return;
  for (auto& node : nodes)
    if (node.first) node.first->DecrementReferences();
}

}  // namespace

extern "C" {

VORN_API int Vorn_CreateHandle(Vorn_Handle_s** out) {
  return QV::VornApi(__func__, [&]() -> int {
    if (!out) return InvalidParameter();
    QV::CScopeLock lock;
    *out = nullptr;
    if (_ghVornH.isFull()) return QV_STATUS_NO_FREE_HANDLE;
    *out = _ghVornH.createHandleSet();
    return *out ? 0 : QV_STATUS_NO_FREE_HANDLE;
  });
}

VORN_API int Vorn_ReleaseHandle(Vorn_Handle_s* handle) {
  return QV::VornApi(__func__, [&]() -> int {
    TreeNodes nodes;
    CCaches caches;
    {
      QV::CScopeLock lock;
      if (int status = VornCheckHandle(handle)) return status;
      nodes.swap(handle->treeNodes);
      caches.TakeFrom(handle);
      _ghVornH.deleteHandleSet(handle);
    }
    DropTreeNodes(nodes, true);
    return 0;
  });
}

VORN_API int Vorn_InsertTreeNode(Vorn_Handle_s* handle, QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    // Checked under the lock: a tree node of the handle cannot be released there.
    QV::CScopeLock lock;
    CProgram* p = nullptr;
    if (int status = QV::VornCheckHandleProgram(handle, program, &p)) return status;
    // The handle would drop the one reference it takes over once per tree node.
    for (const auto& node : handle->treeNodes)
      if (node.first == p) return QV::InvalidArgument("Vorn_InsertTreeNode", "program (already a tree node)");
    handle->treeNodes.emplace_back(p, nullptr);
    return 0;
  });
}

VORN_API int Vorn_RemoveTreeNode(Vorn_Handle_s* handle, QVProgram* program) {
  return QV::VornApi(__func__, [&]() -> int {
    TreeNodes removed;
    CCaches caches;
    {
      // Checked under the lock: a tree node of the handle cannot be released there.
      QV::CScopeLock lock;
      CProgram* p = nullptr;
      if (int status = QV::VornCheckHandleProgram(handle, program, &p)) return status;
      auto& nodes = handle->treeNodes;
      auto first = std::stable_partition(nodes.begin(), nodes.end(),
                                         [p](const Vorn_Handle_s::TreeNode& node) { return node.first != p; });
      removed.assign(std::make_move_iterator(first), std::make_move_iterator(nodes.end()));
      nodes.erase(first, nodes.end());
      caches.TakeFrom(handle);
    }
    DropTreeNodes(removed, false);  // the references go back to the caller
    return 0;
  });
}

VORN_API int Vorn_GetTreeNodeCount(Vorn_Handle_s* handle, int* count) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!count) return InvalidParameter();
    QV::CScopeLock lock;
    if (int status = VornCheckHandle(handle)) return status;
    *count = static_cast<int>(handle->treeNodes.size());
    return 0;
  });
}

VORN_API int Vorn_GetTreeNode(Vorn_Handle_s* handle, uint32_t index, QVObject** out) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!out) return InvalidParameter();
    QV::CScopeLock lock;
    if (int status = VornCheckHandle(handle)) return status;
    if (index >= handle->treeNodes.size()) return QV_STATUS_INVALID_ARGUMENT;
    *out = handle->treeNodes[index].first;
    return 0;
  });
}

VORN_API int Vorn_SaveToFile(Vorn_Handle_s* handle, const char* path) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!path) return InvalidParameter();
    return SaveTreeNodes(handle, [path](QV::CStream& stream, bool) {
      WarnIfPushed("Vorn_SaveToFile", stream);
      return stream.Save(path) ? 0 : QV_STATUS_STREAM_FAILED;
    });
  });
}

VORN_API int Vorn_GetBufferSize(Vorn_Handle_s* handle, int* size) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!size) return InvalidParameter();
    return SaveTreeNodes(handle, [size](QV::CStream& stream, bool complete) {
      *size = stream.Size();
      return complete && *size > 0 ? 0 : QV_STATUS_STREAM_FAILED;
    });
  });
}

VORN_API int Vorn_SaveToBuffer(Vorn_Handle_s* handle, char* data, int size) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!data || size == 0) return InvalidParameter();
    if (size < 0) return QV::InvalidArgument("Vorn_SaveToBuffer", "size");
    return SaveTreeNodes(handle, [data, size](QV::CStream& stream, bool) {
      WarnIfPushed("Vorn_SaveToBuffer", stream);
      return stream.SaveToBuffer(data, size) ? 0 : QV_STATUS_STREAM_FAILED;
    });
  });
}

// Loads outside the scope lock, then appends under it to the handle as it is
// then: a handle released meanwhile gets nothing (QV_STATUS_NO_HANDLE).
VORN_API int Vorn_LoadByFile(Vorn_Handle_s* handle, const char* path) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!path) return InvalidParameter();
    QV::CStream stream;
    if (!stream.Load(path)) return QV_STATUS_STREAM_FAILED;
    QV::CScopeLock lock;
    if (int status = VornCheckHandle(handle)) return status;
    return AppendLoaded(handle, stream);
  });
}

VORN_API int Vorn_LoadByBuffer(Vorn_Handle_s* handle, const char* data, int length) {
  return QV::VornApi(__func__, [&]() -> int {
    if (int status = VornCheckHandle(handle)) return status;
    if (!data || length == 0) return InvalidParameter();
    if (length < 0) return QV::InvalidArgument("Vorn_LoadByBuffer", "length");
    QV::CStream stream;
    if (!stream.Load(data, length, 0)) return QV_STATUS_STREAM_FAILED;
    QV::CScopeLock lock;
    if (int status = VornCheckHandle(handle)) return status;
    return AppendLoaded(handle, stream);
  });
}

}  // extern "C"
