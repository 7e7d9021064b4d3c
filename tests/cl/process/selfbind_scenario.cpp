// A library installed under the first search name that is this library
// itself: the search passes over it instead of binding to itself.
#include <CL/cl.h>
#include <gtest/gtest.h>

#include <string>

#include "vorn/QVDebug.h"

extern "C" void selfbind_LogCaptureStart();
extern "C" const char* selfbind_LogCaptureStop();

TEST(SelfBinding, SearchSkipsItsOwnImage) {
  QVDebug_SetLevel(0x3f);
  selfbind_LogCaptureStart();
  cl_uint platforms = 0;
  // This would recurse without end if the library bound its entries to itself.
  EXPECT_EQ(CL_SUCCESS, clGetPlatformIDs(0, nullptr, &platforms));
  std::string log = selfbind_LogCaptureStop();
  EXPECT_GE(platforms, 1u);
  EXPECT_NE(std::string::npos, log.find("Can't load libPVROCL.so: it is this library itself")) << log;
  EXPECT_EQ(std::string::npos, log.find("Couldn't find any OpenCL library")) << log;
}
