// Base of the OpenCL command classes and the helpers they share.
//
// A command class `CCLX` derives from `CCLCommandT<CCLX>` and states only
// what is its own:
//   - its fields and the declaration `static const CRTTI ms_kRTTI`, which
//     its row of the call table defines as {"CCLX", &CCLCommand::ms_kRTTI};
//   - a copy constructor that copies the base part only;
//   - `template <class Self, class A> static void Fields(Self&, A&)`, the
//     payload in stream order, visited by a reader (Load), a writer (Save)
//     and a sizer (GetDiskUsed), so the three cannot disagree;
//   - `void LogFields(CJsonLog&) const`, its JSON keys;
//   - Record (arrays through CLRecordList) and Run;
//   - with ObjectRef members only: Link (StreamLinkObject per reference, in
//     payload order) and RegisterUniqueObject (the base's, then each object).
//
// A Run follows one pattern (classes with a trace section first hold a
// `CScopedTrace trace(ms_kRTTI.GetName())`):
//   CCLRun run(ms_kRTTI.GetName(), context);
//   cl_command_queue queue = run.Handle(m_cmdQueue, "commandQueue");
//   void* ptr = run.Pointer(m_ptr, m_size);
//   auto wait = run.LiveList(m_kEventWaitList);
//   if (run.Failed()) return run.Status();
//   bool profile = CLProfiling();  // the profiled classes only
//   cl_event event;
//   cl_int err = clEnqueueX(queue, ..., wait.Count(), wait.Data(),
//                           CLEventPlace(m_event, event, profile));
//   if (!run.Check(err, "clEnqueueX")) return run.Status();
//   if (profile) run.Profile(new CCLProfileJob("clEnqueueX", event), m_event, event);
//   run.Publish(m_event, event);
//   return QV_STATUS_OK;
#ifndef VORN_CL_CLCOMMAND_H
#define VORN_CL_CLCOMMAND_H

#include <CL/cl.h>

#include <cstdarg>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Config.h"
#include "ContextLocal.h"
#include "JsonLog.h"
#include "Log.h"
#include "Object.h"
#include "ObjectT.h"
#include "Payload.h"
#include "Stream.h"

namespace QV {

class CJob;
class CStaticData;

static_assert(sizeof(void*) == 8, "recorded handles are saved as 8-byte values");

class CCLCommand : public CCommand {
 public:
  CCLCommand() = default;
  CCLCommand(const CCLCommand& other) : CCommand(other) {}

  const CRTTI* GetRTTI() const override { return &ms_kRTTI; }
  CObject* CopyConstructTo() const override { return nullptr; }
  using CCommand::Run;

  static const CRTTI ms_kRTTI;
  // Enters "CCLCommand" with a factory that creates nothing; not called at start-up.
  static void RegisterFactory();
};

// The operations every command class implements the same way, from its
// Fields, LogFields and ms_kRTTI (CObjectT), and its memory by its size.
template <class D>
class CCLCommandT : public CObjectT<D, CCLCommand> {
 public:
  CCLCommandT() = default;
  CCLCommandT(const CCLCommandT& other) : CObjectT<D, CCLCommand>(other) {}

  // The base's value plus the class's own fields (containers by their own size).
  int GetMemoryUsed() const override {
    return CCLCommand::GetMemoryUsed() + static_cast<int>(sizeof(D) - sizeof(CCLCommandT));
  }
};

// Whether the Record of command class C takes the parameters A... as they
// are: the recording and attach functions hand their own parameters on to
// it, so each must be Record's type, or a pointer that converts to Record's
// pointer type (void* to const void*).
template <class A, class P>
constexpr bool kPassesAs =
    std::is_same<A, P>::value ||
    (std::is_pointer<A>::value && std::is_pointer<P>::value && std::is_convertible<A, P>::value);
template <class... P>
struct CRecordParams {
  template <class... A>
  static constexpr bool Take() {
    if constexpr (sizeof...(P) != sizeof...(A))
      return false;
    else
      return (kPassesAs<A, P> && ...);
  }
};
template <class K, class... P>
CRecordParams<P...> RecordParamsOf(int (K::*)(P...));
template <class C, class... A>
constexpr bool kRecordTakes = decltype(RecordParamsOf(&C::Record))::template Take<A...>();

// Reads the whole content of a live buffer into a data command with a
// blocking read; QV_STATUS_OK, or QV_STATUS_INVALID_ARGUMENT when the size
// query or the read fails.
int SaveMemObjectsData(cl_command_queue queue, cl_mem memory, CStaticData* data);

// Copies `count` elements of a call's array into a vector (std::vector or
// CInlineVector); a NULL array leaves `out` empty. A count that no vector
// can hold throws std::length_error before anything is read.
template <class V, class T>
void CLRecordList(V& out, const T* list, size_t count) {
  if (!list) {
    out.clear();
    return;
  }
  if (count > out.max_size()) throw std::length_error("recorded list");
  out.assign(list, list + count);
}

// Recorded handles as JSON strings ("%p" each).
std::vector<std::string> CLFormatHandles(const std::vector<void*>& handles);
template <class V>
std::vector<std::string> CLFormatHandles(const V& handles) {
  return CLFormatHandles(std::vector<void*>(handles.begin(), handles.end()));
}

// Whether profiling is on at this moment.
inline bool CLProfiling() { return CConfig::GetInstance().m_bProfileCL.load(); }

// Place for the event a call produces: given when the command recorded an
// event or profiling needs one, else null.
inline cl_event* CLEventPlace(cl_event recorded, cl_event& live, bool profile = false) {
  live = nullptr;
  return (recorded || profile) ? &live : nullptr;
}

// Resource-map kind (EResKind) of the live objects of a recorded handle type;
// RES_KIND_ANY for host and SVM pointers.
template <class T>
struct CLKindOf : std::integral_constant<int, RES_KIND_ANY> {};
template <>
struct CLKindOf<cl_context> : std::integral_constant<int, RES_KIND_CONTEXT> {};
template <>
struct CLKindOf<cl_command_queue> : std::integral_constant<int, RES_KIND_QUEUE> {};
template <>
struct CLKindOf<cl_mem> : std::integral_constant<int, RES_KIND_MEM> {};
template <>
struct CLKindOf<cl_program> : std::integral_constant<int, RES_KIND_PROGRAM> {};
template <>
struct CLKindOf<cl_kernel> : std::integral_constant<int, RES_KIND_KERNEL> {};
template <>
struct CLKindOf<cl_event> : std::integral_constant<int, RES_KIND_EVENT> {};
template <>
struct CLKindOf<cl_sampler> : std::integral_constant<int, RES_KIND_SAMPLER> {};
template <>
struct CLKindOf<cl_device_id> : std::integral_constant<int, RES_KIND_DEVICE> {};

// The live object of a recorded handle in an entry of the handle's kind;
// null for 0, without such an entry or with a null live object. With `type`,
// also the entry's type (0 without an entry).
template <class T>
T CLResMapGet(CContextLocal* context, T recorded, int* type = nullptr) {
  return QVResMap_Get(context, recorded, type, CLKindOf<T>::value);
}
// Whether a recorded handle has an entry of its kind, with its live object and type.
template <class T>
bool CLResMapFind(CContextLocal* context, T recorded, T* live, int* type = nullptr) {
  return QVResMap_Find(context, recorded, live, type, CLKindOf<T>::value);
}

// Gives back one reference to a live object of a kind (EResKind) through the
// dispatch functions; the releaser of the replay contexts.
void CLReleaseLive(int kind, void* live);

// Live handles of a recorded list: same order; an empty list gives count 0
// and a NULL pointer.
template <class T>
class CCLLiveList {
 public:
  void Add(T live) { m_kLive.push_back(live); }
  cl_uint Count() const { return static_cast<cl_uint>(m_kLive.size()); }
  const T* Data() const { return m_kLive.empty() ? nullptr : m_kLive.data(); }

 private:
  std::vector<T> m_kLive;
};

// The shared steps of one replay: resolves recorded handles and pointers,
// checks the call, publishes results. The first failure is logged once as
// "<Class>: ..." (level 2) and sets the status; later steps then do nothing,
// so a Run can resolve everything and test Failed() once before its call.
// The line is prefixed with the place of the step that failed, in the
// command's own source (the default arguments `file` and `line`); Fail,
// called there directly, names the place where the CCLRun was made.
class CCLRun {
 public:
  CCLRun(const char* className, CContextLocal* context, const char* file = __builtin_FILE(),
         unsigned long line = __builtin_LINE())
      : m_szClass(className), m_pkContext(context), m_szFile(file), m_ulLine(line) {}

  bool Failed() const { return m_iStatus != QV_STATUS_OK; }
  int Status() const { return m_iStatus; }
  CContextLocal* Context() const { return m_pkContext; }

  // The live object of a recorded handle, and with `type` its entry's type
  // (0 without an entry). A recorded 0, no entry or a null live object fails
  // with "<Class>: <name> is null", QV_STATUS_NO_LIVE_OBJECT.
  // An entry of another kind counts as none.
  template <class T>
  T Handle(T recorded, const char* name, int* type = nullptr, const char* file = __builtin_FILE(),
           unsigned long line = __builtin_LINE()) {
    if (type) *type = 0;
    if (Failed()) return nullptr;
    T live = CLResMapGet(m_pkContext, recorded, type);
    if (!live) FailAt(file, line, QV_STATUS_NO_LIVE_OBJECT, "%s is null", name);
    return live;
  }

  // The new address of the `len` bytes at a recorded host pointer. Fails with
  // "<Class>: <name>(%p, nullptr) is null", QV_STATUS_UNTRANSLATED_PTR, when
  // no bound range holds them.
  template <class T>
  T* Pointer(T* recorded, size_t len = 1, const char* name = "ptr", const char* file = __builtin_FILE(),
             unsigned long line = __builtin_LINE()) {
    if (Failed()) return nullptr;
    T* live = QVBufMap_Get(m_pkContext, recorded, len);
    if (!live)
      FailAt(file, line, QV_STATUS_UNTRANSLATED_PTR, "%s(%p, nullptr) is null", name,
             static_cast<const void*>(recorded));
    return live;
  }

  // The live events of a recorded wait list, in order. An event published
  // with no live one (its call was skipped for external memory) is left out:
  // there is nothing to wait for. An event without an entry fails with
  // "<Class>: event is null", QV_STATUS_NO_LIVE_OBJECT: the work it stands
  // for did not run.
  CCLLiveList<cl_event> LiveList(const cl_event* recorded, size_t count, const char* file = __builtin_FILE(),
                                 unsigned long line = __builtin_LINE());
  template <class V>
  CCLLiveList<cl_event> LiveList(const V& recorded, const char* file = __builtin_FILE(),
                                 unsigned long line = __builtin_LINE()) {
    return LiveList(recorded.data(), recorded.size(), file, line);
  }

  // The live devices of the first `count` entries of a recorded list (entries
  // past its end count as null), in order. Drivers may crash on a NULL entry:
  // the first device without a live one fails with "<Class>: <name> is null"
  // (with `indexed`, "<Class>: <name>[<i>] is null"), QV_STATUS_NO_LIVE_OBJECT,
  // and gives an empty list.
  std::vector<cl_device_id> Devices(const std::vector<cl_device_id>& recorded, size_t count,
                                    const char* name, bool indexed = false, const char* file = __builtin_FILE(),
                                    unsigned long line = __builtin_LINE());

  // False after logging "<Class>: <call> is fail(%d)", QV_STATUS_CL_CALL_FAILED,
  // for a non-zero code. `words` replaces "is fail" for the classes that say
  // "is failed".
  bool Check(cl_int err, const char* call, const char* words = "is fail", const char* file = __builtin_FILE(),
             unsigned long line = __builtin_LINE());

  // Publishes a created object (or event) under its recorded value; nothing
  // for a recorded 0 or after a failure.
  // The entry gets the kind of T; an object it replaces that this replay
  // created is released first. Created objects (every kind but devices) are
  // owned by the replay context, which releases what is left of them when it goes.
  template <class T>
  void Publish(T recorded, T live, int type = 0) {
    static_assert(CLKindOf<T>::value != RES_KIND_ANY, "a published handle has a kind");
    if (!Failed())
      PublishLive(detail::HandleValue(recorded), detail::HandlePointer(live), type, CLKindOf<T>::value);
  }

  // Whether a recorded memory object is external memory (resource-map type
  // 1); logs "<Class>: <call> can't be used with external memory" (level 4).
  bool External(cl_mem recorded, const char* call) const;

  // For a recorded host pointer of 0 where that is allowed: logs "<Class>: key
  // m_ptr is null but no error." (level 8) and gives QV_STATUS_OK.
  int NullPointerNoError() const;

  // After a successful profiled call: queues the job, which retained what it
  // uses, and releases the live event when the command recorded none.
  void Profile(CJob* job, cl_event recorded, cl_event live) const;

  // Fails with a message of the class's own ("<Class>: " + text), at the
  // place the CCLRun was made; FailAt names the place.
  void Fail(int status, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;
  void FailAt(const char* file, unsigned long line, int status, const char* fmt, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 5, 6)))
#endif
      ;

 private:
  void PublishLive(long recorded, void* live, int type, int kind);
  void FailV(const char* file, unsigned long line, int status, const char* fmt, va_list args);

  const char* m_szClass;
  CContextLocal* m_pkContext;
  const char* m_szFile;
  unsigned long m_ulLine;
  int m_iStatus = QV_STATUS_OK;
};

}  // namespace QV

#endif
