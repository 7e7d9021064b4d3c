#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "ContextGlobal.h"
#include "ThreadJobQ.h"

using QV::CContextGlobal;
using QV::CResourceMap;

namespace {

// Handle values of objects that never existed; each test uses its own range
// because the context is process-wide.
template <class T>
T Fake(uintptr_t value) {
  return reinterpret_cast<T>(value);
}

std::vector<cl_mem> MemObjects(cl_kernel kernel) {
  std::vector<cl_mem> out;
  CContextGlobal::GetInstance().GetKernelMemObjects(kernel, out);
  return out;
}

}  // namespace

TEST(ContextGlobalTest, BuildOptionsAndKernelNames) {
  CContextGlobal& g = CContextGlobal::GetInstance();
  EXPECT_EQ(&g, &CContextGlobal::GetInstance());
  auto program = Fake<cl_program>(0x1100);
  auto kernel = Fake<cl_kernel>(0x1200);
  EXPECT_EQ(g.GetProgramBuildOption(program), "None");
  EXPECT_EQ(g.GetKernelName(kernel), "None");
  g.RecordProgramBuildOption(program, "-cl-fast-relaxed-math");
  g.RecordKernelName(kernel, "copy");
  EXPECT_EQ(g.GetProgramBuildOption(program), "-cl-fast-relaxed-math");
  EXPECT_EQ(g.GetKernelName(kernel), "copy");
  g.RecordProgramBuildOption(program, "");  // a build without options
  g.RecordKernelName(kernel, "scale");      // a new kernel under a reused handle
  EXPECT_EQ(g.GetProgramBuildOption(program), "");
  EXPECT_EQ(g.GetKernelName(kernel), "scale");
  EXPECT_EQ(g.GetKernelName(Fake<cl_kernel>(0x1201)), "None");
  EXPECT_EQ(g.GetProgramBuildOption(Fake<cl_program>(0x1201)), "None");
}

TEST(ContextGlobalTest, KernelMemObjectsComeInArgumentOrder) {
  CContextGlobal& g = CContextGlobal::GetInstance();
  auto kernel = Fake<cl_kernel>(0x2100);
  auto m0 = Fake<cl_mem>(0x2200), m1 = Fake<cl_mem>(0x2201), m3 = Fake<cl_mem>(0x2203);
  EXPECT_TRUE(MemObjects(kernel).empty());
  g.RecordKernelMemObject(kernel, 3, m3);
  g.RecordKernelMemObject(kernel, 0, m0);
  g.RecordKernelMemObject(kernel, 1, m3);
  g.RecordKernelMemObject(kernel, 1, m1);  // replaces the earlier argument 1
  EXPECT_EQ(MemObjects(kernel), (std::vector<cl_mem>{m0, m1, m3}));

  std::vector<cl_mem> out{m3};  // appends to what the caller holds
  g.GetKernelMemObjects(kernel, out);
  EXPECT_EQ(out, (std::vector<cl_mem>{m3, m0, m1, m3}));
  EXPECT_TRUE(MemObjects(Fake<cl_kernel>(0x2101)).empty());
}

TEST(ContextGlobalTest, StaleKernelArgumentsAreForgotten) {
  CContextGlobal& g = CContextGlobal::GetInstance();
  auto kernel = Fake<cl_kernel>(0x3100);
  auto other = Fake<cl_kernel>(0x3101);
  auto m0 = Fake<cl_mem>(0x3200), m1 = Fake<cl_mem>(0x3201), m2 = Fake<cl_mem>(0x3202);
  g.RecordKernelMemObject(kernel, 0, m0);
  g.RecordKernelMemObject(kernel, 1, m1);
  g.RecordKernelMemObject(kernel, 2, m2);
  g.RecordKernelMemObject(other, 0, m0);

  g.EraseKernelMemObject(kernel, 1);  // argument 1 became a plain value
  EXPECT_EQ(MemObjects(kernel), (std::vector<cl_mem>{m0, m2}));
  g.RecordKernelMemObject(kernel, 2, nullptr);
  EXPECT_EQ(MemObjects(kernel), (std::vector<cl_mem>{m0}));
  g.EraseKernelMemObject(kernel, 7);  // never set: nothing changes
  EXPECT_EQ(MemObjects(kernel), (std::vector<cl_mem>{m0}));

  g.RecordKernelMemObject(kernel, 1, m1);
  g.ClearKernelMemObjects(kernel);  // the handle now names a new kernel
  EXPECT_TRUE(MemObjects(kernel).empty());
  EXPECT_EQ(MemObjects(other), (std::vector<cl_mem>{m0}));
  g.ClearKernelMemObjects(Fake<cl_kernel>(0x3102));
}

TEST(ContextGlobalTest, MemoryMapCountsRetainsAndReleases) {
  CContextGlobal& g = CContextGlobal::GetInstance();
  auto mem = Fake<cl_mem>(0x4100);
  auto find = [&g](cl_mem m) {
    return g.WithMemMap([m](CResourceMap& map) {
      const CResourceMap::_Data* e = map.Find(QV::detail::HandleValue(m));
      return e ? e->references : 0;
    });
  };
  EXPECT_EQ(find(mem), 0);
  g.WithMemMap([mem](CResourceMap& map) { QV::QVResMap_Set(&map, mem, mem); });
  EXPECT_EQ(find(mem), 1);
  EXPECT_EQ(g.WithMemMap([mem](CResourceMap& map) { return QV::QVResMap_Get(&map, mem); }), mem);
  g.WithMemMap([mem](CResourceMap& map) { QV::QVResMap_IncrementReferences(&map, mem); });
  EXPECT_EQ(find(mem), 2);
  g.WithMemMap([mem](CResourceMap& map) { QV::QVResMap_DecrementReferences(&map, mem); });
  EXPECT_EQ(find(mem), 1);
  g.WithMemMap([mem](CResourceMap& map) { QV::QVResMap_DecrementReferences(&map, mem); });
  EXPECT_FALSE(g.WithMemMap([mem](CResourceMap& map) { return QV::QVResMap_Find(&map, mem); }));
}

namespace {

// Reads a kernel name on the worker, as the kernel profiling job does.
class CReadNameJob : public QV::CJob {
 public:
  CReadNameJob(cl_kernel kernel, std::atomic<int>* named) : m_kernel(kernel), m_piNamed(named) {}
  void Handle() override {
    if (CContextGlobal::GetInstance().GetKernelName(m_kernel) != "None") ++*m_piNamed;
  }

 private:
  cl_kernel m_kernel;
  std::atomic<int>* m_piNamed;
};

}  // namespace

// The worker reads the context while the application thread records into it.
TEST(ConcurrencyTest, WorkerReadsTheGlobalContextWhileRecording) {
  CContextGlobal& g = CContextGlobal::GetInstance();
  QV::CThreadJobQ& queue = QV::CThreadJobQ::GetInstance();
  std::atomic<int> named{0};
  constexpr int kKernels = 500;
  for (int i = 0; i < kKernels; ++i) {
    auto kernel = Fake<cl_kernel>(0x50000 + i);
    g.RecordKernelName(kernel, ("kernel" + std::to_string(i)).c_str());
    g.RecordProgramBuildOption(Fake<cl_program>(0x50000 + i), "-DN=1");
    ASSERT_EQ(queue.EnqueueJob(new CReadNameJob(kernel, &named)), 0);
  }
  std::atomic<bool> done{false};
  struct CDoneJob : QV::CJob {
    explicit CDoneJob(std::atomic<bool>* d) : m_pbDone(d) {}
    void Handle() override { *m_pbDone = true; }
    std::atomic<bool>* m_pbDone;
  };
  ASSERT_EQ(queue.EnqueueJob(new CDoneJob(&done)), 0);
  while (!done) std::this_thread::yield();
  EXPECT_EQ(named, kKernels);
}

// Recording threads read the memory-object map and their kernels' arguments
// while another thread creates and releases memory objects.
TEST(ConcurrencyTest, RecordingThreadsReadWhileObjectsComeAndGo) {
  CContextGlobal& g = CContextGlobal::GetInstance();
  constexpr int kReaders = 4;
  constexpr int kRounds = 2000;
  for (int t = 0; t < kReaders; ++t) {
    auto mem = Fake<cl_mem>(0x60000 + t);
    g.WithMemMap([mem](CResourceMap& map) { QV::QVResMap_Set(&map, mem, mem); });
  }
  std::atomic<int> missed{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&g, &missed, t] {
      auto mem = Fake<cl_mem>(0x60000 + t);
      auto kernel = Fake<cl_kernel>(0x61000 + t);
      for (int i = 0; i < kRounds; ++i) {
        missed += g.FindMemObject(mem) != mem;
        g.RecordKernelMemObject(kernel, 0, mem);
        g.EraseKernelMemObject(kernel, 1);
        g.EraseKernelMemObject(kernel, 0);
      }
      missed += !MemObjects(kernel).empty();
    });
  }
  for (int i = 0; i < kRounds; ++i) {
    auto other = Fake<cl_mem>(0x62000 + i % 8);
    g.WithMemMap([other](CResourceMap& map) { QV::QVResMap_Set(&map, other, other); });
    g.WithMemMap([other](CResourceMap& map) { QV::QVResMap_DecrementReferences(&map, other); });
  }
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(0, missed);
  EXPECT_EQ(nullptr, g.FindMemObject(Fake<cl_mem>(0x62000)));
}
