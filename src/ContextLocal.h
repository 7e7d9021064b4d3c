// Replay context: what a replay learns about the live objects and memory that
// stand for the values a program recorded.
//
// The resource map takes a recorded handle value to the live object created
// for it; the buffer map takes a recorded address range to a new base. Both
// hold values only: nothing here owns, releases or frees what they point to.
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

class CResourceMap {
 public:
  struct _Data {
    void* handle;        // live object, or the address of a bound descriptor
    int32_t type;        // 0 ordinary, 1 external memory; protected flag of fd entries
    int32_t references;  // recorded retains still outstanding
  };
  using Map = std::map<long, _Data>;

  void Set(long recorded, void* handle, int type = 0) {
    if (recorded == 0) return;
    m_kMap[recorded] = _Data{handle, type, 1};
  }
  void* Get(long recorded) const {
    const _Data* entry = Find(recorded);
    return entry ? entry->handle : nullptr;
  }
  // The entry of `recorded`, or null when there is none (tells "no entry"
  // from "entry with a null object").
  const _Data* Find(long recorded) const {
    if (recorded == 0) return nullptr;
    auto it = m_kMap.find(recorded);
    return it == m_kMap.end() ? nullptr : &it->second;
  }
  void IncrementReferences(long recorded) {
    if (recorded == 0) return;
    auto it = m_kMap.find(recorded);
    if (it != m_kMap.end()) ++it->second.references;
  }
  // One reference less; the entry goes when its count was 1 or less.
  void DecrementReferences(long recorded);

  const Map& GetMap() const { return m_kMap; }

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
  using Map = std::map<long, _Buffer>;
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

  Map::iterator Find(long p, uint64_t len = 1) {
    return std::find_if(m_kMap.begin(), m_kMap.end(), CFinder(p, len));
  }
  Map::iterator FindOverlap(long p, uint64_t size) {
    return std::find_if(m_kMap.begin(), m_kMap.end(), COverlapFinder(p, size));
  }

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
  CContextLocal() = default;
  CContextLocal(const CContextLocal&) = delete;
  CContextLocal& operator=(const CContextLocal&) = delete;
  ~CContextLocal() = default;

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
  const CResourceMap::_Data* Find(long recorded) const {
    return m_pkMap ? m_pkMap->Find(recorded) : nullptr;
  }
  CResourceMap* operator->() const { return m_pkMap; }
  explicit operator bool() const { return m_pkMap != nullptr; }

 private:
  CResourceMap* m_pkMap = nullptr;
};

// Resource-map operations over a replay context (or a resource map itself).
// A null context behaves as an empty one: look-ups miss, changes do nothing.

// Whether `recorded` has an entry; when it has, its live value and type
// (null and 0 when it has none).
template <class T>
inline bool QVResMap_Find(CResMapRef map, T recorded, T* live = nullptr, int* type = nullptr) {
  const CResourceMap::_Data* entry = map.Find(detail::HandleValue(recorded));
  if (live) *live = detail::HandleAs<T>(entry ? entry->handle : nullptr);
  if (type) *type = entry ? entry->type : 0;
  return entry != nullptr;
}

// The live value of `recorded`; null for 0 or without an entry. With `type`,
// also the entry's type (0 without an entry).
template <class T>
inline T QVResMap_Get(CResMapRef map, T recorded, int* type = nullptr) {
  T live{};
  QVResMap_Find(map, recorded, &live, type);
  return live;
}

// Entry {live, type, 1} for `recorded`, replacing an earlier one; nothing for 0.
template <class T, class L>
inline void QVResMap_Set(CResMapRef map, T recorded, L live, int type = 0) {
  if (map) map->Set(detail::HandleValue(recorded), detail::HandlePointer(live), type);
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
