#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "InlineVector.h"

using QV::CInlineVector;

namespace {

using Vec = CInlineVector<uint32_t, 4>;

std::vector<uint32_t> Values(size_t n, uint32_t first = 1) {
  std::vector<uint32_t> v;
  for (size_t i = 0; i < n; ++i) v.push_back(first + static_cast<uint32_t>(i));
  return v;
}

std::vector<uint32_t> Contents(const Vec& v) { return std::vector<uint32_t>(v.begin(), v.end()); }

}  // namespace

TEST(InlineVector, HoldsUpToItsSizeInsideAndMoreOnTheHeap) {
  for (size_t n : {0, 1, 4, 5, 12}) {
    SCOPED_TRACE(n);
    const std::vector<uint32_t> values = Values(n);
    Vec v;
    v.assign(values.data(), values.data() + n);
    EXPECT_EQ(n, v.size());
    EXPECT_EQ(n == 0, v.empty());
    EXPECT_EQ(n <= 4, v.IsInline());
    EXPECT_EQ(values, Contents(v));
    EXPECT_TRUE(values == v);

    // A copy owns its elements.
    Vec copy(v);
    EXPECT_EQ(values, Contents(copy));
    if (n) copy[0] = 99;
    EXPECT_EQ(values, Contents(v));
    EXPECT_EQ(n == 0, copy == v);
    copy = v;
    EXPECT_TRUE(copy == v);

    // A shorter list after a longer one, and clear.
    v.assign(values.data(), values.data() + n / 2);
    EXPECT_EQ(Values(n / 2), Contents(v));
    v.clear();
    EXPECT_TRUE(v.empty());
  }
}

TEST(InlineVector, ResizeKeepsTheFirstElementsAndZeroesNewOnes) {
  Vec v;
  const std::vector<uint32_t> three = Values(3);
  v.assign(three.data(), three.data() + 3);
  v.resize(7);  // onto the heap
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 0, 0, 0, 0}), Contents(v));
  v.resize(2);
  v.resize(5);
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 0, 0, 0}), Contents(v));
}

TEST(InlineVector, AssignTakesItsOwnElements) {
  for (size_t n : {4, 9}) {
    SCOPED_TRACE(n);
    Vec v;
    const std::vector<uint32_t> values = Values(n);
    v.assign(values.data(), values.data() + n);
    v.assign(v.begin() + 1, v.end());
    EXPECT_EQ(Values(n - 1, 2), Contents(v));
  }
}
