// What recording and replay learn about live OpenCL objects, process-wide:
// memory objects seen while recording, build options, kernel names and the
// memory objects set as kernel arguments.
#ifndef VORN_CONTEXTGLOBAL_H
#define VORN_CONTEXTGLOBAL_H

#include <CL/cl.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ContextLocal.h"

namespace QV {

// Every member locks: the profiling worker reads the maps while application
// threads record and replay.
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
  // under the context's lock (fn must not call back into the context).
  template <class F>
  auto WithMemMap(F fn) {
    std::lock_guard<std::mutex> lock(m_kMutex);
    return fn(m_kMemMap);
  }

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

  mutable std::mutex m_kMutex;
  CResourceMap m_kMemMap;
  std::map<cl_program, std::string> m_kBuildOptions;
  std::map<cl_kernel, std::string> m_kKernelNames;
  std::map<cl_kernel, std::map<int, cl_mem>> m_kKernelMemObjects;
};

}  // namespace QV

#endif
