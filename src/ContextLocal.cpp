#include "ContextLocal.h"

namespace QV {

void CResourceMap::DecrementReferences(long recorded) {
  if (recorded == 0) return;
  auto it = m_kMap.find(recorded);
  if (it == m_kMap.end()) return;
  if (it->second.references <= 1)
    m_kMap.erase(it);
  else
    --it->second.references;
}

namespace {

// The last range of non-zero size that starts at or below p, or end.
template <class Map>
typename Map::iterator LastRangeFrom(Map& map, long p) {
  auto it = map.upper_bound(p);
  while (it != map.begin()) {
    --it;
    if (it->second.size != 0) return it;
  }
  return map.end();
}

}  // namespace

void CBufferMap::Set(long recorded, long replacement, size_t size) {
  if (recorded == 0) return;
  auto same = m_kMap.find(recorded);
  if (same != m_kMap.end() && same->second.newPtr == static_cast<uint64_t>(replacement) &&
      same->second.size == size) {
    ++same->second.references;
    return;
  }
  // One pass over the overlapping ranges: at most one starts below the new
  // base; the others start inside the new range (empty ones there stay).
  auto below = LastRangeFrom(m_kMap, recorded);
  if (below != m_kMap.end() && static_cast<uint64_t>(below->first) < static_cast<uint64_t>(recorded) &&
      COverlapFinder(recorded, size)(*below))
    m_kMap.erase(below);
  for (auto it = m_kMap.lower_bound(recorded);
       it != m_kMap.end() && static_cast<uint64_t>(it->first) - static_cast<uint64_t>(recorded) < size;)
    it = it->second.size != 0 ? m_kMap.erase(it) : std::next(it);
  m_kMap[recorded] = _Buffer{static_cast<uint64_t>(replacement), size, 1, 0, {0, 0, 0}};
}

CBufferMap::Map::iterator CBufferMap::Find(long p, uint64_t len) {
  auto it = LastRangeFrom(m_kMap, p);
  return it != m_kMap.end() && CFinder(p, len)(*it) ? it : m_kMap.end();
}

void CBufferMap::Erase(long p) {
  if (p == 0) return;
  auto it = Find(p);
  if (it != m_kMap.end()) m_kMap.erase(it);
}

void CBufferMap::DecrementReferences(long p) {
  if (p == 0) return;
  auto it = Find(p);
  if (it == m_kMap.end()) return;
  if (--it->second.references <= 0) m_kMap.erase(it);
}

uint64_t CBufferMap::Translate(long p, uint64_t len) {
  if (p == 0) return 0;
  auto it = Find(p, len);
  if (it == m_kMap.end() || it->second.newPtr == 0) return 0;
  it->second.used = 1;
  return it->second.newPtr + (static_cast<uint64_t>(p) - static_cast<uint64_t>(it->first));
}

void CContextLocal::Publish(long recorded, void* live, int type, int kind, bool owned) {
  if (recorded == 0) return;
  const CResourceMap::_Data* old = m_kResMap.Find(recorded);
  if (old && old->owned && old->handle && old->handle != live && m_pfnRelease) {
    const int oldKind = old->kind;
    void* oldLive = old->handle;
    for (int32_t i = old->references; i > 0; --i) m_pfnRelease(oldKind, oldLive);
  }
  m_kResMap.Set(recorded, live, type, kind, owned);
}

void CContextLocal::AddOwnedSvm(void* live, void* context, FFreeSvm free) {
  if (!live) return;
  m_pfnFreeSvm = free;
  m_kOwnedSvm[live] = context;
}

void* CContextLocal::TakeOwnedSvm(void* live) {
  auto it = m_kOwnedSvm.find(live);
  if (it == m_kOwnedSvm.end()) return nullptr;
  void* context = it->second;
  m_kOwnedSvm.erase(it);
  return context;
}

void CContextLocal::ReleaseOwned() {
  // What depends on an object goes before it.
  static const int kOrder[] = {RES_KIND_EVENT, RES_KIND_KERNEL, RES_KIND_SAMPLER, RES_KIND_MEM,
                               RES_KIND_SVM,   RES_KIND_PROGRAM, RES_KIND_QUEUE,  RES_KIND_CONTEXT};
  CResourceMap::Map& map = m_kResMap.GetMap();
  for (int kind : kOrder) {
    if (kind == RES_KIND_SVM) {
      std::map<void*, void*> owned;
      owned.swap(m_kOwnedSvm);
      if (m_pfnFreeSvm)
        for (const auto& allocation : owned) m_pfnFreeSvm(allocation.second, allocation.first);
      continue;
    }
    if (!m_pfnRelease) continue;
    for (auto it = map.begin(); it != map.end();) {
      const CResourceMap::_Data& entry = it->second;
      if (!entry.owned || entry.kind != kind) {
        ++it;
        continue;
      }
      if (entry.handle)
        for (int32_t i = 0; i < entry.references; ++i) m_pfnRelease(kind, entry.handle);
      it = map.erase(it);
    }
  }
}

void CContextLocal::SetCLContextExtendedProp(const long* values, int count) {
  m_kExtendedProp.clear();
  if (!values || count <= 0) return;
  m_kExtendedProp.assign(values, values + count);
  if (m_kExtendedProp.back() != 0) m_kExtendedProp.push_back(0);
}

}  // namespace QV
