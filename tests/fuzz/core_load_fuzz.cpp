// Loads a body through the core C API. Every body that loads saves, loads
// again and saves the same bytes (object IDs aside), and dumps its JSON.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzCommon.h"
#include "vorn/QVCore.h"

namespace {

std::vector<QV::CObject*> TopLevel(QVStream* stream) {
  std::vector<QV::CObject*> tops;
  for (int i = 0; i < QVStream_GetObjectCount(stream); ++i) tops.push_back(stream->GetObjectAt(i));
  return tops;
}

std::vector<char> Save(QVStream* stream) {
  char* data = nullptr;
  int size = 0;
  if (QVStream_SaveToBuffer(stream, &data, &size) != QV_STATUS_OK) vorn_fuzz::Finding("a loaded stream does not save");
  std::vector<char> body(data, data + size);
  std::free(data);
  return body;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn_fuzz::Quiet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT_MAX) return 0;
  QVStream* loaded = QVStream_Create();
  // A body may load without top-level objects: then there is nothing to save.
  if (QVStream_LoadByBuffer(loaded, reinterpret_cast<const char*>(data), static_cast<int>(size)) == QV_STATUS_OK &&
      QVStream_GetObjectCount(loaded) > 0) {
    const std::vector<char> first = Save(loaded);
    QVStream* again = QVStream_Create();
    if (QVStream_LoadByBuffer(again, first.data(), static_cast<int>(first.size())) != QV_STATUS_OK)
      vorn_fuzz::Finding("a saved stream does not load again");
    const std::vector<char> second = Save(again);
    if (!vorn_fuzz::SameButIds(first, TopLevel(loaded), second, TopLevel(again)))
      vorn_fuzz::Finding("saving a reloaded stream gives other bytes");
    vorn_fuzz::DumpJson(TopLevel(again));
    QVStream_Release(again);
  }
  QVStream_Release(loaded);
  return 0;
}
