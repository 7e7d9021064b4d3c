// Text of an errno value.
#ifndef VORN_ERRORTEXT_H
#define VORN_ERRORTEXT_H

#include <string>

namespace QV {

// strerror's text, safe to call from any thread.
std::string ErrorText(int err);

}  // namespace QV

#endif
