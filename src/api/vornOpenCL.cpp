// The exported OpenCL entry points, one per row of the call table. Each
// forwards to its dispatch function and returns the platform's result; when a
// program is on top of the calling thread's stack, a recorded call that the
// platform accepted then goes to its recording function, and a failed or
// unrecorded call is only logged. With nothing pushed and no trace line
// shown, an entry point is a few tests and a tail call.
#include <CL/cl.h>

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "CBoundary.h"
#include "ContextTls.h"
#include "Log.h"
#include "UnrecordedCall.h"
#include "cl/OpenCL.h"
#include "vorn/vorn.h"
#include "vorn/vornAttachCL.h"

namespace {

using QV::ECallKind;
using QV::ECLCall;

template <class T>
constexpr bool kIsCallback =
    std::is_pointer<T>::value && std::is_function<std::remove_pointer_t<T>>::value;

// Out-parameters the recording functions do not take: error codes, binary
// statuses and written-back counts.
template <class T>
constexpr bool kIsWrittenBack = std::is_same<T, cl_int*>::value || std::is_same<T, cl_uint*>::value;

// Parameter I of call C is not passed on although its type is: the old
// properties of clSetCommandQueueProperty (cl_ulong*, as are size_t* pitches).
template <ECLCall C, size_t I>
constexpr bool kNotPassedOn = false;
template <>
constexpr bool kNotPassedOn<ECLCall::clSetCommandQueueProperty, 3> = true;

// The value *p after the call, or T{} for a null pointer.
template <class T>
T ValueAt(const T* p) {
  return p ? *p : T{};
}

// What parameter I passes on to the recording function: nothing (callbacks,
// their user data, written-back out-parameters), the value written through it
// (the event, the image pitches), or itself.
template <ECLCall C, size_t I, class... P>
auto PassedOn(const std::tuple<P...>& args) {
  using Params = std::tuple<P...>;
  using T = std::tuple_element_t<I, Params>;
  constexpr bool kUserData = I > 0 && kIsCallback<std::tuple_element_t<(I > 0 ? I - 1 : 0), Params>>;
  if constexpr (kIsCallback<T> || kUserData || kIsWrittenBack<T> || kNotPassedOn<C, I>)
    return std::tuple<>();
  else if constexpr (std::is_same<T, cl_event*>::value || std::is_same<T, size_t*>::value)
    return std::make_tuple(ValueAt(std::get<I>(args)));
  else
    return std::tuple<T>(std::get<I>(args));
}

// The returned object or pointer goes last; a status does not.
template <ECallKind K, class R>
auto PassedResult(R result) {
  if constexpr (K == ECallKind::OBJECT || K == ECallKind::POINTER)
    return std::tuple<R>(result);
  else
    return std::tuple<>();
}

__attribute__((noinline)) QVProgram* TracedTopProgram() {
  QVProgram* top = nullptr;
  return Vorn_TreeNodeGetTop(&top) == 0 ? top : nullptr;
}

// The program on top of the calling thread's stack, or null. Without its
// trace line Vorn_TreeNodeGetTop is the thread's stack read inline.
inline QVProgram* TopProgram() {
  if (QV::LogShown(QV_LEVEL_TRACE)) return TracedTopProgram();
  QV::CContextTls* context = QV::CContextTls::GetInstance();
  return context ? context->m_kProgramStack.GetTop() : nullptr;
}

// Whether a call needs nothing but its forwarding: no trace line is shown
// and no program is on top of the calling thread's stack (a thread whose
// context cannot be created has none).
__attribute__((always_inline)) inline bool NothingPushed() {
  if (QV::LogShown(QV_LEVEL_TRACE)) return false;
  QV::CContextTls* context = QV::CContextTls::GetInstance();
  return !context || !context->m_kProgramStack.GetTop();
}

// Whether a dispatch function of type F takes no callback: then no code of
// the application runs during the call, and none can push a program there.
template <class F>
struct CTakesNoCallback;
template <class R, class... P>
struct CTakesNoCallback<R(CL_API_CALL*)(P...)> : std::bool_constant<!(kIsCallback<P> || ...)> {};

template <ECLCall C, ECallKind K, class R, class... P, class... A, size_t... I>
void RecordCall(const char* name, QVProgram* program, int (*attach)(QVProgram*, A...),
                const std::tuple<P...>& args, const R& result, std::index_sequence<I...>) {
  auto passed = std::tuple_cat(std::make_tuple(program), PassedOn<C, I>(args)...,
                               PassedResult<K>(result));
  static_assert(std::is_same<decltype(passed), std::tuple<QVProgram*, A...>>::value,
                "the recording function's parameters differ from the call's");
  if (int status = std::apply(attach, passed))
    QV_LOG(QV_LEVEL_ERROR2, nullptr, "'%s' record failed (%d).", name, status);
}

// An argument as the dispatch parameter of type D takes it: the host pointer
// that a dispatch function takes as void* although it only reads it.
template <class D, class T>
D AsDispatched(T value) {
  if constexpr (std::is_same<D, void*>::value && std::is_same<T, const void*>::value)
    return const_cast<void*>(value);
  else
    return value;
}

// Calls the dispatch function; clSVMFree reaches it only with a pointer.
template <ECLCall C, class R, class... D, class... P>
R Dispatch(R (*dispatch)(D...), const std::tuple<P...>& args) {
  auto call = [dispatch](const P&... a) { return dispatch(AsDispatched<D>(a)...); };
  if constexpr (C == ECLCall::clSVMFree) {
    if (std::get<1>(args)) std::apply(call, args);
  } else {
    return std::apply(call, args);
  }
}

// Whether the platform accepted the call: only then do the counts and sizes
// the caller gave match the caller's memory.
template <ECallKind K, class R>
bool Accepted(const R& result) {
  if constexpr (K == ECallKind::STATUS)
    return result == CL_SUCCESS;
  else if constexpr (K == ECallKind::OBJECT || K == ECallKind::POINTER)
    return result != nullptr;
  else
    return true;
}

// How a row of the call table is recorded.
enum class ERow { RECORDED, STUB, UNRECORDED, QUERY };
constexpr ERow kRows[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) ERow::RECORDED,
#define VORN_CL_STUB(name, kind, ret, params, args) ERow::STUB,
#define VORN_CL_UNRECORDED(name, kind, ret, params, args) ERow::UNRECORDED,
#define VORN_CL_QUERY(name, kind, ret, params, args) ERow::QUERY,
#include "cl/calls.def"
#undef VORN_CL_STUB
#undef VORN_CL_UNRECORDED
#undef VORN_CL_QUERY
};
template <ECLCall C>
constexpr ERow kRow = kRows[static_cast<int>(C)];

// Whether a device is a root device (its retain and release do nothing).
bool IsRootDevice(cl_device_id device) {
  cl_device_id parent = nullptr;
  return QV::clGetDeviceInfo(device, CL_DEVICE_PARENT_DEVICE, sizeof(parent), &parent, nullptr) == CL_SUCCESS &&
         !parent;
}

// Whether a queue runs its commands in order.
bool IsInOrder(cl_command_queue queue) {
  cl_command_queue_properties properties = 0;
  return QV::clGetCommandQueueInfo(queue, CL_QUEUE_PROPERTIES, sizeof(properties), &properties, nullptr) ==
             CL_SUCCESS &&
         !(properties & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE);
}

// Whether a call that is not recorded leaves nothing a replay depends on:
// then the program needs no marker of it. A stub's call is judged before it
// is made, while a program is pushed: a released sub-device may be gone
// after it.
template <ECLCall C, class... P>
bool ReplayNeutral(const std::tuple<P...>& args) {
  if constexpr (C == ECLCall::clUnloadCompiler || C == ECLCall::clUnloadPlatformCompiler ||
                C == ECLCall::clSetEventCallback || C == ECLCall::clSetMemObjectDestructorCallback)
    return true;
  else if constexpr (C == ECLCall::clRetainDevice || C == ECLCall::clReleaseDevice)
    return TopProgram() && IsRootDevice(std::get<0>(args));
  // The order these add on an in-order queue is already there, unless an
  // event of it is asked for.
  else if constexpr (C == ECLCall::clEnqueueBarrier || C == ECLCall::clEnqueueWaitForEvents)
    return TopProgram() && IsInOrder(std::get<0>(args));
  else if constexpr (C == ECLCall::clEnqueueBarrierWithWaitList)
    return TopProgram() && !std::get<3>(args) && IsInOrder(std::get<0>(args));
  else
    return false;
}

// Appends to program the marker of a call it cannot replay.
void MarkUnrecorded(QVProgram* program, const char* name) {
  QV::CPointer<QV::CCommand> marker(new QV::CUnrecordedCall(name));
  program->AttachCommand(marker);
}

// Records an accepted call into the program on top of the stack, if any; a
// failed one is only logged. A stub's call that a replay would miss leaves
// its marker. No exception leaves the recording step.
template <ECLCall C, ECallKind K, class R, class... P, class... A>
void RecordIfPushed(const char* name, int (*attach)(QVProgram*, A...), const std::tuple<P...>& args,
                    const R& result, bool neutral) {
  QVProgram* program = TopProgram();
  if (!program) return;
  if (!Accepted<K>(result)) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "'%s' failed, not recorded.", name);
    return;
  }
  QV::GuardedVoid(name, [&] {
    RecordCall<C, K>(name, program, attach, args, result, std::index_sequence_for<P...>{});
    if constexpr (kRow<C> == ERow::STUB)
      if (!neutral) MarkUnrecorded(program, name);
  });
}

// The name of each call.
constexpr const char* kCallNames[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) #name,
#include "cl/calls.def"
};

// A call with nothing pushed. Where the dispatch function only switches
// recording off around the call (a generated row without callbacks), the
// call goes straight to the platform's function: with nothing pushed there
// is nothing to switch off. Otherwise it goes to the dispatch function.
template <ECLCall C, ECallKind K, auto Entry, auto DispatchFn, bool kDirect, class... A>
__attribute__((always_inline)) inline auto Forwarding(A... args) {
  using R = decltype(DispatchFn(args...));
  if constexpr (kDirect && CTakesNoCallback<decltype(DispatchFn)>::value)
    return QV::CLForwarded<K, Entry, R>(args...);
  else
    return Dispatch<C>(DispatchFn, std::tuple<A...>(args...));
}

// A recorded entry point once something is pushed or traced.
template <ECLCall C, ECallKind K, auto DispatchFn, auto AttachFn, class... P>
__attribute__((noinline)) auto Recorded(P... params) {
  const char* name = kCallNames[static_cast<int>(C)];
  QV_TRACE("Wrapper", "%s", name);
  const std::tuple<P...> args(params...);
  using R = decltype(Dispatch<C>(DispatchFn, args));
  const bool neutral = kRow<C> == ERow::STUB && ReplayNeutral<C>(args);
  if constexpr (std::is_void<R>::value) {
    Dispatch<C>(DispatchFn, args);
    RecordIfPushed<C, K>(name, AttachFn, args, nullptr, neutral);
  } else {
    R result = Dispatch<C>(DispatchFn, args);
    RecordIfPushed<C, K>(name, AttachFn, args, result, neutral);
    return result;
  }
}

// An entry point that is not recorded, once something is pushed or traced.
// A call that is not a query and that a replay would miss leaves its marker
// when the platform accepted it.
template <ECLCall C, auto DispatchFn, class... P>
__attribute__((noinline)) auto NotRecorded(P... args) {
  const char* name = kCallNames[static_cast<int>(C)];
  QV_TRACE("Wrapper", "%s", name);
  auto result = DispatchFn(args...);
  if (QVProgram* program = TopProgram()) {
    QV_LOG(QV_LEVEL_WARN, nullptr, "'%s' will not be implemented in Vorn.", name);
    if constexpr (kRow<C> == ERow::UNRECORDED)
      if (result == CL_SUCCESS && !ReplayNeutral<C>(std::make_tuple(args...)))
        QV::GuardedVoid(name, [&] { MarkUnrecorded(program, name); });
  }
  return result;
}

}  // namespace

// Rows whose entry point is written by hand: their Khronos prototype differs
// from the row (see the call table's header).
#define VORN_HAND_WRITTEN_clEnqueueWriteBufferRect ~, 1
#define VORN_SECOND(a, b, ...) b
#define VORN_EXPAND_SECOND(...) VORN_SECOND(__VA_ARGS__)
#define VORN_CAT(a, b) VORN_CAT_(a, b)
#define VORN_CAT_(a, b) a##b
#define VORN_KEEP_0(...) __VA_ARGS__
#define VORN_KEEP_1(...)
#define VORN_GENERATED(name) \
  VORN_CAT(VORN_KEEP_, VORN_EXPAND_SECOND(VORN_HAND_WRITTEN_##name, 0, ~))

// With nothing pushed an entry point is its forwarding alone, a tail call.
// `direct`: whether the dispatch function only forwards with recording
// switched off (so that the entry may go past it), not one written by hand.
#define VORN_CL_ENTRY(name, kind, ret, params, args, direct, slow)                                   \
  extern "C" VORN_API ret CL_API_CALL name params {                                                \
    if (__builtin_expect(NothingPushed(), 1))                                                      \
      return Forwarding<ECLCall::name, ECallKind::kind, &QV::CLSymbols::name, &QV::name, direct> args; \
    return slow args;                                                                              \
  }
#define VORN_CL_RECORDED(name, kind, ret, params, args, direct)                                  \
  VORN_GENERATED(name)(VORN_CL_ENTRY(name, kind, ret, params, args, direct,                      \
                                     (Recorded<ECLCall::name, ECallKind::kind, &QV::name,       \
                                               &Vorn_Attach##name>)))
// clSVMFree reaches its dispatch function only with a pointer.
#define VORN_CL_CALL(name, kind, ret, params, args) \
  VORN_CL_RECORDED(name, kind, ret, params, args, ECLCall::name != ECLCall::clSVMFree)
#define VORN_CL_OWN(name, kind, ret, params, args) VORN_CL_RECORDED(name, kind, ret, params, args, false)
#define VORN_CL_QUERY(name, kind, ret, params, args) \
  VORN_CL_ENTRY(name, kind, ret, params, args, true, (NotRecorded<ECLCall::name, &QV::name>))
#define VORN_CL_UNRECORDED(name, kind, ret, params, args) \
  VORN_CL_ENTRY(name, kind, ret, params, args, false, (NotRecorded<ECLCall::name, &QV::name>))
#include "cl/calls.def"
#undef VORN_CL_QUERY
#undef VORN_CL_UNRECORDED
#undef VORN_CL_OWN

extern "C" VORN_API cl_int CL_API_CALL clEnqueueWriteBufferRect(
    cl_command_queue command_queue, cl_mem buffer, cl_bool blocking_write, const size_t* buffer_origin,
    const size_t* host_origin, const size_t* region, size_t buffer_row_pitch, size_t buffer_slice_pitch,
    size_t host_row_pitch, size_t host_slice_pitch, const void* ptr, cl_uint num_events_in_wait_list,
    const cl_event* event_wait_list, cl_event* event) {
  if (__builtin_expect(NothingPushed(), 1))
    return QV::CLForwarded<ECallKind::STATUS, &QV::CLSymbols::clEnqueueWriteBufferRect, cl_int>(
        command_queue, buffer, blocking_write, buffer_origin, host_origin, region, buffer_row_pitch,
        buffer_slice_pitch, host_row_pitch, host_slice_pitch, const_cast<void*>(ptr), num_events_in_wait_list,
        event_wait_list, event);
  return Recorded<ECLCall::clEnqueueWriteBufferRect, ECallKind::STATUS, &QV::clEnqueueWriteBufferRect,
                  &Vorn_AttachclEnqueueWriteBufferRect>(
      command_queue, buffer, blocking_write, buffer_origin, host_origin, region,
      buffer_row_pitch, buffer_slice_pitch, host_row_pitch, host_slice_pitch, ptr, num_events_in_wait_list,
      event_wait_list, event);
}
