// Loads a body through the handle API and runs every tree node at the init,
// execute and end stages on the test platform library in fabricated mode:
// no call reaches a driver, created objects are fabricated handles.
#include <dlfcn.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include <vector>

#include "FuzzCommon.h"
#include "Tensors.h"
#include "TestPlatform.h"
#include "cl/OpenCL.h"
#include "vorn/vorn.h"

namespace {

// Host memory of the recorded size for every tensor of the tree up to this
// size, so that the commands that use the tensors run too.
const size_t kMaxTensorBytes = 1 << 16;

void BindTensors(QV::CObject* node, std::vector<std::vector<char>>& memory) {
  std::vector<QV::CObject*> sets;
  node->GetAllObjectsByNameRTTI(sets, nullptr, &QV::CInputTensors::ms_kRTTI, false);
  node->GetAllObjectsByNameRTTI(sets, nullptr, &QV::COutputTensors::ms_kRTTI, false);
  for (QV::CObject* set : sets) {
    for (const auto& entry : static_cast<QV::CTensorSet*>(set)->GetDynamicData()) {
      QV::CDynamicData* data = entry.second.Get();
      if (!data || data->GetSize() > kMaxTensorBytes) continue;
      memory.emplace_back(data->GetSize());
      data->SetHostPtr(memory.back().data());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn_fuzz::Quiet();
  setenv("VORN_TESTCL_FABRICATE", "1", 1);
  // The search runs first, whatever it finds; then every entry is bound to
  // the test platform library, which must be in fabricated mode.
  QV::CLSymbols& symbols = QV::CLSymbols::get();
  symbols.load_default();
  if (!symbols.load(VORN_FUZZ_TESTCL)) vorn_fuzz::Finding("the test platform library does not load");
  void* library = dlopen(VORN_FUZZ_TESTCL, RTLD_LAZY | RTLD_NOLOAD);
  auto fabricating = library ? reinterpret_cast<TestclFabricatingFn>(dlsym(library, "testcl_Fabricating")) : nullptr;
  if (!fabricating || fabricating() != 1) vorn_fuzz::Finding("the test platform library does not fabricate");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  // Bound memory lives as long as the handle: tree nodes may share tensors.
  std::vector<std::vector<char>> memory;
  Vorn_Handle_s* handle = nullptr;
  Vorn_CreateHandle(&handle);
  if (Vorn_LoadByBuffer(handle, reinterpret_cast<const char*>(data), static_cast<int>(size)) == QV_STATUS_OK) {
    int count = 0;
    Vorn_GetTreeNodeCount(handle, &count);
    for (int i = 0; i < count; ++i) {
      QVObject* node = nullptr;
      Vorn_GetTreeNode(handle, static_cast<uint32_t>(i), &node);
      BindTensors(node, memory);
      for (uint32_t stage : {QV_PROGRAM_INIT, QV_PROGRAM_EXECUTE, QV_PROGRAM_END})
        Vorn_Run(handle, stage, reinterpret_cast<QVProgram*>(node));
    }
  }
  Vorn_ReleaseHandle(handle);
  return 0;
}
