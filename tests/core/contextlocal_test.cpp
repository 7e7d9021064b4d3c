#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "ContextLocal.h"

using namespace QV;

namespace {

struct _cl_mem;
using cl_mem = _cl_mem*;

cl_mem Mem(uintptr_t v) { return reinterpret_cast<cl_mem>(v); }
void* Ptr(uint64_t v) { return reinterpret_cast<void*>(static_cast<uintptr_t>(v)); }

}  // namespace

TEST(ResourceMap, SetGetReplaceAndKeyZero) {
  CContextLocal context;
  QVResMap_Set(&context, Mem(0x10), Mem(0xa0));
  QVResMap_Set(&context, Mem(0), Mem(0xb0));  // ignored
  EXPECT_EQ(Mem(0xa0), QVResMap_Get(&context, Mem(0x10)));
  EXPECT_EQ(nullptr, QVResMap_Get(&context, Mem(0)));
  EXPECT_EQ(nullptr, QVResMap_Get(&context, Mem(0x20)));  // never published
  EXPECT_EQ(1u, context.GetResMap().GetMap().size());

  // A second set replaces the entry and restarts its count.
  QVResMap_IncrementReferences(&context, Mem(0x10));
  QVResMap_Set(&context, Mem(0x10), Mem(0xc0), 1);
  const CResourceMap::_Data* entry = context.GetResMap().Find(0x10);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(Ptr(0xc0), entry->handle);
  EXPECT_EQ(1, entry->type);
  EXPECT_EQ(1, entry->references);
}

TEST(ResourceMap, RetainsAndReleasesCountDownToErase) {
  CContextLocal context;
  QVResMap_Set(&context, Mem(0x10), Mem(0xa0));
  QVResMap_IncrementReferences(&context, Mem(0x10));
  QVResMap_IncrementReferences(&context, Mem(0x10));
  QVResMap_IncrementReferences(&context, Mem(0x99));  // no entry: nothing
  QVResMap_IncrementReferences(&context, Mem(0));
  EXPECT_EQ(3, context.GetResMap().Find(0x10)->references);
  QVResMap_DecrementReferences(&context, Mem(0x10));
  QVResMap_DecrementReferences(&context, Mem(0x10));
  EXPECT_EQ(Mem(0xa0), QVResMap_Get(&context, Mem(0x10)));
  QVResMap_DecrementReferences(&context, Mem(0x10));  // third release erases
  EXPECT_EQ(nullptr, context.GetResMap().Find(0x10));
  QVResMap_DecrementReferences(&context, Mem(0x10));  // a fourth does nothing
  QVResMap_DecrementReferences(&context, Mem(0));
  EXPECT_TRUE(context.GetResMap().GetMap().empty());
}

TEST(ResourceMap, TypedLookUpTellsNoEntryFromNullObject) {
  CContextLocal context;
  QVResMap_Set(&context, Mem(0x10), nullptr, 1);  // unbound external memory
  cl_mem live = Mem(0xdead);
  int type = -1;
  EXPECT_TRUE(QVResMap_Find(&context, Mem(0x10), &live, &type));
  EXPECT_EQ(nullptr, live);
  EXPECT_EQ(1, type);
  EXPECT_FALSE(QVResMap_Find(&context, Mem(0x20), &live, &type));
  EXPECT_EQ(nullptr, live);
  EXPECT_EQ(0, type);
  EXPECT_FALSE(QVResMap_Find(&context, Mem(0)));

  // The descriptor entry of a bound tensor: key and value of other types.
  int fd = 7;
  const int* recordedFd = reinterpret_cast<const int*>(0x5000);
  QVResMap_Set(&context, recordedFd, &fd, 1);
  EXPECT_EQ(&fd, QVResMap_Get(&context, recordedFd, &type));
  EXPECT_EQ(1, type);
  EXPECT_EQ(static_cast<void*>(&fd), QVResMap_Get(&context, Ptr(0x5000)));  // as the import reads it
}

TEST(ResourceMap, NullContextIsEmptyAndHelpersWorkOnAPlainMap) {
  CContextLocal* none = nullptr;
  int type = 5;
  QVResMap_Set(none, Mem(0x10), Mem(0xa0));
  QVResMap_IncrementReferences(none, Mem(0x10));
  QVResMap_DecrementReferences(none, Mem(0x10));
  EXPECT_EQ(nullptr, QVResMap_Get(none, Mem(0x10), &type));
  EXPECT_EQ(0, type);
  EXPECT_FALSE(QVResMap_Find(nullptr, Mem(0x10)));

  CResourceMap map;  // e.g. the recording context's memory objects
  QVResMap_Set(&map, Mem(0x10), Mem(0x10));
  EXPECT_EQ(Mem(0x10), QVResMap_Get(&map, Mem(0x10)));
  QVResMap_DecrementReferences(&map, Mem(0x10));
  EXPECT_TRUE(map.GetMap().empty());
}

// Translation table: bindings made in order, then one look-up.
TEST(BufferMap, TranslationTable) {
  struct Binding {
    uint64_t base, target, size;
  };
  const uint64_t nearMax = static_cast<uint64_t>(LONG_MAX) - 15;
  struct Case {
    const char* what;
    std::vector<Binding> bind;
    uint64_t p;
    uint64_t len;
    uint64_t expected;  // 0: untranslated
  } cases[] = {
      {"base", {{1000, 0x9000, 256}}, 1000, 1, 0x9000},
      {"16 bytes in", {{1000, 0x9000, 256}}, 1016, 1, 0x9010},
      {"last byte", {{1000, 0x9000, 256}}, 1255, 1, 0x90ff},
      {"one past the end", {{1000, 0x9000, 256}}, 1256, 1, 0},
      {"below the base", {{1000, 0x9000, 256}}, 999, 1, 0},
      {"whole range", {{1000, 0x9000, 256}}, 1000, 256, 0x9000},
      {"range crossing the end", {{1000, 0x9000, 256}}, 1200, 57, 0},
      {"range ending at the end", {{1000, 0x9000, 256}}, 1200, 56, 0x9000 + 200},
      {"length 0 counts as 1", {{1000, 0x9000, 256}}, 1255, 0, 0x90ff},
      {"huge length", {{1000, 0x9000, 256}}, 1000, UINT64_MAX, 0},
      {"recorded null", {{1000, 0x9000, 256}}, 0, 1, 0},
      {"entry bound to null", {{1000, 0, 256}}, 1010, 1, 0},
      {"empty range", {{1000, 0x9000, 0}}, 1000, 1, 0},
      {"second of two ranges", {{1000, 0x9000, 100}, {2000, 0xa000, 100}}, 2050, 1, 0xa032},
      {"between two ranges", {{1000, 0x9000, 100}, {2000, 0xa000, 100}}, 1500, 1, 0},
      {"overlap replaced", {{1000, 0x9000, 100}, {1050, 0xa000, 100}}, 1020, 1, 0},
      {"overlap kept", {{1000, 0x9000, 100}, {1050, 0xa000, 100}}, 1120, 1, 0xa046},
      {"size above 4 GiB", {{0x10000, 0x9000, (1ull << 32) + 16}}, 0x10000 + 100, 1, 0x9000 + 100},
      {"near LONG_MAX, last byte", {{nearMax, 0x9000, 16}}, uint64_t(LONG_MAX), 1, 0x900f},
      {"near LONG_MAX, past the end", {{nearMax, 0x9000, 16}}, uint64_t(LONG_MAX) + 1, 1, 0},
      {"range wrapping past LONG_MAX", {{nearMax, 0x9000, UINT64_MAX}}, uint64_t(LONG_MAX), 8,
       0x900f},
      {"high address as a negative key", {{0xffff000000000000ull, 0x9000, 64}},
       0xffff000000000020ull, 32, 0x9020},
  };
  for (const Case& c : cases) {
    CContextLocal context;
    for (const Binding& b : c.bind) QVBufMap_Set(&context, Ptr(b.base), Ptr(b.target), b.size);
    EXPECT_EQ(Ptr(c.expected), QVBufMap_Get(&context, Ptr(c.p), c.len)) << c.what;
  }
}

TEST(BufferMap, UsedFlagIsSetOnlyByAHit) {
  CContextLocal context;
  QVBufMap_Set(&context, Ptr(1000), Ptr(0x9000), 256);
  const CBufferMap::_Buffer& entry = context.GetBufMap().GetMap().at(1000);
  EXPECT_EQ(0, entry.used);
  EXPECT_EQ(nullptr, QVBufMap_Get(&context, Ptr(1256)));
  EXPECT_EQ(0, entry.used);
  EXPECT_NE(nullptr, QVBufMap_Get(&context, Ptr(1016)));
  EXPECT_EQ(1, entry.used);
  EXPECT_EQ(nullptr, QVBufMap_Get(static_cast<CContextLocal*>(nullptr), Ptr(1016)));
}

TEST(BufferMap, SameBindingIsCountedAndDecrementedAway) {
  CContextLocal context;
  QVBufMap_Set(&context, Ptr(1000), Ptr(0x9000), 256);
  QVBufMap_Set(&context, Ptr(1000), Ptr(0x9000), 256);
  ASSERT_EQ(1u, context.GetBufMap().GetMap().size());
  EXPECT_EQ(2, context.GetBufMap().GetMap().at(1000).references);
  QVBufMap_DecrementReferences(&context, Ptr(1100));  // any address inside
  EXPECT_EQ(Ptr(0x9000), QVBufMap_Get(&context, Ptr(1000)));
  QVBufMap_DecrementReferences(&context, Ptr(1000));
  EXPECT_TRUE(context.GetBufMap().GetMap().empty());
  QVBufMap_DecrementReferences(&context, Ptr(1000));  // nothing left: nothing happens
  QVBufMap_DecrementReferences(&context, static_cast<void*>(nullptr));
}

TEST(BufferMap, OnlyTheSameBaseIsCounted) {
  CContextLocal context;
  QVBufMap_Set(&context, Ptr(1000), Ptr(0x9000), 256);
  // Contained in the first range, same target and size, but another base:
  // a new binding that replaces the overlapping one.
  QVBufMap_Set(&context, Ptr(1010), Ptr(0x9000), 256);
  const auto& map = context.GetBufMap().GetMap();
  ASSERT_EQ(1u, map.size());
  EXPECT_EQ(1010, map.begin()->first);
  EXPECT_EQ(1, map.begin()->second.references);
  // Another target or size for the same base replaces it as well.
  QVBufMap_Set(&context, Ptr(1010), Ptr(0x9000), 128);
  ASSERT_EQ(1u, map.size());
  EXPECT_EQ(128u, map.at(1010).size);
  EXPECT_EQ(1, map.at(1010).references);
}

TEST(BufferMap, ABindingRemovesEveryOverlappingRange) {
  CContextLocal context;
  QVBufMap_Set(&context, Ptr(100), Ptr(0x1000), 100);  // [100, 200)
  QVBufMap_Set(&context, Ptr(300), Ptr(0x2000), 100);  // [300, 400)
  QVBufMap_Set(&context, Ptr(500), Ptr(0x3000), 100);  // [500, 600)
  QVBufMap_Set(&context, Ptr(700), Ptr(0x4000), 100);  // [700, 800)
  QVBufMap_Set(&context, Ptr(150), Ptr(0x5000), 400);  // [150, 550)
  const auto& map = context.GetBufMap().GetMap();
  ASSERT_EQ(2u, map.size());
  EXPECT_EQ(150, map.begin()->first);
  EXPECT_EQ(700, std::next(map.begin())->first);
  // Adjacent ranges do not overlap.
  QVBufMap_Set(&context, Ptr(550), Ptr(0x6000), 150);  // [550, 700)
  EXPECT_EQ(3u, map.size());
  // Base 0 binds nothing.
  QVBufMap_Set(&context, static_cast<void*>(nullptr), Ptr(0x7000), 1u << 20);
  EXPECT_EQ(3u, map.size());
}

TEST(BufferMap, EraseTakesTheContainingRangeWhateverItsCount) {
  CContextLocal context;
  QVBufMap_Set(&context, Ptr(1000), Ptr(0x9000), 256);
  QVBufMap_Set(&context, Ptr(1000), Ptr(0x9000), 256);  // count 2
  QVBufMap_Set(&context, Ptr(2000), Ptr(0), 16);        // bound to null: still erasable
  QVBufMap_Erase(&context, static_cast<void*>(nullptr));
  QVBufMap_Erase(&context, Ptr(1256));  // outside: nothing
  EXPECT_EQ(2u, context.GetBufMap().GetMap().size());
  QVBufMap_Erase(&context, Ptr(1100));
  QVBufMap_Erase(&context, Ptr(2015));
  EXPECT_TRUE(context.GetBufMap().GetMap().empty());
  QVBufMap_Erase(static_cast<CContextLocal*>(nullptr), Ptr(1100));
}

namespace {

// Buffer-map rules as a scan of every range in key order.
class CScannedBufferMap {
 public:
  void Set(long recorded, long replacement, uint64_t size) {
    if (recorded == 0) return;
    auto same = m_kMap.find(recorded);
    if (same != m_kMap.end() && same->second.newPtr == static_cast<uint64_t>(replacement) &&
        same->second.size == size) {
      ++same->second.references;
      return;
    }
    for (auto it = Scan(CBufferMap::COverlapFinder(recorded, size)); it != m_kMap.end();
         it = Scan(CBufferMap::COverlapFinder(recorded, size)))
      m_kMap.erase(it);
    m_kMap[recorded] = CBufferMap::_Buffer{static_cast<uint64_t>(replacement), size, 1, 0, {0, 0, 0}};
  }
  void Erase(long p) {
    auto it = p ? Scan(CBufferMap::CFinder(p)) : m_kMap.end();
    if (it != m_kMap.end()) m_kMap.erase(it);
  }
  void DecrementReferences(long p) {
    auto it = p ? Scan(CBufferMap::CFinder(p)) : m_kMap.end();
    if (it != m_kMap.end() && --it->second.references <= 0) m_kMap.erase(it);
  }
  uint64_t Translate(long p, uint64_t len) {
    auto it = p ? Scan(CBufferMap::CFinder(p, len)) : m_kMap.end();
    if (it == m_kMap.end() || it->second.newPtr == 0) return 0;
    it->second.used = 1;
    return it->second.newPtr + (static_cast<uint64_t>(p) - static_cast<uint64_t>(it->first));
  }
  const std::map<long, CBufferMap::_Buffer>& Map() const { return m_kMap; }

 private:
  template <class F>
  std::map<long, CBufferMap::_Buffer>::iterator Scan(F finder) {
    return std::find_if(m_kMap.begin(), m_kMap.end(), finder);
  }
  std::map<long, CBufferMap::_Buffer> m_kMap;
};

}  // namespace

// Random bindings, look-ups, erases and releases give what the scan gives:
// empty ranges, overlaps, ranges across the sign bit and up to the end of the
// address space included.
TEST(BufferMap, BoundedLookUpsMatchAScanOfEveryRange) {
  const uint64_t bases[] = {0x1000, 0x7ffffffffffff000, 0xfffffffffffff000};
  const uint64_t sizes[] = {0, 1, 16, 40, 100, 0x1000, 0x8000000000000000};
  uint64_t seed = 42;
  auto next = [&seed](uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  auto address = [&] { return static_cast<long>(bases[next(3)] + next(64) * 8 - 16); };
  CBufferMap map;
  CScannedBufferMap scan;
  for (int step = 0; step < 20000; ++step) {
    const long p = address();
    switch (next(5)) {
      case 0:
      case 1: {
        const long target = static_cast<long>(0x100000 * (1 + next(3)));
        const uint64_t size = sizes[next(7)];
        map.Set(p, target, size);
        scan.Set(p, target, size);
        break;
      }
      case 2: {
        const uint64_t len = next(4) * 8;
        ASSERT_EQ(scan.Translate(p, len), map.Translate(p, len)) << "step " << step;
        break;
      }
      case 3:
        map.Erase(p);
        scan.Erase(p);
        break;
      default:
        map.DecrementReferences(p);
        scan.DecrementReferences(p);
    }
    ASSERT_EQ(scan.Map().size(), map.GetMap().size()) << "step " << step;
    for (const auto& [base, entry] : scan.Map()) {
      auto it = map.GetMap().find(base);
      ASSERT_NE(map.GetMap().end(), it) << "step " << step;
      ASSERT_EQ(0, std::memcmp(&entry, &it->second, sizeof entry)) << "step " << step;
    }
  }
}

TEST(ContextLocal, ExtendedPropertiesAreZeroTerminated) {
  CContextLocal context;
  EXPECT_TRUE(context.GetCLContextExtendedProp().empty());
  const long open[] = {0x40B0, 5};
  context.SetCLContextExtendedProp(open, 2);
  EXPECT_EQ((std::vector<long>{0x40B0, 5, 0}), context.GetCLContextExtendedProp());
  const long closed[] = {0x40B1, 64, 0};
  context.SetCLContextExtendedProp(closed, 3);
  EXPECT_EQ((std::vector<long>{0x40B1, 64, 0}), context.GetCLContextExtendedProp());
  context.SetCLContextExtendedProp(open, 0);
  EXPECT_TRUE(context.GetCLContextExtendedProp().empty());
  context.SetCLContextExtendedProp(open, -3);
  EXPECT_TRUE(context.GetCLContextExtendedProp().empty());
  context.SetCLContextExtendedProp(nullptr, 2);
  EXPECT_TRUE(context.GetCLContextExtendedProp().empty());
}

TEST(ContextLocal, CallbacksStartEmpty) {
  CContextLocal context;
  CFunc4Fd& f = context.GetFunc4Fd();
  EXPECT_FALSE(f.alloc_func);
  EXPECT_FALSE(f.is_protected_func);
  EXPECT_FALSE(f.free_func);
  EXPECT_EQ(nullptr, f.user);
  int user = 0;
  CFunc4Fd set;
  set.alloc_func = [](size_t size, void* u) { return static_cast<int>(size) + *static_cast<int*>(u); };
  set.user = &user;
  context.SetFunc4Fd(set);
  user = 3;
  EXPECT_EQ(13, context.GetFunc4Fd().alloc_func(10, context.GetFunc4Fd().user));
}
