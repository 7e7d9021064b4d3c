// Helpers of the tests that each need a process of their own: ctest runs
// Scenario.<name> alone with VORN_SCENARIO=<name> and the environment that
// the scenario needs (tests/cl/CMakeLists.txt); run otherwise, it skips.
#ifndef VORN_TESTS_CL_PROCESSTESTS_H
#define VORN_TESTS_CL_PROCESSTESTS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AndroidLog.h"

namespace vorn_test {

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override;
};

// The message part of captured log lines of one priority ("file:line: text").
std::vector<std::string> Messages(const std::vector<QV::CLogEntry>& entries, int priority);
// How many of them contain `part`.
size_t CountContaining(const std::vector<std::string>& messages, const std::string& part);

// Address that a bound entry calls, or null.
template <class R, class... A>
void* EntryAddress(R (*entry)(A...)) {
  return reinterpret_cast<void*>(entry);
}

// File of the library that holds `address` ("" when none).
std::string LibraryOf(void* address);

// Number of bound entries of the table.
int BoundEntries();

// Hides the four bare library names from dlopen while on.
void HidePlatformLibraries(bool on);

}  // namespace vorn_test

#endif
