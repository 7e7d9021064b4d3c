// Replay context: what a replay learns about the live objects and memory that
// stand for the values a program recorded.
//
// The resource map takes a recorded handle value to the live object created
// for it; the buffer map takes a recorded address range to a new base. Both
// hold values only. The live objects that the replay itself created are
// marked owned: when the context goes, the releaser that the replay set
// gives back every reference to them that is still counted. The SVM
// allocations the replay made are listed apart (a buffer-map range stands
// for each) and freed then too, unless a replayed free freed them first.
#ifndef VORN_CONTEXTLOCAL_H
#define VORN_CONTEXTLOCAL_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <type_traits>
#include <vector>

namespace QV {

// Kind of the live object of a resource-map entry. The replay states one for
// every entry it makes; a look-up for one kind does not see an entry of
// another. RES_KIND_ANY as a look-up sees every entry; as an entry's kind
// (an entry made without one) it is seen by every look-up.
enum EResKind : int32_t {
  RES_KIND_ANY = 0,
  RES_KIND_CONTEXT,
  RES_KIND_QUEUE,
  RES_KIND_MEM,
  RES_KIND_PROGRAM,
  RES_KIND_KERNEL,
  RES_KIND_EVENT,
  RES_KIND_SAMPLER,
  RES_KIND_SVM,
  RES_KIND_DEVICE,
  RES_KIND_FD,  // a bound file descriptor itself, under its recorded address
};

class CResourceMap {
 public:
  struct _Data {
    void* handle;        // live object, or a bound descriptor itself (DescriptorEntry)
    int32_t type;        // 0 ordinary, 1 external memory; protected flag of fd entries
    int32_t references;  // recorded retains still outstanding
    int32_t kind;        // EResKind
    bool owned;          // the replay created the live object and holds its references
  };
  using Map = std::map<long, _Data>;

  void Set(long recorded, void* handle, int type = 0, int kind = RES_KIND_ANY, bool owned = false) {
    if (recorded == 0) return;
    m_kMap[recorded] = _Data{handle, type, 1, kind, owned};
  }
  void* Get(long recorded, int kind = RES_KIND_ANY) const {
    const _Data* entry = Find(recorded, kind);
    return entry ? entry->handle : nullptr;
  }
  // The entry of `recorded` when its kind matches, or null (tells "no entry"
  // from "entry with a null object").
  const _Data* Find(long recorded, int kind = RES_KIND_ANY) const {
    if (recorded == 0) return nullptr;
    auto it = m_kMap.find(recorded);
    if (it == m_kMap.end()) return nullptr;
    const int entryKind = it->second.kind;
    return kind == RES_KIND_ANY || entryKind == RES_KIND_ANY || entryKind == kind ? &it->second : nullptr;
  }
  void IncrementReferences(long recorded) {
    if (recorded == 0) return;
    auto it = m_kMap.find(recorded);
    if (it != m_kMap.end()) ++it->second.references;
  }
  // One reference less; the entry goes when its count was 1 or less.
  void DecrementReferences(long recorded);

  // f(handle) for every entry of `kind` whose live object is not null.
  template <class F>
  void ForEachLive(int kind, F f) const {
    for (const auto& entry : m_kMap)
      if (entry.second.kind == kind && entry.second.handle) f(entry.second.handle);
  }

  const Map& GetMap() const { return m_kMap; }
  Map& GetMap() { return m_kMap; }

 private:
  Map m_kMap;
};

class CBufferMap {
 public:
  struct _Buffer {
    uint64_t newPtr;     // address that replaces the recorded base
    uint64_t size;       // length of the recorded range
    int32_t references;  // bindings of the same range still outstanding
    uint8_t used;        // 1 once a look-up hit the entry
    uint8_t reserved[3];
  };
  // Recorded bases in address order (unsigned), so that the entry holding an
  // address is found next to it.
  struct CAddressLess {
    bool operator()(long a, long b) const { return static_cast<uint64_t>(a) < static_cast<uint64_t>(b); }
  };
  using Map = std::map<long, _Buffer, CAddressLess>;
  using Entry = Map::value_type;

  // Whether [p, p + len) lies inside an entry's range (len 0 counts as 1).
  // Unsigned arithmetic: no overflow near the ends of the address space.
  class CFinder {
   public:
    explicit CFinder(long p, uint64_t len = 1) : m_p(static_cast<uint64_t>(p)), m_len(len ? len : 1) {}
    bool operator()(const Entry& e) const {
      uint64_t base = static_cast<uint64_t>(e.first);
      if (m_p < base) return false;
      uint64_t offset = m_p - base;
      return offset < e.second.size && m_len <= e.second.size - offset;
    }

   private:
    uint64_t m_p;
    uint64_t m_len;
  };

  // Whether [p, p + size) and an entry's range share a byte.
  class COverlapFinder {
   public:
    COverlapFinder(long p, uint64_t size) : m_p(static_cast<uint64_t>(p)), m_size(size) {}
    bool operator()(const Entry& e) const {
      uint64_t base = static_cast<uint64_t>(e.first);
      if (m_size == 0 || e.second.size == 0) return false;
      return base >= m_p ? base - m_p < m_size : m_p - base < e.second.size;
    }

   private:
    uint64_t m_p;
    uint64_t m_size;
  };

  // Binds [recorded, recorded + size) to `replacement`. The same binding of
  // the same base is counted; any other replaces every overlapping entry.
  void Set(long recorded, long replacement, size_t size);
  // Removes the first entry whose range contains p, whatever its count.
  void Erase(long p);
  // Counts down the first entry containing p and erases it at 0.
  void DecrementReferences(long p);
  // New address of [p, p + len) when it lies inside one bound range whose
  // new pointer is not null; marks the entry used. 0 otherwise.
  uint64_t Translate(long p, uint64_t len = 1);

  // The entry whose range holds [p, p + len), or end. Ranges of non-zero
  // size are disjoint (Set keeps them so) and empty ones hold nothing, so
  // only the last non-empty range starting at or below p can hold it.
  Map::iterator Find(long p, uint64_t len = 1);

  const Map& GetMap() const { return m_kMap; }

 private:
  Map m_kMap;
};

// The client's dma-buf callbacks; the user value is passed to each.
struct CFunc4Fd {
  std::function<int(size_t, void*)> alloc_func;
  std::function<bool(int, void*)> is_protected_func;
  std::function<void(int, void*)> free_func;
  void* user = nullptr;
};

class CContextLocal {
 public:
  // Gives back one reference to a live object of a kind.
  using FReleaseLive = void (*)(int kind, void* live);
  // Frees an SVM allocation the replay made and lets go of the live context
  // that the replay holds for it.
  using FFreeSvm = void (*)(void* context, void* live);

  CContextLocal() = default;
  CContextLocal(const CContextLocal&) = delete;
  CContextLocal& operator=(const CContextLocal&) = delete;
  ~CContextLocal() { ReleaseOwned(); }

  // Set by the replay when it publishes an object it created.
  void SetReleaser(FReleaseLive release) { m_pfnRelease = release; }
  bool HasReleaser() const { return m_pfnRelease != nullptr; }
  // Entry {live, type, 1} of `kind` for `recorded`. An owned live object that
  // it replaces gets its counted references back first.
  void Publish(long recorded, void* live, int type, int kind, bool owned);
  // An SVM allocation the replay made in a live context, for which it holds
  // a reference to that context: freed by `free` when the context goes.
  void AddOwnedSvm(void* live, void* context, FFreeSvm free);
  // The allocation `live` was freed by the replay: its entry goes, and the
  // live context held for it is returned for the caller to let go of. Null
  // when `live` is not an allocation the replay made.
  void* TakeOwnedSvm(void* live);
  // Gives back every counted reference to the owned live objects and frees
  // the owned SVM allocations (events first, SVM after memory objects,
  // contexts last), and erases their entries.
  void ReleaseOwned();
  // f(handle) for every live object of `kind` in the resource map.
  template <class F>
  void ForEachLive(int kind, F f) const {
    m_kResMap.ForEachLive(kind, f);
  }

  CResourceMap& GetResMap() { return m_kResMap; }
  CBufferMap& GetBufMap() { return m_kBufMap; }
  CFunc4Fd& GetFunc4Fd() { return m_kFunc4Fd; }
  void SetFunc4Fd(const CFunc4Fd& callbacks) { m_kFunc4Fd = callbacks; }

  const std::vector<long>& GetCLContextExtendedProp() const { return m_kExtendedProp; }
  // Replaces the extended properties with values[0 .. count-1], 0-terminated.
  // A count of 0 or less (or no values) leaves the list empty.
  void SetCLContextExtendedProp(const long* values, int count);

 private:
  CResourceMap m_kResMap;
  CBufferMap m_kBufMap;
  CFunc4Fd m_kFunc4Fd;
  std::vector<long> m_kExtendedProp;
  FReleaseLive m_pfnRelease = nullptr;
  std::map<void*, void*> m_kOwnedSvm;  // live allocation -> live context held for it
  FFreeSvm m_pfnFreeSvm = nullptr;
};

namespace detail {

// A recorded or live value (handle, pointer or integer) as its 64-bit value.
template <class T>
inline long HandleValue(T value) {
  if constexpr (std::is_null_pointer<T>::value)
    return 0;
  else if constexpr (std::is_pointer<T>::value)
    return static_cast<long>(reinterpret_cast<uintptr_t>(value));
  else
    return static_cast<long>(value);
}
template <class T>
inline void* HandlePointer(T value) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(HandleValue(value)));
}
template <class T>
inline T HandleAs(const void* value) {
  if constexpr (std::is_pointer<T>::value)
    return reinterpret_cast<T>(const_cast<void*>(value));
  else
    return static_cast<T>(reinterpret_cast<uintptr_t>(value));
}

inline CBufferMap* BufMapOf(CContextLocal* context) {
  return context ? &context->GetBufMap() : nullptr;
}

}  // namespace detail

// The resource map the helpers below work on: a replay context's, or a map
// held elsewhere (the global recording context's memory map).
class CResMapRef {
 public:
  CResMapRef(CContextLocal* context) : m_pkMap(context ? &context->GetResMap() : nullptr) {}  // NOLINT
  CResMapRef(CResourceMap* map) : m_pkMap(map) {}                                              // NOLINT
  CResMapRef(std::nullptr_t) {}                                                                // NOLINT
  const CResourceMap::_Data* Find(long recorded, int kind = RES_KIND_ANY) const {
    return m_pkMap ? m_pkMap->Find(recorded, kind) : nullptr;
  }
  CResourceMap* operator->() const { return m_pkMap; }
  explicit operator bool() const { return m_pkMap != nullptr; }

 private:
  CResourceMap* m_pkMap = nullptr;
};

// Resource-map operations over a replay context (or a resource map itself).
// A null context behaves as an empty one: look-ups miss, changes do nothing.

// Whether `recorded` has an entry of `kind` (EResKind); when it has, its live
// value and type (null and 0 when it has none).
template <class T>
inline bool QVResMap_Find(CResMapRef map, T recorded, T* live = nullptr, int* type = nullptr,
                          int kind = RES_KIND_ANY) {
  const CResourceMap::_Data* entry = map.Find(detail::HandleValue(recorded), kind);
  if (live) *live = detail::HandleAs<T>(entry ? entry->handle : nullptr);
  if (type) *type = entry ? entry->type : 0;
  return entry != nullptr;
}

// The live value of `recorded`; null for 0 or without an entry of `kind`.
// With `type`, also the entry's type (0 without an entry).
template <class T>
inline T QVResMap_Get(CResMapRef map, T recorded, int* type = nullptr, int kind = RES_KIND_ANY) {
  T live{};
  QVResMap_Find(map, recorded, &live, type, kind);
  return live;
}

// Entry {live, type, 1} of `kind` for `recorded`, replacing an earlier one;
// nothing for 0.
template <class T, class L>
inline void QVResMap_Set(CResMapRef map, T recorded, L live, int type = 0, int kind = RES_KIND_ANY) {
  if (map) map->Set(detail::HandleValue(recorded), detail::HandlePointer(live), type, kind);
}

template <class T>
inline void QVResMap_IncrementReferences(CResMapRef map, T recorded) {
  if (map) map->IncrementReferences(detail::HandleValue(recorded));
}

template <class T>
inline void QVResMap_DecrementReferences(CResMapRef map, T recorded) {
  if (map) map->DecrementReferences(detail::HandleValue(recorded));
}

// Buffer-map operations over a replay context; a null context is empty.

// New address of the `len` bytes at `recorded` (len 0 counts as 1): the bound
// range holding all of them gives new base + offset and is marked used. Null
// for a recorded null, no such range, or a range bound to null.
template <class T>
inline T* QVBufMap_Get(CContextLocal* context, T* recorded, size_t len = 1) {
  CBufferMap* map = detail::BufMapOf(context);
  if (!map || !recorded) return nullptr;
  uint64_t p = map->Translate(detail::HandleValue(recorded), len);
  return reinterpret_cast<T*>(static_cast<uintptr_t>(p));
}

template <class T, class U>
inline void QVBufMap_Set(CContextLocal* context, T recorded, U replacement, size_t size) {
  CBufferMap* map = detail::BufMapOf(context);
  if (map) map->Set(detail::HandleValue(recorded), detail::HandleValue(replacement), size);
}

template <class T>
inline void QVBufMap_Erase(CContextLocal* context, T* recorded) {
  CBufferMap* map = detail::BufMapOf(context);
  if (map) map->Erase(detail::HandleValue(recorded));
}

template <class T>
inline void QVBufMap_DecrementReferences(CContextLocal* context, T* recorded) {
  CBufferMap* map = detail::BufMapOf(context);
  if (map) map->DecrementReferences(detail::HandleValue(recorded));
}

}  // namespace QV

#endif
