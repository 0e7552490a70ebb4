// The node-block product against the row-by-row product, bit for bit, on awkward patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "node_blocks.hpp"
#include "store_test_support.hpp"

namespace {

using store_test::ModelTopology;

// The free part of a store as the solve receives it: rows 1..n, tables indexed from 1.
struct Pattern {
  int32_t n = 0;
  std::vector<int32_t> columns, row_first, row_free_last;  // element 0 is position/row 1
  int32_t col(int32_t pos) const { return columns[pos - 1]; }
};

Pattern free_part(const SparseStore& st, int32_t n) {
  Pattern p;
  p.n = n;
  p.columns.assign(st.col_index.data(), st.col_index.data() + st.lenk);
  p.row_first.assign(st.row_first.data(), st.row_first.data() + n);
  p.row_free_last.assign(st.row_free_last.data(), st.row_free_last.data() + n);
  return p;
}

// A pattern written row by row; `gap` positions follow each row, as restrained columns do.
Pattern rows_of(const std::vector<std::vector<int32_t>>& rows, int32_t gap = 0) {
  Pattern p;
  p.n = static_cast<int32_t>(rows.size());
  for (const auto& row : rows) {
    p.row_first.push_back(static_cast<int32_t>(p.columns.size()) + 1);
    p.columns.insert(p.columns.end(), row.begin(), row.end());
    p.row_free_last.push_back(static_cast<int32_t>(p.columns.size()));
    p.columns.insert(p.columns.end(), gap, p.n + 1);
  }
  return p;
}

// The row-by-row product: out = out + A v (or out - A v), then w.v and v.out in row order.
ProductDots plain_product(bool subtract, const Pattern& pat, const std::vector<double>& a,
                          const std::vector<double>& v, std::vector<double>& out,
                          const std::vector<double>& w) {
  for (int32_t i = 1; i <= pat.n; ++i) {
    const int32_t first = pat.row_first[i - 1];
    const int32_t last = pat.row_free_last[i - 1];
    if (first > last) continue;
    const double vi = v[i - 1];
    double sum = a[first - 1] * v[pat.col(first) - 1];
    for (int32_t m = first + 1; m <= last; ++m) {
      const int32_t j = pat.col(m) - 1;
      sum += a[m - 1] * v[j];
      if (subtract)
        out[j] -= a[m - 1] * vi;
      else
        out[j] += a[m - 1] * vi;
    }
    if (subtract)
      out[i - 1] -= sum;
    else
      out[i - 1] += sum;
  }
  ProductDots dots{0.0, 0.0};
  for (int32_t i = 0; i < pat.n; ++i) {
    dots.wv += w[i] * v[i];
    dots.vout += v[i] * out[i];
  }
  return dots;
}

// Values of both signs over sixty binary orders of magnitude, with zeros of both signs, so
// that any change in the order of additions shows in the last bits; with zeros_only, zeros
// of random sign alone, whose sums keep a sign that only the exact order of additions gives.
std::vector<double> awkward_values(std::size_t count, uint32_t seed, bool zeros_only = false) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> kind(0, 15), exponent(-30, 30);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::vector<double> x(count);
  for (double& e : x) {
    const int k = kind(gen);
    if (zeros_only)
      e = k % 2 ? -0.0 : 0.0;
    else if (k == 0)
      e = 0.0;
    else if (k == 1)
      e = -0.0;
    else
      e = (k % 2 ? -1.0 : 1.0) * std::ldexp(mantissa(gen), exponent(gen));
  }
  return x;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::unique_ptr<NodeBlocks> arranged(const Pattern& pat) {
  auto blocks = std::make_unique<NodeBlocks>();
  arrange_node_blocks(pat.columns.data(), pat.n, pat.row_first.data(), pat.row_free_last.data(),
                      *blocks);
  return blocks;
}

// Both products, adding and subtracting, on several sets of values; every result bit for bit.
void expect_same_as_plain(const Pattern& pat, const NodeBlocks& blocks) {
  const std::size_t len = static_cast<std::size_t>(pat.n);
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    const bool zeros = seed > 4;
    const std::vector<double> a = awkward_values(pat.columns.size(), seed, zeros);
    const std::vector<double> v = awkward_values(len, seed + 100, zeros);
    const std::vector<double> w = awkward_values(len, seed + 200, zeros);
    const std::vector<double> start = awkward_values(len, seed + 300, zeros);
    // Adding, subtracting, and adding while the vector is formed as w + beta v on the way.
    enum Mode { add, subtract, add_updating };
    for (const Mode mode : {add, subtract, add_updating}) {
      const double beta = zeros ? -0.0 : -0.3728;
      std::vector<double> expected = start, got = start;
      std::vector<double> v_expected = v, v_got = v;
      if (mode == add_updating)
        for (std::size_t i = 0; i < len; ++i) v_expected[i] = w[i] + beta * v_expected[i];
      const ProductDots plain = plain_product(mode == subtract, pat, a, v_expected, expected, w);
      ProductDots dots{0.0, 0.0};
      if (mode == subtract)
        blocked_product_subtract(blocks, a.data(), pat.columns.data(), v.data(), got.data());
      else if (mode == add)
        dots = blocked_product_add(blocks, a.data(), pat.columns.data(), v.data(), got.data(),
                                   w.data());
      else
        dots = blocked_product_add_updating(blocks, a.data(), pat.columns.data(), v_got.data(),
                                            got.data(), w.data(), beta);
      const char* name = mode == add ? "adding" : mode == subtract ? "subtracting" : "updating";
      for (std::size_t i = 0; i < len; ++i) {
        ASSERT_TRUE(same_bits(expected[i], got[i]))
            << "row " << i + 1 << ", " << name << ", seed " << seed << ": " << expected[i] << " vs "
            << got[i];
        ASSERT_TRUE(same_bits(v_expected[i], v_got[i]))
            << "vector entry " << i + 1 << ", " << name << ", seed " << seed;
      }
      if (mode != subtract) {
        EXPECT_TRUE(same_bits(plain.wv, dots.wv)) << name << ": " << plain.wv << " vs " << dots.wv;
        EXPECT_TRUE(same_bits(plain.vout, dots.vout))
            << name << ": " << plain.vout << " vs " << dots.vout;
      }
    }
  }
}

// The tower of the step benchmark: 880 nodes, 1000 members, 5000 free equations.
ModelTopology tower() {
  constexpr int px = 8, py = 5, lv = 22;
  const auto node = [](int cx, int cy, int level) { return (cy * px + cx) * lv + level + 1; };
  ModelTopology m;
  m.nnode = px * py * lv;
  auto add = [&](int a, int b) {
    if (m.elements.size() < 1000) m.elements.emplace_back(a, b);
  };
  for (int cy = 0; cy < py; ++cy)
    for (int cx = 0; cx < px; ++cx)
      for (int level = 0; level + 1 < lv; ++level)
        add(node(cx, cy, level), node(cx, cy, level + 1));
  for (int level = 21; level >= 1; level -= 7) {
    for (int cy = 0; cy < py; ++cy)
      for (int cx = 0; cx + 1 < px; ++cx) add(node(cx, cy, level), node(cx + 1, cy, level));
    for (int cy = 0; cy + 1 < py; ++cy)
      for (int cx = 0; cx < px; ++cx) add(node(cx, cy, level), node(cx, cy + 1, level));
  }
  for (int cy = 0; cy + 1 < py; ++cy)
    for (int cx = 0; cx + 1 < px; ++cx) add(node(cx, cy, lv - 1), node(cx + 1, cy + 1, lv - 1));
  for (int c = 0; c < px * py; ++c) {
    for (int k = 1; k <= 6; ++k) m.restraints.emplace_back(c * lv + 1, k);
    m.restraints.emplace_back(c * lv + lv, 6);
  }
  return m;
}

class NodeBlockStore : public solver_test::ScratchDirTest {};

TEST_F(NodeBlockStore, ProductMatchesTheRowByRowProductOnStoresOfModels) {
  struct Case {
    std::string name;
    ModelTopology model;
  };
  const std::vector<Case> cases = {
      {"one member, nothing restrained", {2, {{1, 2}}, {}}},
      {"restrained components interleaved in the nodes",
       {4, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}, {{2, 2}, {2, 5}, {3, 1}, {3, 6}, {4, 3}, {1, 4}}}},
      {"end J numbered before end I, members between distant nodes",
       {6, {{6, 1}, {5, 2}, {4, 3}, {3, 1}, {2, 6}, {1, 5}}, {{3, 3}}}},
      {"a node on no element, its rows empty", {4, {{1, 2}, {2, 4}}, {{1, 1}}}},
      {"a star: one node tied to all others",
       {7, {{4, 1}, {4, 2}, {4, 3}, {4, 5}, {4, 6}, {4, 7}}, {{1, 1}, {7, 2}}}},
      {"one free equation",
       {2,
        {{1, 2}},
        {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 6}}}},
      {"the largest model", tower()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arrangement that the pattern left in the store.
    const auto s = store_test::build_store(c.model);
    ASSERT_EQ(s->store.free_blocks.n, s->run.neq);
    expect_same_as_plain(free_part(s->store, s->run.neq), s->store.free_blocks);
  }
}

TEST_F(NodeBlockStore, LargestModelIsWorkedInBlocksOfItsNodes) {
  const auto s = store_test::build_store(tower());
  const NodeBlocks* blocks = &s->store.free_blocks;
  ASSERT_EQ(blocks->n, 5000);
  EXPECT_TRUE(blocks->forward);
  // 800 nodes with six free components, 40 column heads with five; every row in a block.
  int32_t rows = 0, six = 0, five = 0;
  for (int32_t k = 0; k < blocks->block_count; ++k) {
    const NodeBlock& b = blocks->blocks[k];
    EXPECT_EQ(b.first_row, rows + 1);
    rows += b.rows;
    six += b.rows == 6;
    five += b.rows == 5;
  }
  EXPECT_EQ(rows, 5000);
  EXPECT_EQ(six, 800);
  EXPECT_EQ(five, 40);
}

TEST(NodeBlocks, ProductMatchesTheRowByRowProductOnHandMadePatterns) {
  struct Case {
    std::string name;
    std::vector<std::vector<int32_t>> rows;
    int32_t gap;
  };
  const std::vector<Case> cases = {
      {"one equation", {{1}}, 0},
      {"a full block and its shared columns",
       {{1, 2, 3, 4, 5}, {2, 3, 4, 5}, {3, 4, 5}, {4, 5}, {5}},
       0},
      {"rows spaced by restrained columns",
       {{1, 2, 3, 5, 6}, {2, 3, 5, 6}, {3, 5, 6}, {4}, {5, 6}, {6}},
       3},
      {"rows without their diagonal in front", {{2, 3}, {2, 3}, {3, 4}, {4, 5, 6}, {6}, {6}}, 0},
      {"empty rows between blocks", {{1, 2, 4}, {2, 4}, {}, {4}, {}}, 1},
      {"a row whose columns go back to earlier rows", {{1, 2, 3}, {2, 3}, {3, 1}, {4, 2}}, 0},
      {"a row with a column twice", {{1, 3, 3}, {2}, {3}}, 0},
      {"seven rows of one triangle, more than a block holds",
       {{1, 2, 3, 4, 5, 6, 7, 9},
        {2, 3, 4, 5, 6, 7, 9},
        {3, 4, 5, 6, 7, 9},
        {4, 5, 6, 7, 9},
        {5, 6, 7, 9},
        {6, 7, 9},
        {7, 9},
        {8},
        {9}},
       2},
      {"rows of one node whose shared columns differ",
       {{1, 2, 3, 5}, {2, 3, 4}, {3, 5}, {4}, {5}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Pattern pat = rows_of(c.rows, c.gap);
    expect_same_as_plain(pat, *arranged(pat));
  }
}

TEST(NodeBlocks, RowsOutsideTheBlockFormAreWorkedOneByOne) {
  // Row 1 has no diagonal in front, row 3 reaches back to row 1: neither can join a block,
  // and the backward column keeps the dot products out of the sweep.
  const auto blocks = arranged(rows_of({{2, 3}, {2, 3}, {3, 1}, {4}}));
  ASSERT_EQ(blocks->block_count, 4);
  EXPECT_EQ(blocks->blocks[0].rows, 0);
  EXPECT_EQ(blocks->blocks[1].rows, 1);
  EXPECT_EQ(blocks->blocks[2].rows, 0);
  EXPECT_FALSE(blocks->forward);
}

// One block per row at the most: as many rows as there are blocks fill them all, one more
// stops the program before a block is written past the end.
TEST(NodeBlocksDeathTest, ArrangementStaysWithinItsBlocks) {
  std::vector<std::vector<int32_t>> rows;
  for (int32_t i = 1; i <= max_node_blocks; ++i) rows.push_back({i});
  const Pattern full = rows_of(rows);
  const auto blocks = arranged(full);
  EXPECT_EQ(blocks->block_count, max_node_blocks);
  expect_same_as_plain(full, *blocks);

  rows.push_back({max_node_blocks + 1});
  const Pattern over = rows_of(rows);
  EXPECT_DEATH(arranged(over), "internal error: 5001 rows for 5000 node blocks");
}

}  // namespace
