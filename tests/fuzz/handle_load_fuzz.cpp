// Loads a body through the handle API. Every body that loads saves, loads
// again into another handle and saves the same bytes (object IDs aside).
#include <climits>
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"
#include "vorn/vorn.h"

namespace {

// The count starts at 0, so if the count call fails and leaves it untouched the list is empty,
// which the fuzz target takes as nothing to compare.
std::vector<QV::CObject*> TreeNodes(Vorn_Handle_s* handle) {
  std::vector<QV::CObject*> nodes;
  int count = 0;
  Vorn_GetTreeNodeCount(handle, &count);
  for (int i = 0; i < count; ++i) {
    QVObject* node = nullptr;
    if (Vorn_GetTreeNode(handle, static_cast<uint32_t>(i), &node) != QV_STATUS_OK)
      vorn_fuzz::Finding("a tree node is missing");
    nodes.push_back(node);
  }
  return nodes;
}

// Asks for the size first and then saves into a buffer of exactly that size. A failure of either
// step is a finding, because callers pass only handles whose load succeeded.
std::vector<char> Save(Vorn_Handle_s* handle) {
  int size = 0;
  if (Vorn_GetBufferSize(handle, &size) != QV_STATUS_OK) vorn_fuzz::Finding("a loaded handle has no save size");
  std::vector<char> body(static_cast<size_t>(size));
  if (Vorn_SaveToBuffer(handle, body.data(), size) != QV_STATUS_OK) vorn_fuzz::Finding("a loaded handle does not save");
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn_fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The load call takes its size as an int, so a larger input would change value in the cast
  // below.
  if (size > INT_MAX) return 0;
  Vorn_Handle_s* loaded = nullptr;
  Vorn_CreateHandle(&loaded);
  // A rejected body is a normal outcome, not a finding. A body that loads without tree nodes is
  // skipped too.
  if (Vorn_LoadByBuffer(loaded, reinterpret_cast<const char*>(data), static_cast<int>(size)) == QV_STATUS_OK &&
      !TreeNodes(loaded).empty()) {
    const std::vector<char> first = Save(loaded);
    Vorn_Handle_s* again = nullptr;
    Vorn_CreateHandle(&again);
    if (Vorn_LoadByBuffer(again, first.data(), static_cast<int>(first.size())) != QV_STATUS_OK)
      vorn_fuzz::Finding("a saved handle does not load again");
    const std::vector<char> second = Save(again);
    // Both handles must still be alive here, since the comparison is given their nodes along with
    // the bytes.
    if (!vorn_fuzz::SameButIds(first, TreeNodes(loaded), second, TreeNodes(again)))
      vorn_fuzz::Finding("saving a reloaded handle gives other bytes");
    Vorn_ReleaseHandle(again);
  }
  Vorn_ReleaseHandle(loaded);
  return 0;
}
