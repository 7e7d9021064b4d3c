// The entry-point table as bound from the platform here (PoCL behind the
// loader, found under the last search name).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "cl/KernelTraceHooks.h"
#include "cl/OpenCL.h"

namespace {

template <class R, class... A>
std::string LibraryOf(R (*entry)(A...)) {
  Dl_info info{};
  if (!entry || !dladdr(reinterpret_cast<void*>(entry), &info) || !info.dli_fname) return "";
  return info.dli_fname;
}

TEST(Binding, EveryEntryButTheArmImportComesFromTheLoader) {
  QV::CLSymbols& table = QV::CLSymbols::get();
  ASSERT_TRUE(table.load_default());
  EXPECT_TRUE(table.load_default()) << "the outcome stays";
  EXPECT_TRUE(table.m_bSearchAttempted);
  EXPECT_TRUE(table.m_bLibraryLoaded);

  int bound = 0;
#define VORN_CL_CALL(name, kind, ret, params, args)                                         \
  if (table.name) {                                                                         \
    ++bound;                                                                                \
    EXPECT_NE(std::string::npos, LibraryOf(table.name).find("libOpenCL.so")) << #name;     \
  }
#include "cl/calls.def"
  EXPECT_EQ(100, bound);
  EXPECT_FALSE(table.clImportMemoryARM);
}

TEST(Binding, AvailableWithTheNoOpHooksByDefault) {
  ASSERT_TRUE(QV::opencl_is_available());
  QV::CLSymbols& table = QV::CLSymbols::get();
  EXPECT_EQ(&QV::handleCreateKernelNULL, table.m_pfnCreateKernel.load());
  EXPECT_EQ(&QV::handleEnqueueNDRangeKernelNULL, table.m_pfnEnqueueNDRangeKernel.load());
  EXPECT_EQ(&QV::handleFlushFinishNULL, table.m_pfnFlush.load());
}

}  // namespace
