#include "Version.h"

#include <cstdio>
#include <cstring>

namespace QV {

CVersion::CVersion(const char* header) {
  if (!header || strnlen(header, 17) != 16 || std::strncmp(header, "Vorn Version", 12) != 0) return;
  int major = 0, minor = 0;
  if (std::sscanf(header + 12, "%1d.%2d", &major, &minor) != 2) return;
  m_iMajor = major;
  m_iMinor = minor;
}

}  // namespace QV
