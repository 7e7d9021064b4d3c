// Buffer-map translation against the number K of bound ranges: a host copy
// replayed through the map (four translations) beside memcpy of the same
// bytes, and rebinding every range beside filling a plain std::map with K
// entries.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "BenchPairs.h"
#include "ContextLocal.h"
#include "MemoryCopy.h"

namespace {

const size_t kRange = 4096;
const size_t kCopy = 64;
const uintptr_t kRecordedBase = 0x10000000;

void* Recorded(size_t i) { return reinterpret_cast<void*>(kRecordedBase + i * kRange); }

// K ranges bound to one real buffer each; the copy goes between the two
// ranges in the middle.
struct CBound {
  explicit CBound(size_t k) : real(k * kRange) {
    for (size_t i = 0; i < k; ++i) QV::QVBufMap_Set(&context, Recorded(i), real.data() + i * kRange, kRange);
  }
  std::vector<char> real;
  QV::CContextLocal context;
};

void VornHostCopy(benchmark::State& state) {
  const size_t k = static_cast<size_t>(state.range(0));
  CBound bound(k);
  const size_t dstIndex = k / 2, srcIndex = k > 1 ? k / 2 - 1 : 0;
  const size_t stride[4] = {kCopy, kCopy, kCopy, kCopy}, dimension[4] = {1, 1, 1, 1};
  QV::CPointer<QV::CMemoryCopy> copy(new QV::CMemoryCopy);
  copy->Record(Recorded(dstIndex), static_cast<char*>(Recorded(srcIndex)) + kCopy, kCopy, stride, stride,
               dimension);
  for (auto _ : state) benchmark::DoNotOptimize(copy->Run(QV_PROGRAM_EXECUTE, &bound.context));
  if (std::memcmp(bound.real.data() + dstIndex * kRange, bound.real.data() + srcIndex * kRange + kCopy, kCopy))
    state.SkipWithError("the copy did not arrive");
}

void DirectHostCopy(benchmark::State& state) {
  std::vector<char> src(kRange), dst(kRange);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data() + kCopy, kCopy);
    benchmark::ClobberMemory();
  }
}

// Time per range of binding all K ranges anew (a new replacement for each).
void VornRebind(benchmark::State& state) {
  const size_t k = static_cast<size_t>(state.range(0));
  CBound bound(k);
  size_t round = 0;
  for (auto _ : state) {
    ++round;
    for (size_t i = 0; i < k; ++i)
      QV::QVBufMap_Set(&bound.context, Recorded(i), bound.real.data() + (i + round) % k * kRange, kRange);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k));
}

void DirectRebind(benchmark::State& state) {
  const size_t k = static_cast<size_t>(state.range(0));
  std::map<long, uint64_t> map;
  for (size_t i = 0; i < k; ++i) map[static_cast<long>(reinterpret_cast<uintptr_t>(Recorded(i)))] = i;
  size_t round = 0;
  for (auto _ : state) {
    ++round;
    for (size_t i = 0; i < k; ++i) {
      map.erase(static_cast<long>(reinterpret_cast<uintptr_t>(Recorded(i))));
      map[static_cast<long>(reinterpret_cast<uintptr_t>(Recorded(i)))] = i + round;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * k));
}

BENCHMARK(DirectHostCopy)->Name("Direct/HostCopy")->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(VornHostCopy)->Name("Vorn/HostCopy")->Arg(1)->Arg(100)->Arg(10000);
BENCHMARK(DirectRebind)->Name("Direct/Rebind")->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(VornRebind)->Name("Vorn/Rebind")->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

VORN_BENCH_PAIRS_MAIN()
