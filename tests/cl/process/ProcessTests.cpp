#include "ProcessTests.h"

#include <dlfcn.h>

#include <cstdlib>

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
