// Save and load of program trees of growing size.
#include <benchmark/benchmark.h>

#include "DummyCommand.h"
#include "Program.h"
#include "Stream.h"

using namespace QV;

namespace {

CProgram* MakeTree(int children) {
  CProgram* root = new CProgram(QV_PROGRAM_ANY);
  CProgram* exec = new CProgram(QV_PROGRAM_EXECUTE);
  root->AttachCommand(exec);
  for (int i = 0; i < children; ++i) {
    CDummyCommand* d = new CDummyCommand;
    d->SetName("command");
    exec->AttachCommand(d);
  }
  return root;
}

void BM_SaveToBuffer(benchmark::State& state) {
  CPointer<CProgram> tree(MakeTree(static_cast<int>(state.range(0))));
  CStream stream;
  stream.Insert(tree);
  for (auto _ : state) {
    char* data = nullptr;
    int size = 0;
    stream.Save(data, size);
    benchmark::DoNotOptimize(data);
    delete[] data;
    state.SetBytesProcessed(state.bytes_processed() + size);
  }
}
BENCHMARK(BM_SaveToBuffer)->Range(8, 8 << 10);

void BM_LoadFromBuffer(benchmark::State& state) {
  CPointer<CProgram> tree(MakeTree(static_cast<int>(state.range(0))));
  CStream stream;
  stream.Insert(tree);
  char* data = nullptr;
  int size = 0;
  stream.Save(data, size);
  for (auto _ : state) {
    CStream loaded;
    benchmark::DoNotOptimize(loaded.Load(data, size, 0));
    state.SetBytesProcessed(state.bytes_processed() + size);
  }
  delete[] data;
}
BENCHMARK(BM_LoadFromBuffer)->Range(8, 8 << 10);

}  // namespace
