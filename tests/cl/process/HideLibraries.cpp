// Stands in front of dlopen for this executable's own code (the symbol is not
// exported, so other libraries keep the real one): while hiding is on, the
// bare names of the platform library search are looked for in a directory
// that does not exist, as on a machine without OpenCL.
#include <atomic>
#include <cstring>
#include <string>

#include "ProcessTests.h"

extern "C" void* dlsym(void* handle, const char* symbol) noexcept;

namespace {
std::atomic<bool> gs_bHide{false};
void* const kNextObject = reinterpret_cast<void*>(-1L);  // RTLD_NEXT
}  // namespace

namespace vorn_test {
void HidePlatformLibraries(bool on) { gs_bHide = on; }
}  // namespace vorn_test

extern "C" __attribute__((visibility("hidden"))) void* dlopen(const char* file, int mode) noexcept {
  typedef void* (*DlopenFn)(const char*, int);
  static DlopenFn real = reinterpret_cast<DlopenFn>(dlsym(kNextObject, "dlopen"));
  static const char* const kHidden[] = {"libPVROCL.so", "libGLES_mali.so", "libmali.so",
                                        "libOpenCL.so"};
  if (file && gs_bHide) {
    for (const char* name : kHidden)
      if (std::strcmp(file, name) == 0) return real(("/nonexistent-vorn-test/" + std::string(file)).c_str(), mode);
  }
  return real(file, mode);
}
