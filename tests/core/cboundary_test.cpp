// The C-boundary guard: what each kind of exception turns into.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "AndroidLog.h"
#include "CBoundary.h"
#include "vorn/QVDebug.h"

using namespace QV;

namespace {

constexpr int kOutOfMemory = 7;
constexpr int kInvalid = 17;

struct Case {
  const char* what;
  std::function<int()> body;
  int expected;
  const char* logged;  // message after "file:line: ", or null for no line
};

TEST(CBoundary, MapsEachExceptionToItsStatusAndLogsTheFunction) {
  const std::vector<Case> cases = {
      {"no exception", [] { return 3; }, 3, nullptr},
      {"bad_alloc", []() -> int { throw std::bad_alloc(); }, kOutOfMemory, "'Fn': out of memory"},
      {"length_error", []() -> int { throw std::length_error("vector"); }, kOutOfMemory, "'Fn': out of memory"},
      {"logic_error", []() -> int { throw std::invalid_argument("bad"); }, kInvalid,
       "'Fn': unexpected exception: bad"},
      {"not a std::exception", []() -> int { throw 5; }, kInvalid, "'Fn': unexpected exception: unknown"},
  };
  LogSetStderr(false);
  QVDebug_SetLevel(QV_LEVEL_ERROR2);
  for (const Case& c : cases) {
    for (bool hasResult : {true, false}) {
      LogCaptureStart();
      int status = 0;
      if (hasResult)
        status = Guarded("Fn", kOutOfMemory, kInvalid, c.body);
      else
        GuardedVoid("Fn", [&] { c.body(); });
      std::vector<CLogEntry> lines = LogCaptureStop();
      if (hasResult) {
        EXPECT_EQ(c.expected, status) << c.what;
      }
      if (!c.logged) {
        EXPECT_TRUE(lines.empty()) << c.what;
        continue;
      }
      ASSERT_EQ(1u, lines.size()) << c.what;
      EXPECT_EQ(LOG_ERROR, lines[0].m_iPriority) << c.what;
      const std::string tail = std::string(": ") + c.logged + "\n";
      const std::string& t = lines[0].m_kText;
      EXPECT_TRUE(t.size() > tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0)
          << c.what << ": " << t;
    }
  }
  QVDebug_SetLevel(7);
  LogSetStderr(true);
}

TEST(CBoundary, PassesPointerResultsThrough) {
  int value = 0;
  EXPECT_EQ(&value, Guarded("Fn", static_cast<int*>(nullptr), static_cast<int*>(nullptr), [&] { return &value; }));
  EXPECT_EQ(nullptr, Guarded("Fn", static_cast<int*>(nullptr), &value, []() -> int* { throw std::bad_alloc(); }));
}

}  // namespace
