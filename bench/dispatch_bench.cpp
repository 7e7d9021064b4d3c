// Cost of one forwarded call: a query (no recording guard) and a guarded
// retain/release pair, through the dispatch functions and straight to the
// platform library, on the real driver.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include "cl/OpenCL.h"

namespace {

cl_platform_id FirstPlatform() {
  cl_platform_id platform = nullptr;
  QV::clGetPlatformIDs(1, &platform, nullptr);
  return platform;
}

void BM_DispatchQuery(benchmark::State& state) {
  cl_platform_id platform = FirstPlatform();
  if (!platform) return state.SkipWithError("no OpenCL platform");
  char name[64];
  for (auto _ : state)
    benchmark::DoNotOptimize(QV::clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof name, name, nullptr));
}
BENCHMARK(BM_DispatchQuery);

void BM_DirectQuery(benchmark::State& state) {
  cl_platform_id platform = FirstPlatform();
  void* lib = dlopen("libOpenCL.so.1", RTLD_LAZY);
  auto fn = lib ? reinterpret_cast<decltype(&::clGetPlatformInfo)>(dlsym(lib, "clGetPlatformInfo")) : nullptr;
  if (!platform || !fn) return state.SkipWithError("no OpenCL platform");
  char name[64];
  for (auto _ : state) benchmark::DoNotOptimize(fn(platform, CL_PLATFORM_NAME, sizeof name, name, nullptr));
}
BENCHMARK(BM_DirectQuery);

cl_context MakeContext() {
  cl_platform_id platform = FirstPlatform();
  cl_device_id device = nullptr;
  if (!platform || QV::clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
    return nullptr;
  cl_int err = 0;
  return QV::clCreateContext(nullptr, 1, &device, nullptr, nullptr, &err);
}

void BM_DispatchRetainRelease(benchmark::State& state) {
  cl_context context = MakeContext();
  if (!context) return state.SkipWithError("no OpenCL context");
  for (auto _ : state) {
    QV::clRetainContext(context);
    QV::clReleaseContext(context);
  }
  QV::clReleaseContext(context);
}
BENCHMARK(BM_DispatchRetainRelease);

}  // namespace
