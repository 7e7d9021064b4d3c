// Trace sections through the platform's "libandroid.so", opened at load time.
#ifndef VORN_TRACESECTIONS_H
#define VORN_TRACESECTIONS_H

#include "vorn/QVCore.h"

// Open "libandroid.so" and resolve the trace functions; close it again. Run
// at load and unload; exported, but not part of the C API.
extern "C" VORN_API void QVSysTrace_Init(void);
extern "C" VORN_API void QVSysTrace_Exit(void);

namespace QV {

// Brackets its scope with a trace section named `name` while profiling is on.
// The section is ended only by the guard that began it, and only when
// profiling is still on at the end of the scope.
class CScopedTrace {
 public:
  explicit CScopedTrace(const char* name);
  ~CScopedTrace();
  CScopedTrace(const CScopedTrace&) = delete;
  CScopedTrace& operator=(const CScopedTrace&) = delete;

 private:
  bool m_bBegan = false;
};

}  // namespace QV

#endif
