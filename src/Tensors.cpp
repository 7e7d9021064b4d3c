/*
 * Saves, loads, links and runs the maps from tensor id to data object that the input and output
 * sets share. A load takes two passes: TensorPairs enters the ids with null references, then Link
 * fills these from the member link, whose cursor only moves forward. Payload order and link order
 * must therefore agree, with the shared map ahead of the input set's copies. With m_bDebugBitTrue
 * set, the input set also records a byte copy of each input and runs the copies after the map.
 */
#include "Tensors.h"

#include <cstdint>
#include <set>

#include "Config.h"
#include "JsonLog.h"
#include "Payload.h"
#include "Stream.h"

namespace QV {

// The parent is CCommand because CTensorSet has no RTTI of its own, so a class check cannot ask
// for "either tensor set".
const CRTTI CInputTensors::ms_kRTTI("CInputTensors", &CCommand::ms_kRTTI);
const CRTTI COutputTensors::ms_kRTTI("COutputTensors", &CCommand::ms_kRTTI);

namespace {

// One saved pair: int32 id, object reference.
constexpr int64_t PAIR_BYTES = 12;

// Enters a loaded id with its reference still unresolved.
void AddPair(CTensorSet::DataMap& pairs, int id) { pairs[id] = nullptr; }
void AddPair(CInputTensors::CopyList& pairs, int id) { pairs.emplace_back(id, nullptr); }

// Resolves one member reference per element, in order. An element whose
// reference is unresolved, of another class or rejected by `check` (which
// returns the fault) fails the load and is dropped: no entry stays empty.
template <class T, class Items, class Check>
void LinkEach(CStream& stream, CMemberLink* link, Items& items, Check check) {
  // The header has no increment because erase already yields the next element. The loop goes on
  // after a fault, so each later element still takes its own reference from the link.
  for (auto it = items.begin(); it != items.end();) {
    T* object = StreamLinkObject<T>(stream, link);
    const char* fault = object ? check(it->first, object) : "unresolved tensor reference";
    if (!fault) {
      it->second = object;
      ++it;
      continue;
    }
    // For an object of the wrong class StreamLinkObject has already failed the stream, so the
    // vaguer "unresolved" text is not reported on top.
    if (!stream.HasError()) stream.Fail(fault);
    it = items.erase(it);
  }
}

}  // namespace

template <class A, class Pairs>
void CTensorSet::TensorPairs(A& a, Pairs& pairs, bool ascending) {
  int32_t count = static_cast<int32_t>(pairs.size());
  a.Count(count, PAIR_BYTES);
  // Must be a compile-time branch: the writer and sizer are instantiated with const pairs, on
  // which clear and AddPair would not compile.
  if constexpr (A::kLoad) {
    pairs.clear();
    std::set<int> seen;
    int32_t last = 0;
    for (int32_t i = 0; i < count && !a.Failed(); ++i) {
      int32_t id = 0;
      CPointer<CObject> reference;
      a.Value(id);
      a.ObjectRef(reference);
      // Leaves before the id is checked, so a failed read is not also reported as a repeated id,
      // and no entry is made for it.
      if (a.Failed()) return;
      // Ascending ids 3, 7, 7 fail at the third, as 7 <= 7. The unordered list accepts 7, 3 but
      // fails 7, 3, 7 at the last insert. The i > 0 test lets the first id be zero or negative,
      // although last starts at 0.
      if (ascending ? (i > 0 && id <= last) : !seen.insert(id).second) {
        a.Fail("tensor ids out of order or repeated");
        return;
      }
      last = id;
      AddPair(pairs, id);
    }
  } else {
    // A map iterates in key order, so what is written here passes the ascending check on load.
    for (const auto& pair : pairs) {
      int32_t id = pair.first;
      a.Value(id);
      a.ObjectRef(pair.second);
    }
  }
}

// The sets' payload code stays in this file: the reader, writer and sizer
// over each list.
template void CTensorSet::TensorPairs(CPayloadReader&, DataMap&, bool);
template void CTensorSet::TensorPairs(CPayloadWriter&, const DataMap&, bool);
template void CTensorSet::TensorPairs(CPayloadSizer&, const DataMap&, bool);
template void CTensorSet::TensorPairs(CPayloadReader&, CInputTensors::CopyList&, bool);
template void CTensorSet::TensorPairs(CPayloadWriter&, const CInputTensors::CopyList&, bool);
template void CTensorSet::TensorPairs(CPayloadSizer&, const CInputTensors::CopyList&, bool);

void CTensorSet::Link(CStream& stream, CMemberLink* link) {
  CCommand::Link(stream, link);
  // The id is held twice, as the map key and in the data object; a load in which the two differ
  // fails.
  LinkEach<CDynamicData>(stream, link, m_kDynamicData, [](int key, CDynamicData* data) {
    return data->GetID() == key ? nullptr : "tensor id differs from its key";
  });
}

bool CTensorSet::RegisterUniqueObject(CStream& stream) {
  // False stops the walk here, so the children are registered only when the base call accepts this
  // set.
  if (!CCommand::RegisterUniqueObject(stream)) return false;
  for (auto& entry : m_kDynamicData)
    if (entry.second) entry.second->RegisterUniqueObject(stream);
  return true;
}

int CTensorSet::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CCommand::GetMemoryUsed()) + 48 +
                  PAIR_BYTES * static_cast<long long>(m_kDynamicData.size()));
}

void CTensorSet::LogFields(CJsonLog& log) const {
  std::vector<CObject*> items;
  items.reserve(m_kDynamicData.size());
  for (const auto& entry : m_kDynamicData) items.push_back(entry.second.Get());
  log.Log("DynamicData", items);
}

int CTensorSet::Run(QVProgramType stage, CContextLocal* context) {
  QV_TRACE("Tree", "Run");
  for (auto& entry : m_kDynamicData) {
    if (!entry.second) continue;
    // The first nonzero status ends the run and is returned; data with higher ids is not run.
    if (int status = entry.second->Run(stage, context)) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "%s: DynamicData[%d] is fail", SetName(), entry.first);
      return status;
    }
  }
  return 0;
}

int CTensorSet::AddRecord(int id, const void* ptr, size_t size, const int* fd_ptr) {
  CPointer<CDynamicData> data(new CDynamicData());
  data->Record(id, ptr, size, fd_ptr);
  // Recording an id again puts a new object in its place instead of changing the old one.
  m_kDynamicData[id] = data;
  return 0;
}

void CInputTensors::Link(CStream& stream, CMemberLink* link) {
  // The base must link first because its pairs come first in the payload. In the other order, the
  // copies would draw the map's CDynamicData references and fail the class check.
  CTensorSet::Link(stream, link);
  LinkEach<CStaticData>(stream, link, m_kInputsForBitTrue,
                        [](int, CStaticData*) -> const char* { return nullptr; });
}

bool CInputTensors::RegisterUniqueObject(CStream& stream) {
  if (!CTensorSet::RegisterUniqueObject(stream)) return false;
  for (auto& pair : m_kInputsForBitTrue)
    if (pair.second) pair.second->RegisterUniqueObject(stream);
  return true;
}

int CInputTensors::GetMemoryUsed() const {
  return DiskSize(static_cast<long long>(CTensorSet::GetMemoryUsed()) + 24 +
                  16 * static_cast<long long>(m_kInputsForBitTrue.size()));
}

int CInputTensors::Run(QVProgramType stage, CContextLocal* context) {
  if (int status = CTensorSet::Run(stage, context)) return status;
  // With the flag off, copies that came with a loaded set are left unused.
  if (!CConfig::GetInstance().m_bDebugBitTrue) return 0;
  // Runs after the bindings above, so the captured bytes replace them.
  for (auto& pair : m_kInputsForBitTrue) {
    if (!pair.second) continue;
    if (int status = pair.second->Run(stage, context)) {
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "InputTensors: InputsForBitTrue[%d] is fail", pair.first);
      return status;
    }
  }
  return 0;
}

int CInputTensors::AddRecord(int id, const void* ptr, size_t size, const int* fd_ptr) {
  if (!CConfig::GetInstance().m_bDebugBitTrue) return CTensorSet::AddRecord(id, ptr, size, fd_ptr);
  // The copy first: when it cannot be made, the set is left as it was.
  CPointer<CStaticData> copy(new CStaticData());
  copy->Record(ptr, size);
  CTensorSet::AddRecord(id, ptr, size, fd_ptr);
  // Keeps one copy per id, which the load check demands: recording 5, 2, 5 leaves the list 5, 2,
  // with the newer copy in the first place.
  for (auto& pair : m_kInputsForBitTrue) {
    if (pair.first == id) {
      pair.second = copy;
      return 0;
    }
  }
  m_kInputsForBitTrue.emplace_back(id, copy);
  return 0;
}

}  // namespace QV
