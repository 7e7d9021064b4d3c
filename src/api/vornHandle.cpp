// Handle API: handles, their tree-node lists, and save and load of the lists.
#include <algorithm>

#include "ContextLocal.h"
#include "Log.h"
#include "Program.h"
#include "Stream.h"
#include "api/handle.h"
#include "api/scope_lock.h"
#include "api/vornRun.h"
#include "vorn/vorn.h"

using QV::CProgram;
using QV::VornCheckHandle;
using QV::VornInvalidParameter;

namespace {

// Inserts the tree nodes' programs as top-level objects, in order, up to the
// first one the stream refuses; false when one was refused.
bool FillStream(QV::CStream& stream, const Vorn_Handle_s* handle) {
  for (const auto& node : handle->treeNodes) {
    if (!stream.Insert(node.first)) return false;
  }
  return true;
}

// Appends the stream's top-level objects as tree nodes with one reference
// each; 16 (and nothing appended) when an object is missing.
int AppendLoaded(Vorn_Handle_s* handle, const QV::CStream& stream) {
  int count = stream.GetObjectCount();
  for (int i = 0; i < count; ++i) {
    if (!stream.GetObjectAt(i)) return 16;
  }
  for (int i = 0; i < count; ++i) {
    QV::CObject* object = stream.GetObjectAt(i);
    object->IncrementReferences();
    handle->treeNodes.emplace_back(object, nullptr);
  }
  return 0;
}

}  // namespace

extern "C" {

VORN_API int Vorn_CreateHandle(Vorn_Handle_s** out) {
  VORN_API_TRACE();
  if (!out) return VornInvalidParameter();
  QV::CScopeLock lock;
  *out = nullptr;
  if (_ghVornH.isFull()) return 2;
  *out = _ghVornH.createHandleSet();
  return *out ? 0 : 2;
}

VORN_API int Vorn_ReleaseHandle(Vorn_Handle_s* handle) {
  VORN_API_TRACE();
  QV::CScopeLock lock;
  if (int status = VornCheckHandle(handle)) return status;
  std::vector<Vorn_Handle_s::TreeNode> nodes;
  nodes.swap(handle->treeNodes);
  for (auto& node : nodes) {
    delete node.second;
    node.first->DecrementReferences();
  }
  _ghVornH.deleteHandleSet(handle);
  return 0;
}

VORN_API int Vorn_InsertTreeNode(Vorn_Handle_s* handle, QVProgram* program) {
  VORN_API_TRACE();
  CProgram* p = nullptr;
  if (int status = QV::VornCheckHandleProgram(handle, program, &p)) return status;
  QV::CScopeLock lock;
  if (int status = VornCheckHandle(handle)) return status;  // released meanwhile
  handle->treeNodes.emplace_back(p, nullptr);
  return 0;
}

VORN_API int Vorn_RemoveTreeNode(Vorn_Handle_s* handle, QVProgram* program) {
  VORN_API_TRACE();
  CProgram* p = nullptr;
  if (int status = QV::VornCheckHandleProgram(handle, program, &p)) return status;
  QV::CScopeLock lock;
  if (int status = VornCheckHandle(handle)) return status;  // released meanwhile
  auto& nodes = handle->treeNodes;
  auto removed = std::stable_partition(nodes.begin(), nodes.end(),
                                       [p](const Vorn_Handle_s::TreeNode& node) { return node.first != p; });
  for (auto it = removed; it != nodes.end(); ++it) delete it->second;
  nodes.erase(removed, nodes.end());
  handle->ClearCaches();
  return 0;
}

VORN_API int Vorn_GetTreeNodeCount(Vorn_Handle_s* handle, int* count) {
  VORN_API_TRACE();
  if (int status = VornCheckHandle(handle)) return status;
  if (!count) return VornInvalidParameter();
  *count = static_cast<int>(handle->treeNodes.size());
  return 0;
}

VORN_API int Vorn_GetTreeNode(Vorn_Handle_s* handle, uint32_t index, QVObject** out) {
  VORN_API_TRACE();
  if (int status = VornCheckHandle(handle)) return status;
  if (!out) return VornInvalidParameter();
  if (index >= handle->treeNodes.size()) return 17;
  *out = handle->treeNodes[index].first;
  return 0;
}

VORN_API int Vorn_SaveToFile(Vorn_Handle_s* handle, const char* path) {
  VORN_API_TRACE();
  if (int status = VornCheckHandle(handle)) return status;
  if (!path) return VornInvalidParameter();
  if (handle->treeNodes.empty()) return 16;
  QV::CStream stream;
  FillStream(stream, handle);
  QV::CScopeLock lock;
  return stream.Save(path) ? 0 : 16;
}

VORN_API int Vorn_GetBufferSize(Vorn_Handle_s* handle, int* size) {
  VORN_API_TRACE();
  if (int status = VornCheckHandle(handle)) return status;
  if (!size) return VornInvalidParameter();
  if (handle->treeNodes.empty()) return 16;
  QV::CStream stream;
  bool complete = FillStream(stream, handle);
  *size = stream.Size();
  return complete && *size > 0 ? 0 : 16;
}

VORN_API int Vorn_SaveToBuffer(Vorn_Handle_s* handle, char* data, int size) {
  VORN_API_TRACE();
  if (int status = VornCheckHandle(handle)) return status;
  if (!data || size <= 0) return VornInvalidParameter();
  if (handle->treeNodes.empty()) return 16;
  QV::CStream stream;
  FillStream(stream, handle);
  return stream.SaveToBuffer(data, size) ? 0 : 16;
}

VORN_API int Vorn_LoadByFile(Vorn_Handle_s* handle, const char* path) {
  VORN_API_TRACE();
  if (int status = VornCheckHandle(handle)) return status;
  if (!path) return VornInvalidParameter();
  QV::CStream stream;
  QV::CScopeLock lock;
  if (int status = VornCheckHandle(handle)) return status;  // released meanwhile
  if (!stream.Load(path)) return 16;
  return AppendLoaded(handle, stream);
}

VORN_API int Vorn_LoadByBuffer(Vorn_Handle_s* handle, const char* data, int length) {
  VORN_API_TRACE();
  if (int status = VornCheckHandle(handle)) return status;
  if (!data || length <= 0) return VornInvalidParameter();
  QV::CStream stream;
  if (!stream.Load(data, length, 0)) return 16;
  return AppendLoaded(handle, stream);
}

}  // extern "C"
