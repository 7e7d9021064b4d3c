#include "ProcessTests.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vorn/QVDebug.h"
#include "cl/OpenCL.h"

namespace vorn_test {

void Scenario::SetUp() {
  const char* scenario = std::getenv("VORN_SCENARIO");
  const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  if (!scenario || std::string(scenario) != name)
    GTEST_SKIP() << "runs only in a process of its own (ctest *_process." << name << ")";
  QVDebug_SetLevel(0x3f);
}

std::vector<std::string> Messages(const std::vector<QV::CLogEntry>& entries, int priority) {
  std::vector<std::string> out;
  for (const QV::CLogEntry& entry : entries) {
    if (entry.m_iPriority != priority) continue;
    std::string text = entry.m_kText;
    size_t start = text.find(": ");
    text = start == std::string::npos ? text : text.substr(start + 2);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    out.push_back(text);
  }
  return out;
}

size_t CountContaining(const std::vector<std::string>& messages, const std::string& part) {
  size_t n = 0;
  for (const std::string& m : messages) n += m.find(part) != std::string::npos;
  return n;
}

std::string LibraryOf(void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname) return "";
  return info.dli_fname;
}

int BoundEntries() {
  QV::CLSymbols& table = QV::CLSymbols::get();
  int bound = 0;
#define VORN_CL_CALL(name, kind, ret, params, args) bound += static_cast<bool>(table.name);
#include "cl/calls.def"
  return bound;
}

}  // namespace vorn_test

namespace {

enum class EOutcome { RAN, SKIPPED, ABSENT };

// What became of the scenario that the process was started for.
EOutcome ScenarioOutcome(const std::string& scenario) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
    if (std::string(suite.name()) != "Scenario") continue;
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const ::testing::TestInfo& info = *suite.GetTestInfo(t);
      if (!info.should_run() || scenario != info.name()) continue;
      return info.result()->Skipped() ? EOutcome::SKIPPED : EOutcome::RAN;
    }
  }
  return EOutcome::ABSENT;
}

}  // namespace

// A process started for a scenario fails when no test of that name ran: a
// misspelt name in the test list must not pass. A scenario that skipped
// itself (a driver without the feature it needs) exits with
// VORN_SCENARIO_SKIPPED, which ctest reports as skipped.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
  const char* scenario = std::getenv("VORN_SCENARIO");
  if (result != 0 || !scenario) return result;
  switch (ScenarioOutcome(scenario)) {
    case EOutcome::RAN:
      return 0;
    case EOutcome::SKIPPED:
      return VORN_SCENARIO_SKIPPED;
    case EOutcome::ABSENT:
      break;
  }
  std::fprintf(stderr, "no scenario named '%s' ran\n", scenario);
  return 1;
}
