// Benchmarks registered in pairs, "Direct/<case>" and "Vorn/<case>", run in
// one process; after the usual table a summary gives each case's medians side
// by side with their difference and ratio, and for cases run on 1 and N
// threads the scaling of each side and the ratio of the scalings.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// for medians of interleaved repetitions.
#ifndef VORN_BENCH_BENCHPAIRS_H
#define VORN_BENCH_BENCHPAIRS_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace vorn_bench {

class CPairReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        m_kTimes[run.run_name.str()].push_back(ToNanoseconds(run));
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %12s %12s %10s %8s\n", "case (medians)", "direct ns", "vorn ns", "diff ns", "ratio");
    std::map<std::string, double> direct, vorn;
    for (auto& [name, times] : m_kTimes) {
      if (name.rfind("Direct/", 0) == 0) direct[name.substr(7)] = Median(times);
      if (name.rfind("Vorn/", 0) == 0) vorn[name.substr(5)] = Median(times);
    }
    for (auto& [key, d] : direct) {
      auto it = vorn.find(key);
      if (it == vorn.end()) continue;
      std::printf("%-44s %12.1f %12.1f %+10.1f %8.2f\n", key.c_str(), d, it->second, it->second - d,
                  it->second / d);
    }
    PrintScaling(direct, vorn);
    std::fflush(stdout);
  }

 private:
  static double ToNanoseconds(const Run& run) {
    return run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
  }
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  // Cases named ".../threads:N" (wall time per iteration of all threads
  // together): scaling = the one-thread time / the N-thread time.
  static void PrintScaling(const std::map<std::string, double>& direct, const std::map<std::string, double>& vorn) {
    bool header = false;
    for (auto& [key, d] : direct) {
      size_t at = key.rfind("/threads:");
      if (at == std::string::npos || key.compare(at, std::string::npos, "/threads:1") == 0) continue;
      std::string one = key.substr(0, at) + "/threads:1";
      auto d1 = direct.find(one), v1 = vorn.find(one), vn = vorn.find(key);
      if (d1 == direct.end() || v1 == vorn.end() || vn == vorn.end()) continue;
      if (!header) std::printf("\n%-44s %12s %12s %10s\n", "scaling", "direct", "vorn", "ratio");
      header = true;
      const double sd = d1->second / d, sv = v1->second / vn->second;
      std::printf("%-44s %11.2fx %11.2fx %10.2f\n", key.c_str(), sd, sv, sv / sd);
    }
  }

  std::map<std::string, std::vector<double>> m_kTimes;
};

inline int RunPairs(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CPairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace vorn_bench

#define VORN_BENCH_PAIRS_MAIN() \
  int main(int argc, char** argv) { return vorn_bench::RunPairs(argc, argv); }

#endif
