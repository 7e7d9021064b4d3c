#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ReadMostlyLock.h"

using QV::CReadMostlyLock;

TEST(ReadMostlyLockTest, ThreadsAtATimeReadSlotsOfTheirOwnWhateverCameBefore) {
  const size_t mine = CReadMostlyLock::ThreadSlot();
  // Threads that come and go one at a time, until the next one would get
  // this thread's slot if slots were handed out in turn.
  for (size_t i = 0; i < CReadMostlyLock::kSlots; ++i) {
    size_t slot = 0;
    std::thread([&slot] { slot = CReadMostlyLock::ThreadSlot(); }).join();
    if ((slot + 1) % CReadMostlyLock::kSlots == mine) break;
  }
  // Then eight threads alive together: each holds its slot until all have one.
  constexpr int kThreads = 8;
  std::vector<size_t> slots(kThreads);
  std::atomic<int> taken{0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      slots[static_cast<size_t>(t)] = CReadMostlyLock::ThreadSlot();
      ++taken;
      while (taken < kThreads && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    });
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(taken, kThreads);
  slots.push_back(mine);
  std::sort(slots.begin(), slots.end());
  EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end()) << "two threads share a slot";
  for (size_t slot : slots) EXPECT_LT(slot, CReadMostlyLock::kSlots);
}
