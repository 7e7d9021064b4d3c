// An anonymous read-write file descriptor for tests that hand out
// descriptors: a memfd where the C library has memfd_create, else an
// unlinked file in the test's temporary folder (Android before API 30).
#ifndef VORN_TESTS_ANONYMOUSFD_H
#define VORN_TESTS_ANONYMOUSFD_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace vorn_test {

inline int AnonymousFd(const char* name) {
#if defined(__ANDROID__) && __ANDROID_API__ < 30
  std::string path = ::testing::TempDir() + name + "-XXXXXX";
  int fd = mkstemp(&path[0]);
  if (fd >= 0) unlink(path.c_str());
  return fd;
#else
  return memfd_create(name, 0);
#endif
}

}  // namespace vorn_test

#endif
