// What an OpenCL call gives back when it does not reach the platform.
#ifndef VORN_CL_CALLKIND_H
#define VORN_CL_CALLKIND_H

#include <CL/cl.h>

#include <cstddef>
#include <tuple>
#include <type_traits>

namespace QV {

// Result kinds of the rows of cl/calls.def.
enum class ECallKind { STATUS, OBJECT, POINTER, NONE };

// Whether a call of kind `K` may have the signature R(A...).
template <ECallKind K, class R, class... A>
constexpr bool CallKindFits() {
  if constexpr (K == ECallKind::STATUS) {
    return std::is_same<R, cl_int>::value;
  } else if constexpr (K == ECallKind::OBJECT) {
    if constexpr (sizeof...(A) == 0) {
      return false;
    } else {
      using Last = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
      return std::is_pointer<R>::value && std::is_same<Last, cl_int*>::value;
    }
  } else if constexpr (K == ECallKind::POINTER) {
    return std::is_pointer<R>::value;
  } else {
    return std::is_void<R>::value;
  }
}

// The result of a call of kind `K` that failed with `status` before reaching
// the platform: the status itself, or null with the status stored through a
// non-null errcode_ret (the last argument), or null, or nothing.
template <ECallKind K, class R, class... A>
R FailedCallResult(cl_int status, A... args) {
  static_assert(CallKindFits<K, R, A...>(), "result kind does not fit the signature");
  if constexpr (K == ECallKind::STATUS) {
    ((void)args, ...);
    return status;
  } else if constexpr (K == ECallKind::OBJECT) {
    cl_int* errcode_ret = std::get<sizeof...(A) - 1>(std::make_tuple(args...));
    if (errcode_ret) *errcode_ret = status;
    return nullptr;
  } else if constexpr (K == ECallKind::POINTER) {
    ((void)status, ..., (void)args);
    return nullptr;
  } else {
    ((void)status, ..., (void)args);
  }
}

}  // namespace QV

#endif
