// Products with an element's transformation, and the element matrices formed only at the entries
// that the store holds: each value to the last bit as the plain products over all twelve terms
// and the whole matrices give it, signed zeros, infinities and NaN included.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

#include "element_fixture.hpp"
#include "element_transform.hpp"
#include "element_transform_internal.hpp"
#include "store_test_support.hpp"
#include "stored_entries.hpp"

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// a T, T = elem_transform(1), as a plain product forms it: twelve terms in ascending order
// from +0, whatever T's entries are.
void plain_times_transform(const ElementGeometry& geom, const double* a, int rows, double* out) {
  for (int r = 0; r < rows; ++r)
    for (int j = 1; j <= 12; ++j) {
      double sum = 0.0;
      for (int m = 1; m <= 12; ++m) sum += a[12 * r + m - 1] * geom.elem_transform(1, m, j);
      out[12 * r + j - 1] = sum;
    }
}

// Ordinary values of both signs and magnitudes, then the special values of the case at a few
// positions spread over every block; none where the case keeps them finite.
enum class Special { none, signed_zeros, extremes, infinity, nan };

void fill(double* a, int n, Special special) {
  for (int k = 0; k < n; ++k)
    a[k] = (k % 3 == 0 ? -1.0 : 1.0) * (0.37 + k) * (k % 5 == 0 ? 1e6 : 1.0);
  const double values[][3] = {{0.0, 0.0, 0.0},
                              {-0.0, 0.0, -0.0},
                              {4.9e-324, -1.7e308, 1.5e308},
                              {inf, -inf, 2.0},
                              {nan, 1.0, -nan}};
  if (special == Special::none) return;
  for (int k = 0; k < n; k += 5) a[k] = values[static_cast<int>(special)][k % 3];
  if (special == Special::signed_zeros)
    for (int k = 1; k < n; k += 2) a[k] = -0.0;  // whole runs of negative zeros
}

// Frames whose direction cosines are all non-zero, exactly 0 and 1, and hold negative zeros.
std::unique_ptr<SolverState> framed_member(int which) {
  using element_fixture::one_member;
  if (which == 0) return element_fixture::skew_member();
  if (which == 1) return element_fixture::aligned_member(1000.0);
  return one_member({0, 0, 0}, {-1000, 0, 0}, {0, 0, 500});
}

TEST(TransformProducts, EqualThePlainProductsToTheBit) {
  const Special specials[] = {Special::none, Special::signed_zeros, Special::extremes,
                              Special::infinity, Special::nan};
  for (int frame = 0; frame < 3; ++frame) {
    auto s = framed_member(frame);
    for (Special special : specials) {
      SCOPED_TRACE(::testing::Message()
                   << "frame " << frame << ", values " << static_cast<int>(special));
      double a[12][12], want[12][12], got[12][12];
      fill(&a[0][0], 144, special);
      EXPECT_EQ(all_finite(&a[0][0], 144), special != Special::infinity && special != Special::nan);
      for (int rows : {4, 12}) {
        plain_times_transform(s->geom, &a[0][0], rows, &want[0][0]);
        times_transform(1, &a[0][0], rows, s->geom, &got[0][0]);
        for (int r = 0; r < rows; ++r)
          for (int j = 0; j < 12; ++j)
            ASSERT_EQ(bits(got[r][j]), bits(want[r][j])) << rows << " rows: " << r << "," << j;
      }
      // T^T a: the plain product is a's transpose times T, transposed back.
      double at[12][12], want_t[12][12];
      for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 12; ++j) at[i][j] = a[j][i];
      plain_times_transform(s->geom, &at[0][0], 12, &want_t[0][0]);
      ElementMatrix out;
      transform_transposed_times(1, a, s->geom, all_entries(), out);
      for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j)
          ASSERT_EQ(bits(out(i, j)), bits(want_t[j - 1][i - 1])) << "T^T a: " << i << "," << j;
    }
  }
}

using StoredEntriesTest = solver_test::ScratchDirTest;

TEST_F(StoredEntriesTest, TheUpperTriangleInTheElementsOwnNumbering) {
  using store_test::ModelTopology;
  // End J numbered before end I, and restrained equations that interleave the two ends.
  auto s = store_test::build_store(ModelTopology{3, {{2, 1}, {2, 3}}, {{2, 4}, {1, 2}, {3, 1}}});
  for (int32_t e = 1; e <= 2; ++e) {
    StoredEntries entries;
    find_stored_entries(e, s->store, entries);
    int listed = 0;
    for (int i = 1; i <= 12; ++i) {
      int32_t previous = 0;
      for (int n = entries.first[i - 1]; n < entries.first[i]; ++n, ++listed) {
        const int32_t c = entries.eqs(entries.col[n]);
        EXPECT_GE(c, entries.eqs(i)) << e << ": row " << i;
        EXPECT_GT(c, previous) << e << ": row " << i << " out of equation order";
        previous = c;
      }
    }
    EXPECT_EQ(listed, 78) << e;  // twelve distinct equations: the diagonal and 66 above it
    EXPECT_EQ(entries.count(), 78) << e;
  }
}

}  // namespace
