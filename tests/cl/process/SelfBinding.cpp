// Turns a shared library holding the library code into one that the platform
// library search may find and that exports an OpenCL entry point of its own,
// as the library does when installed under a platform library's name.
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "cl/OpenCL.h"
#include "vorn/QVExport.h"

// Weak, so that the library's own export takes its place once it has one.
extern "C" VORN_API __attribute__((weak)) cl_int clGetPlatformIDs(cl_uint num_entries,
                                                                   cl_platform_id* platforms,
                                                                   cl_uint* num_platforms) {
  return QV::clGetPlatformIDs(num_entries, platforms, num_platforms);
}

extern "C" VORN_API void selfbind_LogCaptureStart() { QV::LogCaptureStart(); }

// The captured lines, one after the other.
extern "C" VORN_API const char* selfbind_LogCaptureStop() {
  static std::string text;
  text.clear();
  for (const QV::CLogEntry& entry : QV::LogCaptureStop()) text += entry.m_kText;
  return text.c_str();
}
