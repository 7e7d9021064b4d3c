#include "ErrorText.h"

#include <cstring>

namespace QV {

namespace {

// strerror_r comes in two forms: GNU returns the text, XSI fills the buffer.
[[maybe_unused]] inline const char* PickErrorText(const char* text, const char*) { return text; }
[[maybe_unused]] inline const char* PickErrorText(int, const char* buffer) { return buffer; }

}  // namespace

std::string ErrorText(int err) {
  char buffer[256] = {};
  return PickErrorText(::strerror_r(err, buffer, sizeof(buffer)), buffer);
}

}  // namespace QV
