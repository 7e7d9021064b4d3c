// The library loaded with dlopen and closed again while a thread that used it
// is still running: the thread's context is deleted at its exit by code of the
// library, which must still be mapped.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "vorn/QVTypes.h"

TEST(UnloadTest, ThreadContextOutlivesDlclose) {
  void* lib = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using GetTop = void* (*)();
  using Push = int (*)(void*);
  auto getTop = reinterpret_cast<GetTop>(dlsym(lib, "QVProgramStack_GetTop"));
  auto push = reinterpret_cast<Push>(dlsym(lib, "QVProgramStack_Push"));
  ASSERT_NE(getTop, nullptr);
  ASSERT_NE(push, nullptr);

  std::mutex m;
  std::condition_variable cv;
  bool used = false, closed = false;
  std::thread t([&] {
    EXPECT_EQ(getTop(), nullptr);  // creates the thread's context
    EXPECT_EQ(push(nullptr), QV_STATUS_INVALID_ARGUMENT);
    std::unique_lock<std::mutex> lock(m);
    used = true;
    cv.notify_all();
    cv.wait(lock, [&] { return closed; });
  });  // at exit the thread library runs the context's destructor
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return used; });
  }
  EXPECT_EQ(dlclose(lib), 0);
  void* still = dlopen(VORN_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr) << "the library was unmapped by dlclose";
  if (still) dlclose(still);
  {
    std::lock_guard<std::mutex> lock(m);
    closed = true;
  }
  cv.notify_all();
  t.join();
}
