// The 1-based tables and the views of the tight loops: the same indexing, and where assertions
// are on (the sanitizer build), the same bounds check.
#include <gtest/gtest.h>

#include "table.hpp"

namespace {

TEST(OneBasedView, IndexesTheTableFromOne) {
  Table<double, 4> t{};
  const auto v = one_based(t);
  v[1] = 1.5;
  v[4] = -2.0;
  EXPECT_EQ(t(1), 1.5);
  EXPECT_EQ(t(4), -2.0);
  EXPECT_EQ(v.size, 4);
  const Table<double, 4>& ct = t;
  EXPECT_EQ(one_based(ct)[4], -2.0);
}

TEST(OneBasedViewDeathTest, StopsOutsideTheTableWhereTheTableDoes) {
#ifdef NDEBUG
  GTEST_SKIP() << "no bounds checks in this build";
#else
  // The assertion itself, not a sanitizer's report of the stray access.
  const char* const assertion = "Assertion .* failed";
  Table<int32_t, 3> t{};
  const auto v = one_based(t);
  for (int32_t i : {0, 4}) {
    SCOPED_TRACE(i);
    EXPECT_DEATH(t(i) = 1, assertion);
    EXPECT_DEATH(v[i] = 1, assertion);
  }
  Table<int32_t, 2, 3> two{};
  EXPECT_DEATH(two(3, 1) = 1, assertion);
  EXPECT_DEATH(two(1, 0) = 1, assertion);
#endif
}

}  // namespace
