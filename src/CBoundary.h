// The C boundary: the guard that lets no exception leave an exported
// function, and the report of an invalid argument.
#ifndef VORN_CBOUNDARY_H
#define VORN_CBOUNDARY_H

#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "Log.h"
#include "vorn/QVTypes.h"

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

// Guarded with one result for every failure.
template <class F, class R = detail::ResultOf<F>>
R Guarded(const char* function, typename detail::NonDeduced<R>::type failed, F&& body) noexcept {
  return Guarded(function, failed, failed, std::forward<F>(body));
}

// The body of an exported function that returns a status: a trace line
// under tag that names the function, then body() behind the guard. Out of
// memory and any other exception give QV_STATUS_INVALID_ARGUMENT.
template <class F>
int GuardedEntry(const char* tag, const char* function, F&& body) noexcept {
  return Guarded(function, QV_STATUS_INVALID_ARGUMENT, [tag, function, &body]() -> int {
    QV_TRACE(tag, "%s", function);
    return std::forward<F>(body)();
  });
}

// Logs "invalid parameter" at the caller's place and gives
// QV_STATUS_INVALID_ARGUMENT.
[[gnu::cold, gnu::noinline]] inline int InvalidParameter(const char* file = __builtin_FILE(),
                                                          unsigned long line = __builtin_LINE()) {
  QV_LOG_AT(QV_LEVEL_ERROR2, nullptr, file, line, "invalid parameter");
  return QV_STATUS_INVALID_ARGUMENT;
}
// The same for a check that no fixed text goes with: the line names the
// function and the argument ("<function>: invalid parameter <argument>").
[[gnu::cold, gnu::noinline]] inline int InvalidArgument(const char* function, const char* argument,
                                                         const char* file = __builtin_FILE(),
                                                         unsigned long line = __builtin_LINE()) {
  QV_LOG_AT(QV_LEVEL_ERROR2, nullptr, file, line, "%s: invalid parameter %s", function, argument);
  return QV_STATUS_INVALID_ARGUMENT;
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
