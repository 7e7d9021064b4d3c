// Forwarding through the exported entry points of the built libvorn.so with
// nothing pushed, beside the same calls made straight to the system's
// OpenCL loader: two queries and a recorded call (clSetKernelArg).
#include <CL/cl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "BenchPairs.h"

namespace {

struct CCalls {
  decltype(&::clGetPlatformInfo) getPlatformInfo = nullptr;
  decltype(&::clGetDeviceInfo) getDeviceInfo = nullptr;
  decltype(&::clSetKernelArg) setKernelArg = nullptr;

  bool Open(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      std::fprintf(stderr, "%s\n", dlerror());
      return false;
    }
    getPlatformInfo = reinterpret_cast<decltype(getPlatformInfo)>(dlsym(library, "clGetPlatformInfo"));
    getDeviceInfo = reinterpret_cast<decltype(getDeviceInfo)>(dlsym(library, "clGetDeviceInfo"));
    setKernelArg = reinterpret_cast<decltype(setKernelArg)>(dlsym(library, "clSetKernelArg"));
    return getPlatformInfo && getDeviceInfo && setKernelArg;
  }
};

// Objects made once through the loader; both sides use the same ones.
struct CObjects {
  cl_platform_id platform = nullptr;
  cl_device_id device = nullptr;
  cl_kernel kernel = nullptr;
};

CCalls g_kDirect, g_kVorn;
CObjects g_kObjects;

bool MakeObjects(void* loader) {
#define VORN_BENCH_FN(name) auto name = reinterpret_cast<decltype(&::name)>(dlsym(loader, #name))
  VORN_BENCH_FN(clGetPlatformIDs);
  VORN_BENCH_FN(clGetDeviceIDs);
  VORN_BENCH_FN(clCreateContext);
  VORN_BENCH_FN(clCreateProgramWithSource);
  VORN_BENCH_FN(clBuildProgram);
  VORN_BENCH_FN(clCreateKernel);
#undef VORN_BENCH_FN
  CObjects& o = g_kObjects;
  if (clGetPlatformIDs(1, &o.platform, nullptr) != CL_SUCCESS ||
      clGetDeviceIDs(o.platform, CL_DEVICE_TYPE_ALL, 1, &o.device, nullptr) != CL_SUCCESS)
    return false;
  cl_int err = CL_SUCCESS;
  cl_context context = clCreateContext(nullptr, 1, &o.device, nullptr, nullptr, &err);
  const char* source = "__kernel void k(int a, __global int* b) { b[0] = a; }";
  cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
  if (!program || clBuildProgram(program, 1, &o.device, "", nullptr, nullptr) != CL_SUCCESS) return false;
  o.kernel = clCreateKernel(program, "k", &err);
  return o.kernel != nullptr;
}

void GetPlatformInfo(benchmark::State& state, const CCalls* calls) {
  char name[64];
  for (auto _ : state)
    benchmark::DoNotOptimize(
        calls->getPlatformInfo(g_kObjects.platform, CL_PLATFORM_NAME, sizeof name, name, nullptr));
}

void GetDeviceInfo(benchmark::State& state, const CCalls* calls) {
  cl_uint units = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(calls->getDeviceInfo(g_kObjects.device, CL_DEVICE_MAX_COMPUTE_UNITS,
                                                  sizeof units, &units, nullptr));
}

void SetKernelArg(benchmark::State& state, const CCalls* calls) {
  cl_int value = 7;
  for (auto _ : state) benchmark::DoNotOptimize(calls->setKernelArg(g_kObjects.kernel, 0, sizeof value, &value));
}

}  // namespace

int main(int argc, char** argv) {
  const char* vorn = std::getenv("VORN_BENCH_LIBRARY");
  if (!vorn) vorn = VORN_LIBRARY_PATH;
  void* loader = dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!loader || !g_kDirect.Open("libOpenCL.so.1") || !g_kVorn.Open(vorn) || !MakeObjects(loader)) {
    std::fprintf(stderr, "no OpenCL platform or no %s\n", vorn);
    return 1;
  }
  for (auto [name, fn] : {std::pair{"GetPlatformInfo", &GetPlatformInfo}, std::pair{"GetDeviceInfo", &GetDeviceInfo},
                          std::pair{"SetKernelArg", &SetKernelArg}}) {
    benchmark::RegisterBenchmark((std::string("Direct/") + name).c_str(), fn, &g_kDirect);
    benchmark::RegisterBenchmark((std::string("Vorn/") + name).c_str(), fn, &g_kVorn);
  }
  return vorn_bench::RunPairs(argc, argv);
}
