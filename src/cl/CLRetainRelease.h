// Records and replays the reference-count calls clRetain<Object> and
// clRelease<Object>. At replay a retain counts one more reference in the
// resource-map entry of the recorded handle and a release one less; the entry
// goes with the last one.
//
// All twelve classes are one template over a table row: the handle field,
// the call, the handle's name in "is null" and whether the run is a trace
// section. The memory-object pair (CLRetainReleaseMemObject.h) adds its own
// Record and, for the release, its own Run.
#ifndef VORN_CL_CLRETAINRELEASE_H
#define VORN_CL_CLRETAINRELEASE_H

#include <optional>

#include "TraceSections.h"
#include "cl/CLCommand.h"
#include "cl/OpenCL.h"

namespace QV {

// The one field of a retain or release command: the recorded handle, under
// the name it has in the JSON log.
#define VORN_CL_HANDLE_FIELD(Holder, Type, field)          \
  struct Holder {                                          \
    using Handle = Type;                                   \
    static constexpr const char* kField = #field;          \
    Type& Recorded() { return field; }                     \
    Type Recorded() const { return field; }                \
    Type field = nullptr;                                  \
  };
VORN_CL_HANDLE_FIELD(CCLQueueField, cl_command_queue, m_cmdQueue)
VORN_CL_HANDLE_FIELD(CCLContextField, cl_context, m_context)
VORN_CL_HANDLE_FIELD(CCLKernelField, cl_kernel, m_kernel)
VORN_CL_HANDLE_FIELD(CCLMemField, cl_mem, m_mem)
VORN_CL_HANDLE_FIELD(CCLProgramField, cl_program, m_program)
VORN_CL_HANDLE_FIELD(CCLEventField, cl_event, m_event)
#undef VORN_CL_HANDLE_FIELD

enum class ECLRefChange { Retain, Release };

// D names its call (kCall) and the handle in its messages (kHandleName).
template <class D, class F, cl_int (*Call)(typename F::Handle), ECLRefChange kChange,
          bool kTrace = false>
class CCLRetainReleaseT : public CCLCommandT<D>, public F {
 public:
  using Handle = typename F::Handle;

  CCLRetainReleaseT() = default;
  // A copy carries the base part only.
  CCLRetainReleaseT(const CCLRetainReleaseT& other) : CCLCommandT<D>(other), F() {}

  int Record(Handle handle) {
    QV_TRACE("Record", "Record");
    F::Recorded() = handle;
    return QV_STATUS_OK;
  }

  int Run(QVProgramType, CContextLocal* context) override {
    std::optional<CScopedTrace> trace;
    if (kTrace) trace.emplace(D::ms_kRTTI.GetName());
    QV_TRACE("Run", "Run");
    CCLRun run(D::ms_kRTTI.GetName(), context);
    Handle live = run.Handle(F::Recorded(), D::kHandleName);
    if (run.Failed()) return run.Status();
    if (!run.Check(Call(live), D::kCall)) return run.Status();
    Count(context, F::Recorded());
    return QV_STATUS_OK;
  }
  using CCLCommand::Run;

  template <class Self, class A>
  static void Fields(Self& self, A& a) {
    a.Handle(self.Recorded());
  }
  void LogFields(CJsonLog& log) const {
    log.Log(F::kField, "%p", static_cast<void*>(F::Recorded()));
  }

 protected:
  // The resource-map side of a successful call.
  static void Count(CContextLocal* context, Handle recorded) {
    if constexpr (kChange == ECLRefChange::Retain)
      QVResMap_IncrementReferences(context, recorded);
    else
      QVResMap_DecrementReferences(context, recorded);
  }
};

// class, field, call, handle name in "is null", change, trace section
#define VORN_CL_RETAIN_RELEASE_CLASSES(X)                                                  \
  X(CCLReleaseCommandQueue, CCLQueueField, clReleaseCommandQueue, "commandQueue", Release, \
    false)                                                                                 \
  X(CCLReleaseContext, CCLContextField, clReleaseContext, "context", Release, false)       \
  X(CCLReleaseKernel, CCLKernelField, clReleaseKernel, "kernel", Release, false)           \
  X(CCLReleaseProgram, CCLProgramField, clReleaseProgram, "program", Release, false)       \
  X(CCLReleaseEvent, CCLEventField, clReleaseEvent, "event", Release, true)                \
  X(CCLRetainContext, CCLContextField, clRetainContext, "context", Retain, false)          \
  X(CCLRetainKernel, CCLKernelField, clRetainKernel, "kernel", Retain, false)              \
  X(CCLRetainProgram, CCLProgramField, clRetainProgram, "program", Retain, false)          \
  X(CCLRetainCommandQueue, CCLQueueField, clRetainCommandQueue, "cmdQueue", Retain, false) \
  X(CCLRetainEvent, CCLEventField, clRetainEvent, "event", Retain, false)

// The names a class of the family states itself.
#define VORN_CL_RETAIN_RELEASE_NAMES(call, handleName) \
  static constexpr const char* kCall = #call;         \
  static constexpr const char* kHandleName = handleName;

#define VORN_CL_RETAIN_RELEASE_BASE(Class, Field, call, change, trace) \
  CCLRetainReleaseT<Class, Field, &QV::call, ECLRefChange::change, trace>

#define VORN_CL_RETAIN_RELEASE_DECLARE(Class, Field, call, handleName, change, trace) \
  class Class : public VORN_CL_RETAIN_RELEASE_BASE(Class, Field, call, change, trace) { \
   public:                                                                            \
    VORN_CL_RETAIN_RELEASE_NAMES(call, handleName)                                    \
    static const CRTTI ms_kRTTI;                                                      \
  };
VORN_CL_RETAIN_RELEASE_CLASSES(VORN_CL_RETAIN_RELEASE_DECLARE)
#undef VORN_CL_RETAIN_RELEASE_DECLARE

}  // namespace QV

#endif
