// What recording and replay learn about live OpenCL objects, process-wide:
// memory objects seen while recording, build options, kernel names and the
// memory objects set as kernel arguments.
#ifndef VORN_CONTEXTGLOBAL_H
#define VORN_CONTEXTGLOBAL_H

#include <CL/cl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ContextLocal.h"
#include "ReadMostlyLock.h"

namespace QV {

// Every member locks: the profiling worker reads the maps while application
// threads record and replay. Recording reads the memory-object map and the
// kernel arguments of its own kernels on every recorded argument, so neither
// sits behind one process-wide mutex: the memory-object map has a read-mostly
// lock (creates, retains and releases write it) and the kernel arguments are
// sharded by kernel.
class CContextGlobal {
 public:
  static CContextGlobal& GetInstance() {
    static CContextGlobal ms_kInstance;
    return ms_kInstance;
  }
  virtual ~CContextGlobal() = default;
  CContextGlobal(const CContextGlobal&) = delete;
  CContextGlobal& operator=(const CContextGlobal&) = delete;

  // Runs fn(CResourceMap&) on the map of memory objects seen while recording,
  // alone (fn must not call back into the context).
  template <class F>
  auto WithMemMap(F fn) {
    CReadMostlyLock::CWriteGuard lock(m_kMemLock);
    return fn(m_kMemMap);
  }
  // The memory object recorded under `mem`, or null (also for null).
  cl_mem FindMemObject(cl_mem mem);

  void RecordProgramBuildOption(cl_program program, const char* options);
  // The stored options, or "None".
  std::string GetProgramBuildOption(cl_program program) const;

  void RecordKernelName(cl_kernel kernel, const char* name);
  // The stored name, or "None".
  std::string GetKernelName(cl_kernel kernel) const;

  // Remembers `mem` as argument `index` of the kernel; a null mem forgets it.
  void RecordKernelMemObject(cl_kernel kernel, int index, cl_mem mem);
  // Forgets argument `index` of the kernel (it was set to a plain value).
  void EraseKernelMemObject(cl_kernel kernel, int index);
  // Forgets every argument of the kernel (a new kernel under that handle).
  void ClearKernelMemObjects(cl_kernel kernel);
  // Appends the kernel's remembered memory objects in ascending argument index.
  void GetKernelMemObjects(cl_kernel kernel, std::vector<cl_mem>& out) const;

 private:
  CContextGlobal() = default;

  // The remembered arguments of the kernels whose handles hash to one shard.
  struct alignas(64) CKernelShard {
    std::mutex m_kMutex;
    // Kernels in the map: erasing from an empty shard takes no lock.
    std::atomic<size_t> m_uiKernels{0};
    std::map<cl_kernel, std::map<int, cl_mem>> m_kArgs;
  };
  static constexpr size_t kKernelShards = 16;
  CKernelShard& ShardOf(cl_kernel kernel) const;

  mutable std::mutex m_kNamesMutex;
  std::map<cl_program, std::string> m_kBuildOptions;
  std::map<cl_kernel, std::string> m_kKernelNames;

  mutable CReadMostlyLock m_kMemLock;
  CResourceMap m_kMemMap;

  mutable CKernelShard m_akKernelShards[kKernelShards];
};

}  // namespace QV

#endif
