// The guard at the C boundary: no exception leaves an exported function.
#ifndef VORN_CBOUNDARY_H
#define VORN_CBOUNDARY_H

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "Log.h"

namespace QV {

namespace detail {
// The log line itself may run out of memory; then it is dropped.
[[gnu::cold, gnu::noinline]] inline void LogOutOfMemory(const char* function) noexcept {
  try {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "'%s': out of memory", function);
  } catch (...) {
  }
}
[[gnu::cold, gnu::noinline]] inline void LogException(const char* function, const char* what) noexcept {
  try {
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "'%s': unexpected exception: %s", function, what);
  } catch (...) {
  }
}

// T in a parameter that takes no part in template argument deduction.
template <class T>
struct NonDeduced {
  using type = T;
};
template <class F>
using ResultOf = decltype(std::declval<F&&>()());
}  // namespace detail

// Runs body() and returns its result. std::bad_alloc and std::length_error
// give outOfMemory, any other exception gives invalid; either is logged.
// The result has the body's type: a status name converts to an int result.
template <class F, class R = detail::ResultOf<F>>
R Guarded(const char* function, typename detail::NonDeduced<R>::type outOfMemory,
          typename detail::NonDeduced<R>::type invalid, F&& body) noexcept {
  try {
    return std::forward<F>(body)();
  } catch (const std::bad_alloc&) {
    detail::LogOutOfMemory(function);
  } catch (const std::length_error&) {
    detail::LogOutOfMemory(function);
  } catch (const std::exception& e) {
    detail::LogException(function, e.what());
    return invalid;
  } catch (...) {
    detail::LogException(function, "unknown");
    return invalid;
  }
  return outOfMemory;
}

// Guarded for functions with no result.
template <class F>
void GuardedVoid(const char* function, F&& body) noexcept {
  Guarded(function, 0, 0, [&body] {
    std::forward<F>(body)();
    return 0;
  });
}

}  // namespace QV

#endif
