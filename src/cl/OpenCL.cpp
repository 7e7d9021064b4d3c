/*
 * Finds the platform's OpenCL library at run time and fills the entry table that the dispatch
 * functions call through. The first caller runs the search under a once flag, trying a fixed list
 * of names and binding the calls by symbol name; the bound flag then lets later calls skip it.
 * Compile-time checks hold the call table to the OpenCL headers and to the expected row counts.
 * The trace hooks sit in the same table but are chosen separately, from configuration bits.
 */
#include "cl/OpenCL.h"

#include <dlfcn.h>

#include <type_traits>
#include <utility>

#include "Config.h"
#include "Log.h"
#include "cl/KernelTraceHooks.h"

namespace QV {

namespace {

// --- Checks of the call table against the OpenCL headers -------------------

// F with the parameter at index I replaced by T.
template <class F, size_t I, class T>
struct WithParam;
template <class R, class... P, size_t I, class T>
struct WithParam<R(P...), I, T> {
  // Only declared, for use in decltype. It returns a function pointer because a function type
  // cannot be returned. For int(int, float) with I = 1 and T = char, index 0 keeps int and index 1
  // becomes char, giving int(int, char).
  template <size_t... N>
  static auto Make(std::index_sequence<N...>) -> R (*)(std::conditional_t<N == I, T, P>...);
  using type = std::remove_pointer_t<decltype(Make(std::index_sequence_for<P...>{}))>;
};

// The prototype in the OpenCL headers of a row with signature F.
template <ECLCall C, class F>
struct KhronosForm {
  using type = F;
};
// Parameter 10, counted from zero, is compared as const void* whatever the row declares.
template <class F>
struct KhronosForm<ECLCall::clEnqueueWriteBufferRect, F> {
  using type = typename WithParam<F, 10, const void*>::type;  // const void* ptr
};

template <ECallKind K, class F>
struct KindFits;
// Splits a function type into its result and parameters, the form CallKindFits takes.
template <ECallKind K, class R, class... A>
struct KindFits<K, R(A...)> {
  static constexpr bool value = CallKindFits<K, R, A...>();
};

#define VORN_CL_CALL(name, kind, ret, params, args)                                         \
  static_assert(                                                                            \
      std::is_same<KhronosForm<ECLCall::name, ret params>::type, decltype(::name)>::value,  \
      #name " differs from its OpenCL prototype");                                          \
  static_assert(KindFits<ECallKind::kind, ret params>::value, #name ": wrong result kind");
#include "cl/calls.def"

static_assert(static_cast<int>(ECLCall::Count) == 101, "the table has 101 calls");

enum ERowRole { RECORDED, QUERY, UNRECORDED, STUB, OWN };
constexpr ERowRole kRowRoles[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) RECORDED,
#define VORN_CL_QUERY(name, kind, ret, params, args) QUERY,
#define VORN_CL_UNRECORDED(name, kind, ret, params, args) UNRECORDED,
#define VORN_CL_STUB(name, kind, ret, params, args) STUB,
#define VORN_CL_OWN(name, kind, ret, params, args) OWN,
#include "cl/calls.def"
#undef VORN_CL_QUERY
#undef VORN_CL_UNRECORDED
#undef VORN_CL_STUB
#undef VORN_CL_OWN
};
// Counts at compile time; 18 + 3 + 37 + 43 gives the 101 rows of the table.
constexpr int RowsWith(ERowRole role) {
  int n = 0;
  for (ERowRole r : kRowRoles) n += r == role;
  return n;
}
static_assert(RowsWith(QUERY) == 18 && RowsWith(UNRECORDED) == 3, "21 calls are not recorded");
static_assert(RowsWith(RECORDED) + RowsWith(OWN) == 37 && RowsWith(STUB) == 43,
              "of the 80 recorded calls, 43 cannot be recorded yet");
static_assert(static_cast<int>(ECLCall::clBuildProgram) == 44, "table order");
static_assert(static_cast<int>(ECLCall::clEnqueueSVMUnmap) == 100, "table order");

// --- Library search ---------------------------------------------------------

const char* const kLibraryNames[] = {"libPVROCL.so", "libGLES_mali.so", "libmali.so",
                                     "libOpenCL.so"};

// Only its address matters: it marks a place inside this image for dladdr.
const char kSelfMarker = 0;

// Whether `address` lies in the image that holds this code.
bool IsOwnImage(const void* address) {
  Dl_info own{}, other{};
  // An address that cannot be resolved counts as foreign.
  if (!dladdr(&kSelfMarker, &own) || !dladdr(address, &other)) return false;
  return own.dli_fbase == other.dli_fbase;
}

template <class F>
void Bind(F*& entry, void* address) {
  entry = reinterpret_cast<F*>(address);
}

// Whether the calling thread is running the library search.
thread_local bool t_bSearching = false;

}  // namespace

// The hooks start as the do-nothing versions, so dispatch functions can call them before any
// configuration is read.
constexpr CLSymbols::CLSymbols()
    : m_pfnCreateKernel(&handleCreateKernelNULL),
      m_pfnEnqueueNDRangeKernel(&handleEnqueueNDRangeKernelNULL),
      m_pfnFlush(&handleFlushFinishNULL) {}

// Constant-initialised and trivially destroyed: usable from any other
// library's constructors and exit handlers.
CLSymbols CLSymbols::ms_kTable;
static_assert(std::is_trivially_destructible<CLSymbols>::value, "the table is never torn down");

bool CLSymbols::SearchOnce() {
  // The platform library's initialiser may call back into the entry points:
  // on the searching thread that call finds the search attempted.
  if (t_bSearching) return m_bLibraryLoaded.load(std::memory_order_relaxed);
  // The whole search completes before any other caller sees its outcome.
  std::call_once(m_kSearchOnce, [this] {
    // Clears the flag even if the search throws; call_once then lets a later call try again.
    struct CSearching {
      CSearching() { t_bSearching = true; }
      ~CSearching() { t_bSearching = false; }
    } searching;
    Search();
    // Stored last: the entries are plain pointers, and this release store paired with the acquire
    // load in IsBound makes them visible to other threads.
    m_bBound.store(true, std::memory_order_release);
  });
  return m_bLibraryLoaded.load(std::memory_order_acquire);
}

void CLSymbols::Search() {
  m_bSearchAttempted = true;
  // The order of the names is the order of preference, as the first library that loads ends the
  // search.
  for (const char* name : kLibraryNames)
    if (load(name)) return;
  QV_LOG(QV_LEVEL_ERROR2, nullptr, "Couldn't find any OpenCL library");
}

bool CLSymbols::load(const std::string& name) {
  // On success the handle is left open, because the bound entries point into the library.
  void* library = dlopen(name.c_str(), RTLD_LAZY);
  if (!library) {
    const char* error = dlerror();
    QV_LOG(QV_LEVEL_DEBUG, nullptr, "Can't load %s: %s", name.c_str(), error ? error : "unknown error");
    m_bLibraryLoaded = false;
    return false;
  }
  // Collected before anything is bound, so a rejected library leaves the entries untouched. The
  // rows come in ECLCall order, which the indexing below relies on.
  void* addresses[] = {
#define VORN_CL_CALL(name, kind, ret, params, args) dlsym(library, #name),
#include "cl/calls.def"
  };
  // A library that forwards back into this one would recurse forever.
  for (void* address : addresses) {
    // A missing symbol is no reason to reject the library; its entry just stays null and the call
    // reports failure later.
    if (address && IsOwnImage(address)) {
      dlclose(library);
      QV_LOG(QV_LEVEL_DEBUG, nullptr, "Can't load %s: %s", name.c_str(),
             "it is this library itself");
      m_bLibraryLoaded = false;
      return false;
    }
  }
#define VORN_CL_CALL(entry, kind, ret, params, args) \
  Bind(entry, addresses[static_cast<int>(ECLCall::entry)]);
#include "cl/calls.def"
  m_bSearchAttempted = true;
  m_bLibraryLoaded.store(true, std::memory_order_release);
  return true;
}

void CLSymbols::lum_systrace() {
  // Reset first, so that a control bit cleared since the last call switches its hook off.
  m_pfnCreateKernel = &handleCreateKernelNULL;
  m_pfnEnqueueNDRangeKernel = &handleEnqueueNDRangeKernelNULL;
  m_pfnFlush = &handleFlushFinishNULL;
  CConfig& config = CConfig::GetInstance();
  if (config.m_uiControl.load() & CConfig::CONTROL_KERNEL_TRACE) {
    // Emptied before the hooks go in, so names from an earlier tracing period are not shown for
    // reused addresses.
    clClearKernelNameMap();
    m_pfnCreateKernel = &handleCreateKernelProfile;
    m_pfnEnqueueNDRangeKernel = &handleEnqueueNDRangeKernelProfile;
  }
  // Independent of the trace bit; both may be set.
  if (config.m_uiControl.load() & CConfig::CONTROL_FLUSH_FINISH) m_pfnFlush = &handleFlushFinishReal;
}

bool opencl_is_available() {
  CLSymbols& table = CLSymbols::get();
  table.load_default();
  // Without this entry the hooks are left as they were. Otherwise each call selects them afresh,
  // which also empties the name map while tracing is on.
  if (!table.clBuildProgram) return false;
  table.lum_systrace();
  return true;
}

}  // namespace QV
