#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AndroidLog.h"
#include "Log.h"
#include "api/handle.h"
#include "api/pthread_check.h"

namespace {

using QV::CLogEntry;

// A log line naming a slot as the table does ("%#X" prints no prefix when the
// low 32 bits of the address are zero).
std::string SlotText(const char* format, const Vorn_Handle_s* slot) {
  char text[64];
  std::snprintf(text, sizeof(text), format, static_cast<unsigned>(reinterpret_cast<uintptr_t>(slot)));
  return text;
}

class HandleTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QV::LogSetStderr(false);
    m_ulMask = QV::GetDebugMask();
    QVDebug_SetLevel(0x3f);
    QV::LogCaptureStart();
  }
  void TearDown() override {
    QV::LogCaptureStop();
    QVDebug_SetLevel(m_ulMask);
    QV::LogSetStderr(true);
  }
  // Lines logged since the last call.
  static std::vector<CLogEntry> Lines() {
    auto lines = QV::LogCaptureStop();
    QV::LogCaptureStart();
    return lines;
  }

  std::unique_ptr<HandleManager> m_pkTable = std::make_unique<HandleManager>();
  unsigned long m_ulMask = 0;
};

TEST_F(HandleTableTest, FillsAll128SlotsThenRefuses) {
  std::vector<Vorn_Handle_s*> handles;
  for (unsigned i = 0; i < HandleManager::kSlots; ++i) {
    EXPECT_FALSE(m_pkTable->isFull());
    Vorn_Handle_s* h = m_pkTable->createHandleSet();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->self, h);
    if (!handles.empty()) {
      EXPECT_EQ(h, handles.back() + 1) << "slot order";
    }
    handles.push_back(h);
  }
  EXPECT_TRUE(m_pkTable->isFull());
  Lines();
  EXPECT_EQ(m_pkTable->createHandleSet(), nullptr);
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].m_iPriority, QV::LOG_DEBUG);
  EXPECT_NE(lines[0].m_kText.find("createHandleSet, handle resource full. \n"), std::string::npos);
  for (Vorn_Handle_s* h : handles) EXPECT_TRUE(m_pkTable->isHandleExist(h));
}

TEST_F(HandleTableTest, ReleasedLowestSlotIsReusedFirst) {
  Vorn_Handle_s* a = m_pkTable->createHandleSet();
  Vorn_Handle_s* b = m_pkTable->createHandleSet();
  Vorn_Handle_s* c = m_pkTable->createHandleSet();
  m_pkTable->deleteHandleSet(c);
  m_pkTable->deleteHandleSet(a);
  EXPECT_EQ(m_pkTable->createHandleSet(), a);
  EXPECT_EQ(m_pkTable->createHandleSet(), c);
  EXPECT_TRUE(m_pkTable->isHandleExist(b));
}

TEST_F(HandleTableTest, DeleteClearsTheSlotAndLogs) {
  Vorn_Handle_s* h = m_pkTable->createHandleSet();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].m_kText.find(SlotText("createHandleSet, hOxr(%#X) \n", h)), std::string::npos);

  QV::CPointer<QV::CProgram> program(new QV::CProgram);
  QV::CPointer<QV::CInputTensors> inputs(new QV::CInputTensors);
  QV::CPointer<QV::COutputTensors> outputs(new QV::COutputTensors);
  h->treeNodes.emplace_back(nullptr, nullptr);
  h->cachedProgram = program.Get();
  h->cachedInputs = inputs.Get();
  h->cachedOutputs = outputs.Get();
  EXPECT_EQ(program->GetReferences(), 2) << "a cache holds a reference";
  m_pkTable->deleteHandleSet(h);
  EXPECT_EQ(program->GetReferences(), 1);
  EXPECT_EQ(inputs->GetReferences(), 1);
  EXPECT_EQ(outputs->GetReferences(), 1);
  lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].m_kText.find(SlotText("deleteHandleSet, hVorn(%#X) \n", h)), std::string::npos);
  EXPECT_EQ(h->self, nullptr);
  EXPECT_TRUE(h->treeNodes.empty());
  EXPECT_EQ(h->cachedProgram, nullptr);
  EXPECT_EQ(h->cachedInputs, nullptr);
  EXPECT_EQ(h->cachedOutputs, nullptr);
  EXPECT_FALSE(m_pkTable->isHandleExist(h));

  // A second delete of the freed slot changes nothing: the count stays right.
  m_pkTable->deleteHandleSet(h);
  EXPECT_TRUE(Lines().empty());
  for (unsigned i = 0; i < HandleManager::kSlots; ++i) ASSERT_NE(m_pkTable->createHandleSet(), nullptr);
  EXPECT_TRUE(m_pkTable->isFull());
}

TEST_F(HandleTableTest, OnlySlotAddressesInUseExist) {
  Vorn_Handle_s* h = m_pkTable->createHandleSet();
  Vorn_Handle_s outside;
  outside.self = &outside;
  const struct {
    const char* what;
    Vorn_Handle_s* handle;
  } cases[] = {
      {"null", nullptr},
      {"free slot", h + 1},
      {"inside a slot", reinterpret_cast<Vorn_Handle_s*>(reinterpret_cast<char*>(h) + 8)},
      {"no slot", &outside},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(m_pkTable->isHandleExist(c.handle)) << c.what;
    m_pkTable->deleteHandleSet(c.handle);
  }
  EXPECT_TRUE(m_pkTable->isHandleExist(h));
  // A handle of another table is none of this table's.
  HandleManager other;
  EXPECT_FALSE(other.isHandleExist(h));
}

TEST_F(HandleTableTest, ConcurrentCreatesGetDistinctSlots) {
  constexpr int kThreads = 8;
  constexpr int kEach = HandleManager::kSlots / kThreads;
  std::vector<std::vector<Vorn_Handle_s*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, &got, t] {
      for (int i = 0; i < kEach; ++i) got[t].push_back(m_pkTable->createHandleSet());
    });
  }
  for (auto& th : threads) th.join();
  std::vector<Vorn_Handle_s*> all;
  for (auto& v : got) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
  EXPECT_EQ(all.front(), all.back() - (HandleManager::kSlots - 1));
  EXPECT_NE(all.front(), nullptr);
  EXPECT_TRUE(m_pkTable->isFull());
}

TEST_F(HandleTableTest, FailedPthreadCallsAreLoggedAndTimeoutsAreNot) {
  QV::CheckPthread(0, "src/api/scope_lock.cpp", 1, "pthread_mutex_lock(m_mutScopeLock)");
  QV::CheckPthread(ETIMEDOUT, "src/api/scope_lock.cpp", 2, "pthread_mutex_lock(m_mutScopeLock)");
  EXPECT_TRUE(Lines().empty());
  QV::CheckPthread(EINVAL, "src/api/scope_lock.cpp", 42, "pthread_mutex_unlock(m_mutScopeLock)");
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].m_iPriority, QV::LOG_DEBUG);
  EXPECT_NE(lines[0].m_kText.find("[PTHREAD] scope_lock.cpp: 42: pthread_mutex_unlock(m_mutScopeLock): " +
                                  std::string(strerror(EINVAL)) + "\n"),
            std::string::npos)
      << lines[0].m_kText;
}

}  // namespace
