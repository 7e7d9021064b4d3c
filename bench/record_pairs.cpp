// Recording through the exported entry points of libvorn.so with a program
// pushed, beside the same calls made straight to the system's loader:
// clSetKernelArg of a value and of a buffer, and a launch, on one thread and
// on 8 threads that each record into their own program with their own
// kernel and buffer. "allocs" counts heap allocations per call.
#include <CL/cl.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "BenchPairs.h"
#include "vorn/vorn.h"

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);
extern "C" void* __libc_memalign(size_t alignment, size_t size);

namespace {
thread_local size_t t_uiAllocations = 0;
}

// Counts the allocations of this thread, the library's included: every
// operator new reaches malloc; the other ways to get heap memory count too.
extern "C" void* malloc(size_t size) {
  ++t_uiAllocations;
  return __libc_malloc(size);
}
extern "C" void* calloc(size_t count, size_t size) {
  ++t_uiAllocations;
  return __libc_calloc(count, size);
}
extern "C" void* realloc(void* p, size_t size) {
  ++t_uiAllocations;
  return __libc_realloc(p, size);
}
extern "C" void* memalign(size_t alignment, size_t size) {
  ++t_uiAllocations;
  return __libc_memalign(alignment, size);
}
extern "C" void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
extern "C" int posix_memalign(void** p, size_t alignment, size_t size) {
  *p = memalign(alignment, size);
  return *p ? 0 : ENOMEM;
}

namespace {

const int kThreads = 8;
// Recorded commands are dropped with their program after this many calls.
const int64_t kCallsPerProgram = 4096;

struct CCalls {
  decltype(&::clSetKernelArg) setKernelArg = nullptr;
  decltype(&::clEnqueueNDRangeKernel) enqueueNDRangeKernel = nullptr;
  decltype(&::clFinish) finish = nullptr;
  bool record = false;
};

CCalls g_kDirect, g_kVorn;

// One context and queue; a kernel and a buffer per thread.
struct CObjects {
  cl_context context = nullptr;
  cl_command_queue queue = nullptr;
  cl_mem buffers[kThreads] = {};
  cl_kernel kernels[kThreads] = {};
};
CObjects g_kObjects;

bool MakeObjects() {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
      clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
    return false;
  cl_int err = CL_SUCCESS;
  CObjects& o = g_kObjects;
  o.context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
  o.queue = clCreateCommandQueue(o.context, device, 0, &err);
  // Created while recording, so that the library knows them as memory objects.
  QVProgram* setUp = nullptr;
  Vorn_TreeNodeCreate(QV_PROGRAM_INIT, &setUp);
  Vorn_TreeNodePushStack(setUp);
  for (cl_mem& buffer : o.buffers) buffer = clCreateBuffer(o.context, CL_MEM_READ_WRITE, 4096, nullptr, &err);
  Vorn_TreeNodePopStack();
  Vorn_TreeNodeRelease(setUp);
  const char* source = "__kernel void k(int a, __global int* b) { if (get_global_id(0) == 0) b[0] = a; }";
  cl_program program = clCreateProgramWithSource(o.context, 1, &source, nullptr, &err);
  if (!program || clBuildProgram(program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) return false;
  // Both arguments set, so that a launch is accepted whichever case runs first.
  const cl_int value = 7;
  for (int t = 0; t < kThreads; ++t) {
    o.kernels[t] = clCreateKernel(program, "k", &err);
    if (!o.buffers[t] || !o.kernels[t] || clSetKernelArg(o.kernels[t], 0, sizeof value, &value) != CL_SUCCESS ||
        clSetKernelArg(o.kernels[t], 1, sizeof(cl_mem), &o.buffers[t]) != CL_SUCCESS)
      return false;
  }
  return true;
}

// The thread's program, pushed while recording and renewed now and then.
class CRecording {
 public:
  explicit CRecording(bool on) : m_bOn(on) { Begin(); }
  ~CRecording() { End(); }
  void Tick(benchmark::State& state) {
    if (!m_bOn || ++m_iCalls < kCallsPerProgram) return;
    state.PauseTiming();
    End();
    Begin();
    state.ResumeTiming();
  }

 private:
  void Begin() {
    m_iCalls = 0;
    if (!m_bOn) return;
    Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &m_pkProgram);
    Vorn_TreeNodePushStack(m_pkProgram);
  }
  void End() {
    if (!m_bOn) return;
    Vorn_TreeNodePopStack();
    Vorn_TreeNodeRelease(m_pkProgram);
  }
  bool m_bOn;
  int64_t m_iCalls = 0;
  QVProgram* m_pkProgram = nullptr;
};

// The calling thread's kernel and buffer.
struct COwn {
  cl_kernel kernel;
  const cl_mem* buffer;
};

template <class F>
void Measure(benchmark::State& state, const CCalls* calls, F call) {
  const int t = state.thread_index() % kThreads;
  const COwn own{g_kObjects.kernels[t], &g_kObjects.buffers[t]};
  CRecording recording(calls->record);
  const size_t before = t_uiAllocations;
  size_t untimed = 0;
  for (auto _ : state) {
    if (call(*calls, own) != CL_SUCCESS) return state.SkipWithError("the call failed");
    const size_t at = t_uiAllocations;
    recording.Tick(state);
    untimed += t_uiAllocations - at;
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(t_uiAllocations - before - untimed), benchmark::Counter::kAvgIterations);
}

void SetValueArg(benchmark::State& state, const CCalls* calls) {
  Measure(state, calls, [](const CCalls& c, const COwn& own) {
    cl_int value = 7;
    return c.setKernelArg(own.kernel, 0, sizeof value, &value);
  });
}

void SetBufferArg(benchmark::State& state, const CCalls* calls) {
  Measure(state, calls, [](const CCalls& c, const COwn& own) {
    return c.setKernelArg(own.kernel, 1, sizeof(cl_mem), own.buffer);
  });
}

void Launch(benchmark::State& state, const CCalls* calls) {
  // Each thread its own queue, so that launches do not wait on one another's.
  static std::mutex mutex;
  static cl_command_queue queues[kThreads] = {};
  const int t = state.thread_index() % kThreads;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!queues[t]) {
      cl_device_id device = nullptr;
      clGetContextInfo(g_kObjects.context, CL_CONTEXT_DEVICES, sizeof device, &device, nullptr);
      queues[t] = clCreateCommandQueue(g_kObjects.context, device, 0, nullptr);
    }
  }
  cl_command_queue queue = queues[t];
  int64_t n = 0;
  Measure(state, calls, [queue, &n](const CCalls& c, const COwn& own) {
    const size_t global = 1;
    cl_int status = c.enqueueNDRangeKernel(queue, own.kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
    if (++n % 256 == 0) c.finish(queue);
    return status;
  });
  calls->finish(queue);
}

bool Open(CCalls& calls, void* library, bool record) {
  calls.setKernelArg = reinterpret_cast<decltype(calls.setKernelArg)>(dlsym(library, "clSetKernelArg"));
  calls.enqueueNDRangeKernel =
      reinterpret_cast<decltype(calls.enqueueNDRangeKernel)>(dlsym(library, "clEnqueueNDRangeKernel"));
  calls.finish = reinterpret_cast<decltype(calls.finish)>(dlsym(library, "clFinish"));
  calls.record = record;
  return calls.setKernelArg && calls.enqueueNDRangeKernel && calls.finish;
}

}  // namespace

int main(int argc, char** argv) {
  void* loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!loader || !Open(g_kDirect, loader, false) || !Open(g_kVorn, RTLD_DEFAULT, true) || !MakeObjects()) {
    std::fprintf(stderr, "no OpenCL platform\n");
    return 1;
  }
  using Fn = void (*)(benchmark::State&, const CCalls*);
  for (auto [name, fn] : {std::pair<const char*, Fn>{"SetValueArg", &SetValueArg},
                          std::pair<const char*, Fn>{"SetBufferArg", &SetBufferArg},
                          std::pair<const char*, Fn>{"Launch", &Launch}}) {
    for (int threads : {1, kThreads}) {
      benchmark::RegisterBenchmark((std::string("Direct/") + name).c_str(), fn, &g_kDirect)
          ->Threads(threads)->UseRealTime();
      benchmark::RegisterBenchmark((std::string("Vorn/") + name).c_str(), fn, &g_kVorn)
          ->Threads(threads)->UseRealTime();
    }
  }
  return vorn_bench::RunPairs(argc, argv);
}
