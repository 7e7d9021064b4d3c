// Helpers of the fuzz targets: quiet logging, a finding that stops the run,
// saves compared apart from their object IDs.
#ifndef VORN_TESTS_FUZZ_FUZZCOMMON_H
#define VORN_TESTS_FUZZ_FUZZCOMMON_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "AndroidLog.h"
#include "JsonCheck.h"
#include "JsonLog.h"
#include "Object.h"
#include "Stream.h"
#include "vorn/QVDebug.h"

namespace vorn_fuzz {

// Nothing is logged (a log line per rejected input would be most of the
// work), unless VORN_FUZZ_LOG is set, to look at one input.
inline void Quiet() {
  if (std::getenv("VORN_FUZZ_LOG")) return;
  QVDebug_SetLevel(0);
  QV::LogSetStderr(false);
}

// A property every input must have does not hold: the fuzzer reports a crash.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "vorn fuzz finding: %s\n", what);
  std::abort();
}

// The objects a save of `tops` (its top-level objects, in order) writes: the
// saved IDs are their addresses.
class CSavedObjects {
 public:
  explicit CSavedObjects(const std::vector<QV::CObject*>& tops) {
    for (QV::CObject* top : tops) top->RegisterUniqueObject(m_kSaved);
  }
  // Registering a value that is not one of them succeeds (and enters it), so
  // each value is asked once.
  bool Has(uint64_t value) {
    auto known = m_kKnown.find(value);
    if (known != m_kKnown.end()) return known->second;
    return m_kKnown[value] = value != 0 && !m_kSaved.RegisterForSave(reinterpret_cast<QV::CObject*>(value));
  }

 private:
  QV::CStream m_kSaved;
  std::map<uint64_t, bool> m_kKnown;
};

// Whether two saved bodies are equal but for their object IDs: every place
// where they differ is an ID of a saved object in each, and the IDs of one
// map one to one onto those of the other. Bytes that are equal need no
// reading, so payload values that happen to equal an address do not matter.
inline bool SameButIds(const std::vector<char>& a, const std::vector<QV::CObject*>& topsA,
                       const std::vector<char>& b, const std::vector<QV::CObject*>& topsB) {
  if (a.size() != b.size()) return false;
  CSavedObjects inA(topsA), inB(topsB);
  std::map<uint64_t, uint64_t> aToB, bToA;
  for (size_t i = 0; i < a.size();) {
    if (a[i] == b[i]) {
      ++i;
      continue;
    }
    // The ID that holds byte i starts at most 7 bytes before it.
    bool matched = false;
    for (size_t j = i >= 7 ? i - 7 : 0; j <= i && j + 8 <= a.size() && !matched; ++j) {
      uint64_t x = 0, y = 0;
      std::memcpy(&x, a.data() + j, 8);
      std::memcpy(&y, b.data() + j, 8);
      if (!inA.Has(x) || !inB.Has(y)) continue;
      if (aToB.emplace(x, y).first->second != y || bToA.emplace(y, x).first->second != x) return false;
      i = j + 8;
      matched = true;
    }
    if (!matched) return false;
  }
  return true;
}

// Largest dump the targets write: the text of larger ones is more of the
// same, and the tests write those.
constexpr uint64_t kMaxDumpObjects = uint64_t{1} << 16;

// The JSON dump of each top-level object, streamed into a check that it is
// valid JSON.
inline void DumpJson(const std::vector<QV::CObject*>& tops) {
  for (QV::CObject* top : tops) {
    if (QV::CJsonLog::CountObjects(top, kMaxDumpObjects) > kMaxDumpObjects) continue;
    CJsonCheck check;
    QV::CJsonLog log(&check);
    top->DumpLog(log);
    if (!check.Valid()) Finding("the JSON dump is not valid JSON");
  }
}

}  // namespace vorn_fuzz

#endif
