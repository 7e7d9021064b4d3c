// Checks shared by the handle API functions, in the order they run: the
// handle, the arguments, the class.
#ifndef VORN_API_VORNRUN_H
#define VORN_API_VORNRUN_H

#include "Log.h"
#include "vorn/QVTypes.h"
#include "vorn/vorn.h"

// Every handle API function first logs its own name.
#define VORN_API_TRACE() QV_TRACE("Api", "%s", __func__)

namespace QV {

// 0 for a handle in use, else 18.
int VornCheckHandle(Vorn_Handle_s* handle);
// Logs "invalid parameter" and gives 17.
int VornInvalidParameter();
// The object as a program (exact class), or null.
CProgram* VornAsProgram(QVProgram* object);
// The three checks for a handle and a program argument that must not be
// null; *out := the program when they pass.
int VornCheckHandleProgram(Vorn_Handle_s* handle, QVProgram* object, CProgram** out);

}  // namespace QV

#endif
