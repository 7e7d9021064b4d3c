// Utility functions on programs and results (exported as QVUtils_*).
#ifndef VORN_UTILS_H
#define VORN_UTILS_H

#include <string>
#include <vector>

#include "vorn/QVCore.h"

namespace QV {

// A command that recorded OpenCL C sources, as the source dump reads it.
class CProgramSources {
 public:
  // The program handle the command recorded.
  virtual const void* GetRecordedProgram() const = 0;
  // The recorded source strings, in call order.
  virtual const std::vector<std::string>& GetSources() const = 0;

 protected:
  ~CProgramSources() = default;
};

}  // namespace QV

#endif
