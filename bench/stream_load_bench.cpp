// Load of many small records beside the save of the same records.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "DummyCommand.h"
#include "Program.h"
#include "Stream.h"
#include "cl/CLFinish.h"

using namespace QV;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// One program holding `count` small commands (a marker and a queue call in turn).
CProgram* SmallCommands(int count) {
  CProgram* program = new CProgram(QV_PROGRAM_EXECUTE);
  for (int i = 0; i < count; ++i) {
    CCommand* command = i % 2 ? static_cast<CCommand*>(new CCLFinish) : new CDummyCommand;
    command->SetName("command");
    program->AttachCommand(command);
  }
  return program;
}

// Saves the stream to a buffer and loads it back, timing both halves
// separately in each iteration; reports the two and their ratio.
void SaveBesideLoad(benchmark::State& state, CStream& stream) {
  double save = 0, load = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    char* data = nullptr;
    int size = 0;
    Clock::time_point t0 = Clock::now();
    if (!stream.Save(data, size)) state.SkipWithError("save failed");
    save += Seconds(t0);
    {
      CStream loaded;
      Clock::time_point t1 = Clock::now();
      if (!loaded.Load(data, size, 0)) state.SkipWithError("load failed");
      load += Seconds(t1);
      benchmark::DoNotOptimize(loaded.GetObjectCount());
    }
    delete[] data;
    bytes += size;
  }
  double n = static_cast<double>(state.iterations());
  state.counters["save_ms"] = 1e3 * save / n;
  state.counters["load_ms"] = 1e3 * load / n;
  state.counters["load/save"] = save > 0 ? load / save : 0;
  state.SetBytesProcessed(bytes);
}

// 100,000 small commands under one program.
void BM_SmallCommandsSaveBesideLoad(benchmark::State& state) {
  CPointer<CProgram> program(SmallCommands(static_cast<int>(state.range(0))));
  CStream stream;
  stream.Insert(program);
  SaveBesideLoad(state, stream);
}
BENCHMARK(BM_SmallCommandsSaveBesideLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same number of records, each a top-level object of its own.
void BM_TopLevelRecordsSaveBesideLoad(benchmark::State& state) {
  CStream stream;
  for (int i = 0; i < state.range(0); ++i) stream.Insert(new CDummyCommand);
  SaveBesideLoad(state, stream);
}
BENCHMARK(BM_TopLevelRecordsSaveBesideLoad)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
