// Small saved bodies that ask for much work once loaded: fixtures of the tests
// and seeds of the fuzz targets.
#ifndef VORN_TESTS_CRAFTEDBODIES_H
#define VORN_TESTS_CRAFTEDBODIES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "DummyCommand.h"
#include "MemoryCopy.h"
#include "Program.h"
#include "StreamTestUtil.h"
#include "Tensors.h"

namespace vorn_test {

// A chain of `levels` programs, each holding the next one twice, above one
// dummy command: a dump written once per path writes 2^(levels+1) - 1 objects.
inline QV::CPointer<QV::CProgram> SharedChain(int levels) {
  QV::CPointer<QV::CCommand> below(new QV::CDummyCommand);
  QV::CPointer<QV::CProgram> top;
  for (int i = 0; i < levels; ++i) {
    top = new QV::CProgram(QV_PROGRAM_ANY);
    top->SetCommand(0, below.Get());
    top->SetCommand(1, below.Get());
    below = top.Get();
  }
  return top;
}

inline std::vector<char> SharedChainBody(int levels) { return SaveBody({SharedChain(levels).Get()}); }

// Recorded host addresses of the crafted copy's tensors.
constexpr uintptr_t kCraftedSrc = 0x10000000, kCraftedDst = 0x20000000;

// An execution program: input tensor 0 of srcBytes at kCraftedSrc, output
// tensor 0 of dstBytes at kCraftedDst, then one host copy between them.
inline std::vector<char> CopyBody(size_t length, size_t srcBytes, size_t dstBytes, const size_t (&ds)[4],
                                  const size_t (&ss)[4], const size_t (&dim)[4]) {
  auto* src = reinterpret_cast<void*>(kCraftedSrc);
  auto* dst = reinterpret_cast<void*>(kCraftedDst);
  QV::CPointer<QV::CProgram> exec(new QV::CProgram(QV_PROGRAM_EXECUTE));
  QV::CInputTensors* in = new QV::CInputTensors;
  in->AddRecord(0, src, srcBytes, nullptr);
  exec->AttachCommand(in);
  QV::COutputTensors* out = new QV::COutputTensors;
  out->AddRecord(0, dst, dstBytes, nullptr);
  exec->AttachCommand(out);
  QV::CMemoryCopy* copy = new QV::CMemoryCopy;
  copy->Record(dst, src, length, ds, ss, dim);
  exec->AttachCommand(copy);
  return SaveBody({exec.Get()});
}

// A run of `bytes` copied `bytes` times between two tensors of that size,
// strides 0: the square of the size moved over one destination.
inline std::vector<char> QuadraticCopyBody(size_t bytes = size_t{1} << 20) {
  return CopyBody(bytes, bytes, bytes, {0, 0, 0, 0}, {0, 0, 0, 0}, {bytes, 1, 1, 1});
}

// Four runs of one byte from a 4-byte source, source stride 1, into a 1-byte
// destination, destination stride 0: the last source byte stays.
inline std::vector<char> ZeroStrideCopyBody() { return CopyBody(1, 4, 1, {0, 0, 0, 0}, {1, 0, 0, 0}, {4, 1, 1, 1}); }

}  // namespace vorn_test

#endif
