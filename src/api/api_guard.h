// The C-boundary guard of the handle API functions, and the checks they
// share, in the order they run: the handle, the arguments, the class.
#ifndef VORN_API_API_GUARD_H
#define VORN_API_API_GUARD_H

#include <utility>

#include "CBoundary.h"
#include "Log.h"
#include "Object.h"
#include "vorn/QVTypes.h"
#include "vorn/vorn.h"

namespace QV {

// The body of every handle API function: its name logged first, then body()
// behind the C-boundary guard. Out of memory and any other exception give
// QV_STATUS_INVALID_ARGUMENT.
template <class F>
int VornApi(const char* function, F&& body) noexcept {
  return GuardedEntry("Api", function, std::forward<F>(body));
}

// 0 for a handle in use, else QV_STATUS_NO_HANDLE.
int VornCheckHandle(Vorn_Handle_s* handle);
// *out := the object as a program (exact class) and 0; else *out := null
// and QV_STATUS_INVALID_ARGUMENT (with the message) for null or an object
// of another kind, QV_STATUS_NOT_A_PROGRAM for an object of another class.
int VornIdentifyProgram(QVProgram* object, CProgram** out, const char* file = __builtin_FILE(),
                        unsigned long line = __builtin_LINE());
// The checks for a handle and a program argument that must not be null;
// *out := the program when they pass.
int VornCheckHandleProgram(Vorn_Handle_s* handle, QVProgram* object, CProgram** out,
                           const char* file = __builtin_FILE(), unsigned long line = __builtin_LINE());
// The same checks under the scope lock (shared), and a reference to the
// program taken there: a release of the handle on another thread cannot
// free the program while the caller works on it.
int VornHoldHandleProgram(Vorn_Handle_s* handle, QVProgram* object, CPointer<CProgram>& held,
                          const char* file = __builtin_FILE(), unsigned long line = __builtin_LINE());

}  // namespace QV

#endif
