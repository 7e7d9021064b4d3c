#include <cstdint>

#include "Config.h"
#include "DynamicData.h"
#include "MemoryCopy.h"
#include "Samples.h"
#include "StaticData.h"
#include "Tensors.h"

using namespace QV;

namespace {

const void* Addr(uintptr_t v) { return reinterpret_cast<const void*>(v); }
const int* FdAddr(uintptr_t v) { return reinterpret_cast<const int*>(v); }
const char gs_acBytes[] = "sample bytes";

}  // namespace

VORN_SAMPLE("CDynamicData", [] {
  CDynamicData* d = new CDynamicData;
  d->SetName("tensor");
  d->Record(3, Addr(0x1000), 64, FdAddr(0x2000));
  return d;
});
VORN_SAMPLE("CStaticData", [] {
  CStaticData* d = new CStaticData;
  d->Record(gs_acBytes, sizeof(gs_acBytes));
  return d;
});
VORN_SAMPLE("CInputTensors", [] {
  CInputTensors* t = new CInputTensors;
  bool debug = CConfig::GetInstance().m_bDebugBitTrue.exchange(true);
  t->AddRecord(2, gs_acBytes, 4, nullptr);
  t->AddRecord(1, gs_acBytes + 4, 4, FdAddr(0x2000));
  CConfig::GetInstance().m_bDebugBitTrue = debug;
  return t;
});
VORN_SAMPLE("COutputTensors", [] {
  COutputTensors* t = new COutputTensors;
  t->AddRecord(0, Addr(0x3000), 16, nullptr);
  return t;
});
VORN_SAMPLE("CMemoryCopy", [] {
  size_t ds[4] = {4, 16, 0, 0}, ss[4] = {8, 32, 0, 0}, dim[4] = {4, 3, 1, 1};
  CMemoryCopy* c = new CMemoryCopy;
  c->Record(const_cast<void*>(Addr(0x4000)), Addr(0x5000), 4, ds, ss, dim);
  return c;
});
