#include "FailingNew.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vorn_test {
namespace {

// Allocations left before the failing one; 0 while disarmed.
thread_local long t_lCountdown = 0;
thread_local bool t_bInjected = false;

// Whether this allocation is the one to fail.
bool FailsNow() {
  if (t_lCountdown == 0 || --t_lCountdown != 0) return false;
  t_bInjected = true;
  return true;
}

void* Allocate(std::size_t size, std::size_t alignment, bool nothrow) {
  void* p = nullptr;
  if (!FailsNow()) {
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
  t_bInjected = false;
  t_lCountdown = n;
}

bool Disarm() {
  t_lCountdown = 0;
  return t_bInjected;
}

}  // namespace vorn_test

using vorn_test::Allocate;

void* operator new(std::size_t size) { return Allocate(size, 0, false); }
void* operator new[](std::size_t size) { return Allocate(size, 0, false); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new(std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a), false);
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return Allocate(size, static_cast<std::size_t>(a), false);
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a), true);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a), true);
}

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
