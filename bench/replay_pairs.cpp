// Replay of 1,000 small launches (the execution stage of a program recorded
// through libvorn.so) beside the same launches made straight to the system's
// loader, on one thread and on 8 threads that each replay their own handle.
#include <CL/cl.h>
#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "BenchPairs.h"
#include "vorn/vorn.h"

namespace {

const int kLaunches = 1000;
const int kThreads = 8;
const char* kSource = "__kernel void k(__global int* b) { b[get_global_id(0)] += 1; }";

struct CLoader {
#define VORN_BENCH_FN(name) decltype(&::name) name = nullptr;
#define VORN_BENCH_FNS                                                                           \
  VORN_BENCH_FN(clGetPlatformIDs) VORN_BENCH_FN(clGetDeviceIDs) VORN_BENCH_FN(clCreateContext) \
  VORN_BENCH_FN(clCreateCommandQueue) VORN_BENCH_FN(clCreateBuffer)                             \
  VORN_BENCH_FN(clCreateProgramWithSource) VORN_BENCH_FN(clBuildProgram)                        \
  VORN_BENCH_FN(clCreateKernel) VORN_BENCH_FN(clSetKernelArg)                                   \
  VORN_BENCH_FN(clEnqueueNDRangeKernel) VORN_BENCH_FN(clFinish)                                \
  VORN_BENCH_FN(clReleaseCommandQueue) VORN_BENCH_FN(clReleaseKernel)                           \
  VORN_BENCH_FN(clReleaseProgram) VORN_BENCH_FN(clReleaseMemObject) VORN_BENCH_FN(clReleaseContext)
  VORN_BENCH_FNS
#undef VORN_BENCH_FN
  bool Open(void* library) {
#define VORN_BENCH_FN(name) name = reinterpret_cast<decltype(name)>(dlsym(library, #name));
    VORN_BENCH_FNS
#undef VORN_BENCH_FN
    return clFinish != nullptr && clReleaseContext != nullptr;
  }
};

struct CObjects {
  cl_context context = nullptr;
  cl_mem buffer = nullptr;
  cl_program program = nullptr;
  cl_command_queue queue = nullptr;
  cl_kernel kernel = nullptr;
};

// What `Make` made, released as a replay handle's release does, so that no
// side leaves live objects behind for the cases after it.
void Release(const CLoader& cl, const CObjects& o) {
  if (o.queue) cl.clReleaseCommandQueue(o.queue);
  if (o.kernel) cl.clReleaseKernel(o.kernel);
  if (o.program) cl.clReleaseProgram(o.program);
  if (o.buffer) cl.clReleaseMemObject(o.buffer);
  if (o.context) cl.clReleaseContext(o.context);
}

// A queue and a kernel on one buffer, made through `cl`; the queue is null
// when a step failed.
CObjects Make(const CLoader& cl) {
  CObjects o;
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  cl_int err = CL_SUCCESS;
  if (cl.clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
      cl.clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
    return o;
  o.context = cl.clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
  if (!o.context) return o;
  o.buffer = cl.clCreateBuffer(o.context, CL_MEM_READ_WRITE, 4096, nullptr, &err);
  o.program = cl.clCreateProgramWithSource(o.context, 1, &kSource, nullptr, &err);
  if (!o.program || cl.clBuildProgram(o.program, 1, &device, "", nullptr, nullptr) != CL_SUCCESS) return o;
  o.kernel = cl.clCreateKernel(o.program, "k", &err);
  if (o.kernel && cl.clSetKernelArg(o.kernel, 0, sizeof o.buffer, &o.buffer) == CL_SUCCESS)
    o.queue = cl.clCreateCommandQueue(o.context, device, 0, &err);
  return o;
}

// Whether every launch and the wait were accepted.
bool Launches(const CLoader& cl, const CObjects& o) {
  const size_t global = 1;
  cl_int failed = CL_SUCCESS;
  for (int i = 0; i < kLaunches; ++i)
    failed |= cl.clEnqueueNDRangeKernel(o.queue, o.kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
  return (failed | cl.clFinish(o.queue)) == CL_SUCCESS;
}

CLoader g_kDirect, g_kVorn;
std::vector<char> g_kRecorded;  // the saved recording

// Records set-up (INIT) and the launches (EXECUTE) through libvorn.so.
bool Record() {
  QVProgram *root, *init, *exec;
  Vorn_TreeNodeCreate(QV_PROGRAM_ANY, &root);
  Vorn_TreeNodeCreate(QV_PROGRAM_INIT, &init);
  Vorn_TreeNodeCreate(QV_PROGRAM_EXECUTE, &exec);
  Vorn_TreeNodeAttachNode(root, reinterpret_cast<QVCommand*>(init));
  Vorn_TreeNodeAttachNode(root, reinterpret_cast<QVCommand*>(exec));
  Vorn_TreeNodePushStack(init);
  CObjects o = Make(g_kVorn);
  Vorn_TreeNodePopStack();
  if (!o.queue) return false;
  Vorn_TreeNodePushStack(exec);
  const bool launched = Launches(g_kVorn, o);
  Vorn_TreeNodePopStack();
  if (!launched) return false;
  Vorn_Handle_s* handle = nullptr;
  Vorn_CreateHandle(&handle);
  Vorn_InsertTreeNode(handle, root);
  int size = 0;
  Vorn_GetBufferSize(handle, &size);
  g_kRecorded.resize(static_cast<size_t>(size));
  const int status = Vorn_SaveToBuffer(handle, g_kRecorded.data(), size);
  Vorn_ReleaseHandle(handle);
  Release(g_kVorn, o);
  return status == 0;
}

void DirectReplay(benchmark::State& state) {
  static std::mutex mutex;
  CObjects o;
  {
    std::lock_guard<std::mutex> lock(mutex);
    o = Make(g_kDirect);
  }
  bool launched = o.queue != nullptr;
  if (launched)
    for (auto _ : state)
      if (!(launched = Launches(g_kDirect, o))) break;
  std::lock_guard<std::mutex> lock(mutex);
  Release(g_kDirect, o);
  if (!o.queue) state.SkipWithError("set-up failed");
  else if (!launched) state.SkipWithError("a launch failed");
}

// Each thread loads the recording into a handle of its own and sets it up.
void VornReplay(benchmark::State& state) {
  static std::mutex mutex;
  Vorn_Handle_s* handle = nullptr;
  QVProgram* root = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex);
    Vorn_CreateHandle(&handle);
    QVObject* node = nullptr;
    if (Vorn_LoadByBuffer(handle, g_kRecorded.data(), static_cast<int>(g_kRecorded.size())) != 0 ||
        Vorn_GetTreeNode(handle, 0, &node) != 0)
      return state.SkipWithError("the recording does not load");
    root = reinterpret_cast<QVProgram*>(node);
    if (Vorn_Run(handle, QV_PROGRAM_INIT, root) != 0) return state.SkipWithError("set-up failed");
  }
  for (auto _ : state)
    if (Vorn_Run(handle, QV_PROGRAM_EXECUTE, root) != 0) return state.SkipWithError("replay failed");
  std::lock_guard<std::mutex> lock(mutex);
  Vorn_ReleaseHandle(handle);
}

}  // namespace

int main(int argc, char** argv) {
  void* loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  // The build-version line of every run is hidden: its level is not shown.
  Vorn_SetDebugLevel(0);
  if (!loader || !g_kDirect.Open(loader) || !g_kVorn.Open(RTLD_DEFAULT) || !Record()) {
    std::fprintf(stderr, "no OpenCL platform, or the recording failed\n");
    return 1;
  }
  for (int threads : {1, kThreads}) {
    benchmark::RegisterBenchmark("Direct/Replay1000Launches", &DirectReplay)->Threads(threads)->UseRealTime();
    benchmark::RegisterBenchmark("Vorn/Replay1000Launches", &VornReplay)->Threads(threads)->UseRealTime();
  }
  return vorn_bench::RunPairs(argc, argv);
}
