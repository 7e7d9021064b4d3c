// Save and load of a program holding 256 MiB through the handle API, each
// beside its direct baseline in the same iteration (order alternating):
// write + fsync of the same bytes for Vorn_SaveToFile, allocating a buffer
// and reading the file for Vorn_LoadByFile. The iteration time is Vorn's;
// the counters give both times, their ratio, and each call's peak resident
// memory over the file size (the baseline's own buffer, as large as the file,
// is resident only during its turn, so its peak holds the program as well).
//
// Peak resident memory: writing "5" to /proc/self/clear_refs resets VmHWM
// (/proc/self/status) to the current resident size; VmHWM read right after
// a call is its peak. Each benchmark builds its own state and frees it, so
// the save runs while the 256 MiB program is resident and the load while it
// is not.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "vorn/vorn.h"

namespace {

constexpr size_t kBytes = size_t{256} << 20;

std::string BenchPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/vorn_bench_" + std::to_string(::getpid()) + "_" +
         name;
}

// VmHWM in bytes.
double PeakResident() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::atof(line.c_str() + 6) * 1024.0;
  return 0;
}

bool ResetPeak() {
  std::ofstream refs("/proc/self/clear_refs");
  refs << "5";
  refs.flush();
  return refs.good();
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

size_t FileSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  return in ? static_cast<size_t>(in.tellg()) : 0;
}

// A handle holding one program with kBytes of static data; the source bytes
// are freed, so the program's copy is all that is resident.
Vorn_Handle_s* MakeHandle() {
  QVProgram* program = nullptr;
  Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &program);
  {
    std::vector<char> bytes(kBytes);
    for (size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<char>(i >> 12);
    Vorn_TreeNodeAttachStaticData(program, bytes.data(), bytes.size());
  }
  Vorn_Handle_s* handle = nullptr;
  Vorn_CreateHandle(&handle);
  Vorn_InsertTreeNode(handle, program);
  malloc_trim(0);
  return handle;
}

struct CTotals {
  double vorn = 0, base = 0, vornPeak = 0, basePeak = 0;
  void Add(benchmark::State& state, bool isVorn, double seconds, double peak) {
    (isVorn ? vorn : base) += seconds;
    double& p = isVorn ? vornPeak : basePeak;
    p = std::max(p, peak);
    if (isVorn) state.SetIterationTime(seconds);
  }
  void Report(benchmark::State& state, size_t fileBytes) {
    double n = static_cast<double>(state.iterations());
    state.counters["vorn_ms"] = vorn / n * 1e3;
    state.counters["base_ms"] = base / n * 1e3;
    state.counters["ratio"] = vorn / base;
    state.counters["vorn_peak_rss_x_file"] = vornPeak / static_cast<double>(fileBytes);
    state.counters["base_peak_rss_x_file"] = basePeak / static_cast<double>(fileBytes);
    state.SetBytesProcessed(static_cast<int64_t>(n * static_cast<double>(fileBytes)));
  }
};

// Each iteration runs turn(vorn, seconds, peak) for Vorn and for the
// baseline, in alternating order.
template <class F>
void RunTurns(benchmark::State& state, CTotals& totals, F turn) {
  bool vornFirst = true;
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      bool vorn = (i == 0) == vornFirst;
      double seconds = 0, peak = 0;
      turn(vorn, seconds, peak);
      totals.Add(state, vorn, seconds, peak);
    }
    vornFirst = !vornFirst;
  }
}

void WriteFsync(const std::string& path, const char* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (size_t done = 0; fd >= 0 && done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void BM_SaveToFile_vs_WriteFsync(benchmark::State& state) {
  if (!ResetPeak()) state.SkipWithError("/proc/self/clear_refs is not writable");
  Vorn_Handle_s* handle = MakeHandle();
  std::string saved = BenchPath("saved.vorn"), plain = BenchPath("plain.bin");
  Vorn_SaveToFile(handle, saved.c_str());
  size_t fileBytes = FileSize(saved);
  CTotals totals;
  RunTurns(state, totals, [&](bool vorn, double& seconds, double& peak) {
    // The baseline's bytes are resident only during its own turn.
    std::unique_ptr<char[]> bytes;
    if (!vorn) {
      bytes.reset(new char[fileBytes]);
      std::memset(bytes.get(), 1, fileBytes);
    }
    ResetPeak();
    auto start = std::chrono::steady_clock::now();
    if (!vorn)
      WriteFsync(plain, bytes.get(), fileBytes);
    else if (Vorn_SaveToFile(handle, saved.c_str()) != 0)
      state.SkipWithError("save failed");
    seconds = Seconds(start);
    peak = PeakResident();
  });
  totals.Report(state, fileBytes);
  Vorn_ReleaseHandle(handle);
  std::remove(saved.c_str());
  std::remove(plain.c_str());
}
BENCHMARK(BM_SaveToFile_vs_WriteFsync)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_LoadByFile_vs_Read(benchmark::State& state) {
  if (!ResetPeak()) state.SkipWithError("/proc/self/clear_refs is not writable");
  std::string saved = BenchPath("load.vorn");
  {
    Vorn_Handle_s* handle = MakeHandle();
    Vorn_SaveToFile(handle, saved.c_str());
    Vorn_ReleaseHandle(handle);
  }
  malloc_trim(0);
  size_t fileBytes = FileSize(saved);
  CTotals totals;
  RunTurns(state, totals, [&](bool vorn, double& seconds, double& peak) {
    ResetPeak();
    auto start = std::chrono::steady_clock::now();
    if (vorn) {
      Vorn_Handle_s* handle = nullptr;
      Vorn_CreateHandle(&handle);
      if (Vorn_LoadByFile(handle, saved.c_str()) != 0) state.SkipWithError("load failed");
      seconds = Seconds(start);
      peak = PeakResident();
      Vorn_ReleaseHandle(handle);
    } else {
      int fd = ::open(saved.c_str(), O_RDONLY | O_CLOEXEC);
      std::unique_ptr<char[]> bytes(new char[fileBytes]);
      for (size_t done = 0; fd >= 0 && done < fileBytes;) {
        ssize_t n = ::read(fd, bytes.get() + done, fileBytes - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
      benchmark::DoNotOptimize(bytes.get());
      seconds = Seconds(start);
      peak = PeakResident();
    }
    malloc_trim(0);
  });
  totals.Report(state, fileBytes);
  std::remove(saved.c_str());
}
BENCHMARK(BM_LoadByFile_vs_Read)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
