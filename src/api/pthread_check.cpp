#include "api/pthread_check.h"

#include <cerrno>
#include <cstring>

#include "ErrorText.h"
#include "Log.h"

namespace QV {

void CheckPthread(int result, const char* file, int line, const char* call) {
  if (result == 0 || result == ETIMEDOUT) return;
  const char* slash = std::strrchr(file, '/');
  const char* name = slash ? slash + 1 : file;
  QVDebug_Printf(QV_LEVEL_DEBUG, nullptr, file, static_cast<unsigned long>(line),
                 "[PTHREAD] %s: %d: %s: %s\n", name, line, call, ErrorText(result).c_str());
}

}  // namespace QV
