// Binding of the platform OpenCL library and the dispatch functions through
// which every OpenCL call of the library goes.
#ifndef VORN_CL_OPENCL_H
#define VORN_CL_OPENCL_H

#include <CL/cl.h>

#include <atomic>
#include <mutex>
#include <string>

#include "cl/ArmExtensions.h"
#include "cl/CallKind.h"

namespace QV {

// Position of each call in the entry-point table.
enum class ECLCall : int {
#define VORN_CL_CALL(name, kind, ret, params, args) name,
#include "cl/calls.def"
  Count
};

// Kernel trace hooks called by clCreateKernel, clEnqueueNDRangeKernel and clFlush.
typedef void (*CreateKernelHook)(cl_kernel kernel, const char* kernel_name);
typedef void (*EnqueueNDRangeKernelHook)(cl_kernel kernel, cl_uint work_dim);
typedef cl_int (*FlushHook)(cl_command_queue queue, cl_int status);

// The process-wide table of the platform's entry points and the trace hooks.
class CLSymbols {
 public:
  // The one table; it lives until the process ends.
  static CLSymbols& get() { return ms_kTable; }

  // Whether the search has completed (its outcome and the entries are final).
  bool IsBound() const { return m_bBound.load(std::memory_order_acquire); }
  // Searches the platform library once per process; whether one was loaded.
  // A call made while the search runs on the same thread (from the platform
  // library's initialiser) gives false without waiting for it.
  bool load_default() {
    if (IsBound()) return m_bLibraryLoaded.load(std::memory_order_relaxed);
    return SearchOnce();
  }
  // Opens one library and binds every entry from it (called by load_default).
  bool load(const std::string& name);
  // Selects the trace hooks from the configuration's control bits.
  void lum_systrace();

  // One entry per call, null until bound.
#define VORN_CL_CALL(name, kind, ret, params, args) ret(CL_API_CALL* name) params = nullptr;
#include "cl/calls.def"

  std::atomic<CreateKernelHook> m_pfnCreateKernel;
  std::atomic<EnqueueNDRangeKernelHook> m_pfnEnqueueNDRangeKernel;
  std::atomic<FlushHook> m_pfnFlush;

  std::atomic<bool> m_bSearchAttempted{false};
  std::atomic<bool> m_bLibraryLoaded{false};

 private:
  constexpr CLSymbols();
  CLSymbols(const CLSymbols&) = delete;
  CLSymbols& operator=(const CLSymbols&) = delete;
  bool SearchOnce();
  void Search();

  static CLSymbols ms_kTable;

  std::once_flag m_kSearchOnce;
  // Set once the search has completed: its outcome and the entries are final.
  std::atomic<bool> m_bBound{false};
};

// Whether the platform library can build programs; selects the trace hooks.
bool opencl_is_available();

// Kernel printf callback handed to platforms with cl_arm_printf: writes the
// text to standard output.
void CL_CALLBACK callback(const char* buffer, size_t length, size_t final, void* user_data);

// The dispatch functions, one per call, with the OpenCL prototypes.
#define VORN_CL_CALL(name, kind, ret, params, args) ret name params;
#include "cl/calls.def"

// Calls a bound entry, or gives the missing-entry result of its kind.
template <ECallKind K, class R, class... P, class... A>
inline R CLForward(R(CL_API_CALL* entry)(P...), A... args) {
  if (!entry) return FailedCallResult<K, R>(CL_OUT_OF_RESOURCES, args...);
  return entry(args...);
}

// A call before the search has completed: the search, then the call.
template <ECallKind K, auto Entry, class R, class... A>
__attribute__((noinline, cold)) R CLSearchThenForward(A... args) {
  CLSymbols& table = CLSymbols::get();
  table.load_default();
  return CLForward<K>(table.*Entry, args...);
}

// Forwards through the table's entry `Entry` as it stands, recording left as
// it is; once the search is done that is a flag test and a tail call of the
// platform's function.
template <ECallKind K, auto Entry, class R, class... A>
inline R CLForwarded(A... args) {
  CLSymbols& table = CLSymbols::get();
  if (__builtin_expect(!table.IsBound(), 0)) return CLSearchThenForward<K, Entry, R>(args...);
  return CLForward<K>(table.*Entry, args...);
}

}  // namespace QV

#endif
