// The checks the handle API functions share.
#include "api/api_guard.h"

#include "Log.h"
#include "Program.h"
#include "api/handle.h"
#include "api/scope_lock.h"

namespace QV {

int VornCheckHandle(Vorn_Handle_s* handle) { return _ghVornH.isHandleExist(handle) ? 0 : QV_STATUS_NO_HANDLE; }

int VornIdentifyProgram(QVProgram* object, CProgram** out, const char* file, unsigned long line) {
  *out = nullptr;
  CObject* base = Identify<CObject>(object);
  if (!base) return InvalidParameter(file, line);
  if (base->GetRTTI() != &CProgram::ms_kRTTI) return QV_STATUS_NOT_A_PROGRAM;
  *out = static_cast<CProgram*>(base);
  return 0;
}

int VornCheckHandleProgram(Vorn_Handle_s* handle, QVProgram* object, CProgram** out, const char* file,
                           unsigned long line) {
  if (int status = VornCheckHandle(handle)) return status;
  if (!object) return InvalidParameter(file, line);
  return VornIdentifyProgram(object, out, file, line);
}

int VornHoldHandleProgram(Vorn_Handle_s* handle, QVProgram* object, CPointer<CProgram>& held, const char* file,
                          unsigned long line) {
  CScopeReadLock lock;
  CProgram* program = nullptr;
  if (int status = VornCheckHandleProgram(handle, object, &program, file, line)) return status;
  held = program;
  return 0;
}

}  // namespace QV
