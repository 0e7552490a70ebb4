// Node blocks of the sparse store's free part, and the symmetric product over them.
//
// Order of additions, as in the plain row-by-row product: a row's gather sum starts with its
// diagonal and adds its entries in store order; each column receives the scatter of the rows
// in ascending row order, and a row's own gather sum comes last. Within a block the rows'
// sums are independent chains, and so are the columns of a run: those are what the vectors
// of two doubles work on together, two rows by two columns at a time. Multiply and add stay
// two operations, each rounded as in the plain product.
#include "node_blocks.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "double_pairs.hpp"
#include "exit_paths.hpp"

void arrange_node_blocks(const int32_t* columns, int32_t n, const int32_t* row_first,
                         const int32_t* row_free_last, NodeBlocks& nb) {
  // One block per row at the most: rows within the capacity never overrun the blocks.
  if (n > max_node_blocks) {
    std::fputs(message_line("internal error: " + std::to_string(n) + " rows for " +
                            std::to_string(max_node_blocks) + " node blocks")
                   .c_str(),
               stderr);
    std::abort();
  }
  const auto col = [&](int32_t pos) { return columns[pos - 1]; };
  const auto first = [&](int32_t i) { return row_first[i - 1]; };
  const auto length = [&](int32_t i) {
    const int32_t len = row_free_last[i - 1] - row_first[i - 1] + 1;
    return len > 0 ? len : 0;
  };

  nb.n = n;
  nb.block_count = 0;
  nb.run_count = 0;
  nb.forward = true;
  // A row outside the block form: does it scatter back into an earlier row?
  const auto check_forward = [&](int32_t i) {
    for (int32_t m = first(i); m < first(i) + length(i); ++m)
      if (col(m) < i) nb.forward = false;
  };

  int32_t i = 1;
  while (i <= n) {
    NodeBlock& b = nb.blocks[nb.block_count++];
    const int32_t f = first(i);
    const int32_t len = length(i);
    const int32_t reach_before = nb.block_count > 1 ? nb.blocks[nb.block_count - 2].reach : 0;
    b = NodeBlock{i, 0, f, 0, len, nb.run_count, nb.run_count, reach_before};
    // A row worked entry by entry reads its own entry of the vector and those of its columns.
    const auto plain_row = [&]() {
      check_forward(i);
      int32_t reach = b.reach > i ? b.reach : i;
      for (int32_t m = f; m < f + len; ++m) reach = col(m) > reach ? col(m) : reach;
      b.reach = reach < n ? reach : n;
      ++i;
    };
    if (len == 0 || col(f) != i) {
      plain_row();  // no diagonal in front
      continue;
    }
    // Rows of one node: the diagonal row's columns run on consecutively, and each next row
    // holds the same columns from its own diagonal on, at the same distance in the store.
    int32_t rows = 1;
    int32_t step = 0;
    while (rows < max_block_rows && rows < len && i + rows <= n && col(f + rows) == i + rows) {
      const int32_t r = i + rows;
      const int32_t fr = first(r);
      if (length(r) != len - rows) break;
      if (rows == 1) {
        step = fr - f;
        if (step < len) break;
      } else if (fr != first(r - 1) + step - (rows - 1)) {
        break;
      }
      const std::size_t bytes = sizeof(int32_t) * static_cast<std::size_t>(len - rows);
      if (std::memcmp(&columns[fr - 1], &columns[f + rows - 1], bytes) != 0) break;
      ++rows;
    }
    // The shared columns must lie beyond the block and ascend, so that no column of the
    // block's rows is reached twice or out of row order.
    bool ascending = nb.run_count + (len - rows) <= max_column_runs;
    for (int32_t m = f + rows, prev = i + rows - 1; m < f + len && ascending; ++m) {
      ascending = col(m) > prev;
      prev = col(m);
    }
    if (!ascending) {
      plain_row();
      continue;
    }
    for (int32_t m = f + rows; m < f + len; ++m) {
      ColumnRun* last = nb.run_count > b.run_begin ? &nb.runs[nb.run_count - 1] : nullptr;
      if (last != nullptr && col(m) == last->first_col + last->width)
        ++last->width;
      else
        nb.runs[nb.run_count++] = ColumnRun{col(m), 1};
    }
    b.rows = rows;
    b.row_step = step;
    b.shared = len - rows;
    b.run_end = nb.run_count;
    const int32_t last_col = b.shared > 0 ? col(f + len - 1) : i + rows - 1;
    const int32_t reach = last_col > b.reach ? last_col : b.reach;
    b.reach = reach < n ? reach : n;
    i += rows;
  }
}

namespace {

template <bool Sub, class V>
inline V accumulate(V acc, V term) {
  if constexpr (Sub)
    return acc - term;
  else
    return acc + term;
}

// The gather sums of a block's rows: two rows to a vector, and an odd last row alone.
template <int H>
struct Gather {
  static constexpr int pairs = H / 2;
  d2 pair[pairs > 0 ? pairs : 1];
  double last;
};

// Columns k, k+1 of the shared part, every row of the block in ascending order for the
// scatter into the columns.
template <int H, bool Sub>
[[gnu::always_inline]] inline void columns2(const double* const* row, int32_t k, const double* vc,
                                            double* oc, const double* vt, Gather<H>& g) {
  const d2 vv = load_pair(vc);
  d2 ov = load_pair(oc);
  const d2 v0 = splat(vv[0]);
  const d2 v1 = splat(vv[1]);
#pragma GCC unroll 8
  for (int p = 0; p < H / 2; ++p) {
    const int t = 2 * p;
    const d2 a0 = load_pair(row[t] + k);
    const d2 a1 = load_pair(row[t + 1] + k);
    ov = accumulate<Sub>(ov, a0 * splat(vt[t]));
    ov = accumulate<Sub>(ov, a1 * splat(vt[t + 1]));
    // (row t, row t+1) of column k, then of column k+1.
    g.pair[p] = g.pair[p] + __builtin_shufflevector(a0, a1, 0, 2) * v0;
    g.pair[p] = g.pair[p] + __builtin_shufflevector(a0, a1, 1, 3) * v1;
  }
  if constexpr (H % 2 == 1) {
    const d2 a = load_pair(row[H - 1] + k);
    ov = accumulate<Sub>(ov, a * splat(vt[H - 1]));
    const d2 prod = a * vv;
    g.last = g.last + prod[0];
    g.last = g.last + prod[1];
  }
  store_pair(oc, ov);
}

// Column k of the shared part, every row of the block.
template <int H, bool Sub>
[[gnu::always_inline]] inline void column1(const double* const* row, int32_t k, const double* vc,
                                           double* oc, const double* vt, Gather<H>& g) {
  const double vj = vc[0];
  double oj = oc[0];
#pragma GCC unroll 8
  for (int p = 0; p < H / 2; ++p) {
    const int t = 2 * p;
    const double a0 = row[t][k];
    const double a1 = row[t + 1][k];
    oj = Sub ? oj - a0 * vt[t] : oj + a0 * vt[t];
    oj = Sub ? oj - a1 * vt[t + 1] : oj + a1 * vt[t + 1];
    g.pair[p] = g.pair[p] + d2{a0, a1} * vj;
  }
  if constexpr (H % 2 == 1) {
    const double a = row[H - 1][k];
    oj = Sub ? oj - a * vt[H - 1] : oj + a * vt[H - 1];
    g.last = g.last + a * vj;
  }
  oc[0] = oj;
}

// One block of H rows. With Dots, the rows' terms of w.v and v.out follow: the rows are
// complete once their block is done, since no later row scatters into them. The two sums come
// in and go out as one vector (lane 0 w.v, lane 1 v.out), so that they stay in a register
// from block to block.
template <int H, bool Sub, bool Dots>
[[gnu::noinline]] d2 block_product(const NodeBlock& b, const ColumnRun* runs, const double* values,
                                   const double* v, double* out, const double* w, d2 dots) {
  constexpr int P = H / 2;
  const double* vb = v + (b.first_row - 1);
  double* ob = out + (b.first_row - 1);
  const double* row[H];
  double vt[H];
  int32_t pos = b.first_pos;
#pragma GCC unroll 8
  for (int t = 0; t < H; ++t) {
    row[t] = values + (pos - 1);
    pos += b.row_step - t;
    vt[t] = vb[t];
  }
  // The block's rows as columns, in pairs: what earlier rows scattered into them, and what
  // the rows of this block before them scatter.
  d2 own[P > 0 ? P : 1];
  double own_last = 0.0;
#pragma GCC unroll 8
  for (int p = 0; p < P; ++p) own[p] = load_pair(ob + 2 * p);
  if constexpr (H % 2 == 1) own_last = ob[H - 1];

  // The node's own triangle, a pair of rows at a time: the pair's own 2 x 2 corner, then the
  // 2 x 2 tiles of the later pairs, then the odd last column.
  Gather<H> g;
#pragma GCC unroll 8
  for (int p = 0; p < P; ++p) {
    const int t0 = 2 * p;
    const int t1 = t0 + 1;
    const double* a0 = row[t0];
    const double* a1 = row[t1];
    double s0 = a0[0] * vt[t0];
    s0 = s0 + a0[1] * vt[t1];
    const double s1 = a1[0] * vt[t1];
    own[p] = d2{own[p][0], Sub ? own[p][1] - a0[1] * vt[t0] : own[p][1] + a0[1] * vt[t0]};
    g.pair[p] = d2{s0, s1};
    const d2 v0 = splat(vt[t0]);
    const d2 v1 = splat(vt[t1]);
#pragma GCC unroll 8
    for (int q = p + 1; q < P; ++q) {
      const d2 x0 = load_pair(a0 + (2 * q - t0));
      const d2 x1 = load_pair(a1 + (2 * q - t1));
      own[q] = accumulate<Sub>(own[q], x0 * v0);
      own[q] = accumulate<Sub>(own[q], x1 * v1);
      g.pair[p] = g.pair[p] + __builtin_shufflevector(x0, x1, 0, 2) * splat(vt[2 * q]);
      g.pair[p] = g.pair[p] + __builtin_shufflevector(x0, x1, 1, 3) * splat(vt[2 * q + 1]);
    }
    if constexpr (H % 2 == 1) {
      const double x0 = a0[H - 1 - t0];
      const double x1 = a1[H - 1 - t1];
      own_last = Sub ? own_last - x0 * vt[t0] : own_last + x0 * vt[t0];
      own_last = Sub ? own_last - x1 * vt[t1] : own_last + x1 * vt[t1];
      g.pair[p] = g.pair[p] + d2{x0, x1} * vt[H - 1];
    }
  }
  if constexpr (H % 2 == 1) g.last = row[H - 1][0] * vt[H - 1];
#pragma GCC unroll 8
  for (int t = 0; t < H; ++t) row[t] += H - t;

  // The shared columns, run by run, with one index per run.
  int32_t off = 0;
  for (int32_t r = b.run_begin; r < b.run_end; ++r) {
    const double* vc = v + (runs[r].first_col - 1);
    double* oc = out + (runs[r].first_col - 1);
    const int32_t width = runs[r].width;
    int32_t k = 0;
    for (; k + 2 <= width; k += 2) columns2<H, Sub>(row, off + k, vc + k, oc + k, vt, g);
    if (k < width) column1<H, Sub>(row, off + k, vc + k, oc + k, vt, g);
    off += width;
  }

#pragma GCC unroll 8
  for (int p = 0; p < P; ++p) store_pair(ob + 2 * p, accumulate<Sub>(own[p], g.pair[p]));
  if constexpr (H % 2 == 1) ob[H - 1] = Sub ? own_last - g.last : own_last + g.last;
  if constexpr (Dots) {
    const double* wb = w + (b.first_row - 1);
#pragma GCC unroll 8
    for (int t = 0; t < H; ++t) dots = dots + d2{wb[t], vt[t]} * d2{vt[t], ob[t]};
  }
  return dots;
}

// A row outside the block form, entry by entry through the column index.
template <bool Sub, bool Dots>
[[gnu::noinline]] d2 plain_row(const NodeBlock& b, const double* values, const int32_t* columns,
                               const double* v, double* out, const double* w, d2 dots) {
  const int32_t i = b.first_row - 1;
  if (b.shared > 0) {
    const double* a = values + (b.first_pos - 1);
    const int32_t* col = columns + (b.first_pos - 1);
    const double vi = v[i];
    double s = a[0] * v[col[0] - 1];
    for (int32_t m = 1; m < b.shared; ++m) {
      const int32_t j = col[m] - 1;
      s = s + a[m] * v[j];
      out[j] = Sub ? out[j] - a[m] * vi : out[j] + a[m] * vi;
    }
    out[i] = Sub ? out[i] - s : out[i] + s;
  }
  if constexpr (Dots) dots = dots + d2{w[i], v[i]} * d2{v[i], out[i]};
  return dots;
}

// Makes v_i = w_i + beta v_i for the entries from `done` up to `reach` (0-based, exclusive).
inline void update_direction(double* v, const double* w, double beta, int32_t& done,
                             int32_t reach) {
  for (; done < reach; ++done) v[done] = w[done] + beta * v[done];
}

// With Update, `direction` is v itself, written entry by entry ahead of the sweep.
template <bool Sub, bool Dots, bool Update>
ProductDots sweep_blocks(const NodeBlocks& nb, const double* values, const int32_t* columns,
                         const double* v, double* out, const double* w, double* direction,
                         double beta) {
  if (Dots && !nb.forward) {
    // Some row scatters backwards: the dots wait until every row is complete.
    sweep_blocks<Sub, false, Update>(nb, values, columns, v, out, w, direction, beta);
    ProductDots dots{0.0, 0.0};
    for (int32_t i = 0; i < nb.n; ++i) {
      dots.wv = dots.wv + w[i] * v[i];
      dots.vout = dots.vout + v[i] * out[i];
    }
    return dots;
  }
  const ColumnRun* runs = nb.runs;
  d2 dots{0.0, 0.0};
  int32_t done = 0;
  for (int32_t k = 0; k < nb.block_count; ++k) {
    const NodeBlock& b = nb.blocks[k];
    if constexpr (Update) update_direction(direction, w, beta, done, b.reach);
    switch (b.rows) {
      case 0: dots = plain_row<Sub, Dots>(b, values, columns, v, out, w, dots); break;
      case 1: dots = block_product<1, Sub, Dots>(b, runs, values, v, out, w, dots); break;
      case 2: dots = block_product<2, Sub, Dots>(b, runs, values, v, out, w, dots); break;
      case 3: dots = block_product<3, Sub, Dots>(b, runs, values, v, out, w, dots); break;
      case 4: dots = block_product<4, Sub, Dots>(b, runs, values, v, out, w, dots); break;
      case 5: dots = block_product<5, Sub, Dots>(b, runs, values, v, out, w, dots); break;
      default: dots = block_product<6, Sub, Dots>(b, runs, values, v, out, w, dots); break;
    }
  }
  if constexpr (Update) update_direction(direction, w, beta, done, nb.n);
  return ProductDots{dots[0], dots[1]};
}

}  // namespace

ProductDots blocked_product_add(const NodeBlocks& blocks, const double* values,
                                const int32_t* columns, const double* v, double* out,
                                const double* w) {
  return sweep_blocks<false, true, false>(blocks, values, columns, v, out, w, nullptr, 0.0);
}

ProductDots blocked_product_add_updating(const NodeBlocks& blocks, const double* values,
                                         const int32_t* columns, double* v, double* out,
                                         const double* w, double beta) {
  return sweep_blocks<false, true, true>(blocks, values, columns, v, out, w, v, beta);
}

void blocked_product_subtract(const NodeBlocks& blocks, const double* values,
                              const int32_t* columns, const double* v, double* out) {
  sweep_blocks<true, false, false>(blocks, values, columns, v, out, nullptr, nullptr, 0.0);
}
