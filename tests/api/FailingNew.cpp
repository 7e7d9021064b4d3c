#include "FailingNew.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vorn_test {
namespace {

// Allocations left before the failing one; 0 while disarmed.
thread_local long t_lCountdown = 0;
thread_local bool t_bInjected = false;

// The load address of the object that holds an address; null if none.
const void* ObjectOf(const void* address) {
  Dl_info info;
  return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

// This program (the library code and the tests) and the C++ library.
struct CObjects {
  const void* m_pProgram;
  const void* m_pCxx;
};

const CObjects& Objects() {
  static const CObjects objects = [] {
    void* frame;
    backtrace(&frame, 1);  // loads the unwinder now, not while armed
    return CObjects{ObjectOf(reinterpret_cast<const void*>(&FailNthAllocation)),
                    ObjectOf(dlsym(RTLD_DEFAULT, "_ZSt9terminatev"))};  // std::terminate
  }();
  return objects;
}

// Whether an allocation that `caller` asked for is made by this program,
// directly or through the C++ library, rather than by a driver library (a
// driver written in C++ allocates through this operator new too).
bool OwnAllocation(const void* caller) {
  const CObjects& objects = Objects();
  const void* object = ObjectOf(caller);
  if (object != objects.m_pCxx || object == objects.m_pProgram) return object == objects.m_pProgram;
  // Asked for by the C++ library: the first frame above it decides.
  void* frames[64];
  const int count = backtrace(frames, 64);
  bool above = false;
  for (int i = 0; i < count; ++i) {
    object = ObjectOf(frames[i]);
    if (object == objects.m_pCxx)
      above = true;
    else if (above)
      return object == objects.m_pProgram;
  }
  return true;
}

// Whether this allocation is the one to fail: only the program's own
// allocations count.
bool FailsNow(const void* caller) {
  if (t_lCountdown == 0 || !OwnAllocation(caller) || --t_lCountdown != 0) return false;
  t_bInjected = true;
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow, const void* caller) {
  void* p = nullptr;
  if (!FailsNow(caller)) {
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t))
      p = std::malloc(size);
    else if (posix_memalign(&p, alignment, size) != 0)
      p = nullptr;
  }
  if (!p && !nothrow) throw std::bad_alloc();
  return p;
}

}  // namespace

void FailNthAllocation(long n) {
  Objects();
  t_bInjected = false;
  t_lCountdown = n;
}

bool Disarm() {
  t_lCountdown = 0;
  return t_bInjected;
}

}  // namespace vorn_test

using vorn_test::Allocate;

#define VORN_CALLER __builtin_return_address(0)
void* operator new(std::size_t size) { return Allocate(size, 0, false, VORN_CALLER); }
void* operator new[](std::size_t size) { return Allocate(size, 0, false, VORN_CALLER); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true, VORN_CALLER); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, 0, true, VORN_CALLER);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a), false, VORN_CALLER);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a), false, VORN_CALLER);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a), true, VORN_CALLER);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a), true, VORN_CALLER);
}
#undef VORN_CALLER

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
