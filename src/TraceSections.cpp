#include "TraceSections.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "CBoundary.h"
#include "Config.h"
#include "Log.h"

namespace {

using BeginSection = void (*)(const char*);
using EndSection = void (*)();
using IsEnabled = bool (*)();

// Written at load and unload (or by an explicit re-initialisation) and read
// by every thread that opens or closes a section.
std::atomic<void*> gs_pLibrary{nullptr};
std::atomic<BeginSection> gs_pfnBeginSection{nullptr};
std::atomic<EndSection> gs_pfnEndSection{nullptr};
std::atomic<IsEnabled> gs_pfnIsEnabled{nullptr};

constexpr size_t kMaxSectionName = 127;

template <class F>
F Resolve(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

struct CSysTrace {
  CSysTrace() { QVSysTrace_Init(); }
  ~CSysTrace() { QVSysTrace_Exit(); }
};
CSysTrace gs_kSysTrace;

}  // namespace

extern "C" {

VORN_API void QVSysTrace_Init(void) {
  QV::GuardedVoid(__func__, [] {
    QVSysTrace_Exit();  // a second initialisation does not leak an open handle
    void* library = dlopen("libandroid.so", RTLD_LAZY | RTLD_GLOBAL);
    if (!library) {
      // The loader reports its error as text, shown in place of a number.
      const char* error = dlerror();
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "Can't load libandroid.so (%s)", error ? error : "unknown");
      return;
    }
    auto begin = Resolve<BeginSection>(library, "ATrace_beginSection");
    auto end = Resolve<EndSection>(library, "ATrace_endSection");
    auto enabled = Resolve<IsEnabled>(library, "ATrace_isEnabled");
    gs_pfnBeginSection = begin;
    gs_pfnEndSection = end;
    gs_pfnIsEnabled = enabled;
    gs_pLibrary = library;
    if (!begin || !end || !enabled) QV_LOG(QV_LEVEL_ERROR2, nullptr, "Can't find ATrace_XXXX symbol");
  });
}

VORN_API void QVSysTrace_Exit(void) {
  QV::GuardedVoid(__func__, [] {
    void* library = gs_pLibrary.exchange(nullptr);
    if (!library) return;
    gs_pfnBeginSection = nullptr;
    gs_pfnEndSection = nullptr;
    gs_pfnIsEnabled = nullptr;
    dlclose(library);
  });
}

VORN_API void QVSysTrace_Begin(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  QV::GuardedVoid(__func__, [&] {
    char name[kMaxSectionName + 1];
    name[0] = '\0';
    if (fmt) std::vsnprintf(name, sizeof(name), fmt, args);
    BeginSection begin = gs_pfnBeginSection;
    if (gs_pfnIsEnabled.load() && begin)
      begin(name);
    else
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "Trace function not ready");
  });
  va_end(args);
}

VORN_API void QVSysTrace_End(void) {
  QV::GuardedVoid(__func__, [] {
    if (EndSection end = gs_pfnEndSection)
      end();
    else
      QV_LOG(QV_LEVEL_ERROR2, nullptr, "Trace function not ready");
  });
}

}  // extern "C"

namespace QV {

CScopedTrace::CScopedTrace(const char* name) {
  if (!CConfig::GetInstance().m_bProfileCL) return;
  QVSysTrace_Begin("%s", name ? name : "");
  m_bBegan = true;
}

CScopedTrace::~CScopedTrace() {
  if (m_bBegan && CConfig::GetInstance().m_bProfileCL) QVSysTrace_End();
}

}  // namespace QV
