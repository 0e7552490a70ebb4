// Diagonally scaled conjugate gradients on the free-free part of the sparse symmetric store.
#include "cg_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "node_blocks.hpp"
#include "records.hpp"

namespace {

// The work set of the static solve; the Newmark step owns another.
CgWorkSet g_static_work;

// The rows of the free part grouped by node, arranged anew for the pattern of each solve.
NodeBlocks g_blocks;

}  // namespace

double cg_tolerance(int32_t precision) {
  switch (precision) {
    case precision_high: return 1e-14;
    case precision_medium_high: return 1e-6;
    case precision_medium: return 1e-3;
    case precision_low: return 0.1;
    default:
      // A code beyond the table keeps to the nearest end of the precision scale.
      return precision < precision_high ? 1e-14 : 0.1;
  }
}

[[noreturn]] void report_not_converged() {
  // Console first, then the report; the failed step leaves no results behind.
  static const Layout console_layout("(/,TR1,\"The solution is still not converged!\")");
  static const Layout report_layout("(/,\"The solution is still not converged!\")");
  stop_run(console_layout, report_layout);
}

void cg_solve_core(Table<double, maxlenk>& values, const Table<int32_t, maxlenk>& columns,
                   const int32_t& n, const Table<int32_t, max_rows>& row_first,
                   const Table<int32_t, max_rows>& row_free_last, Table<double, max_dofs>& rhs,
                   Table<double, maxlena>& solution, int32_t& iter_limit, const double& tolerance,
                   int32_t& status, CgWorkSet& work) {
  if (iter_limit < 0 || n < 2) {
    status = cg_bad_arguments;
    return;
  }
  const int32_t limit = std::min(iter_limit, (3 * n) / 2);
  iter_limit = limit;
  arrange_node_blocks(columns.data(), n, row_first.data(), row_free_last.data(), g_blocks);

  const OneBased a{values.data()};
  const OneBased col{columns.data()};
  const OneBased first{row_first.data()};
  const OneBased free_last{row_free_last.data()};
  const OneBased b{rhs.data()};
  const OneBased x{solution.data()};
  const OneBased r{work.cg_residual.data()};
  const OneBased p{work.cg_direction.data()};
  const OneBased q{work.cg_product.data()};
  const OneBased d{work.cg_scale.data()};

  // The matrix is Jacobi-scaled so that its diagonal is one; the residual test then compares
  // scaled norms, which makes the tolerance independent of the units of each equation.
  double bb = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    // A free row without its diagonal (a node on no element) has no stiffness: it counts as
    // a zero diagonal, which ends in non-convergence instead of reading another row's entry.
    const int32_t f = first[i];
    const double diagonal = (f <= free_last[i] && col[f] == i) ? a[f] : 0.0;
    d[i] = 1.0 / std::sqrt(diagonal);
    b[i] = b[i] * d[i];
    bb += b[i] * b[i];
    q[i] = x[i];  // the start value as handed in, kept in case it already solves the system
    x[i] = x[i] / d[i];
    r[i] = b[i];
  }
  for (int32_t i = 1; i <= n; ++i) {
    const double di = d[i];
    for (int32_t m = first[i]; m <= free_last[i]; ++m) a[m] = (a[m] * di) * d[col[m]];
  }

  // Initial residual r = b - A x.
  blocked_product_subtract(g_blocks, values.data(), columns.data(), x.base, r.base);

  double rr0 = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    p[i] = r[i];
    rr0 += r[i] * r[i];
  }

  if (bb == 0.0) {
    // Nothing loads the system: its solution is zero.
    for (int32_t i = 1; i <= n; ++i) x[i] = 0.0;
    status = cg_converged;
    return;
  }
  if (rr0 == 0.0) {
    // The start value already balances the load; iterating would divide 0 by 0.
    for (int32_t i = 1; i <= n; ++i) x[i] = q[i];
    status = cg_converged;
    return;
  }

  const double threshold = (bb * tolerance) * tolerance;
  for (int32_t i = 1; i <= n; ++i) q[i] = 0.0;
  int32_t k = 0;
  double beta = 0.0;
  for (;;) {
    ++k;
    // q = A p, with r.p and p.q formed in the same sweep, row by row in ascending order;
    // from the second iteration on, p = r + beta p is formed in that sweep too.
    const ProductDots dots =
        k == 1
            ? blocked_product_add(g_blocks, values.data(), columns.data(), p.base, q.base, r.base)
            : blocked_product_add_updating(g_blocks, values.data(), columns.data(), p.base, q.base,
                                           r.base, beta);
    const double rp = dots.wv;
    const double pq = dots.vout;
    const double alpha = rp / pq;
    // The two sums of this pass are chains of additions that no reordering may shorten;
    // clearing q for the next product rides along while they run.
    double rr = 0.0;
    double rq = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      const double qi = q[i];
      x[i] += alpha * p[i];
      r[i] -= alpha * qi;
      rr += r[i] * r[i];
      rq += r[i] * qi;
      q[i] = 0.0;
    }
    if (threshold > rr) {
      status = cg_converged;
      break;
    }
    beta = rq / (-pq);
    if (k > limit) {
      iter_limit = k;
      status = cg_iteration_limit;
      break;
    }
  }
  for (int32_t i = 1; i <= n; ++i) x[i] = x[i] * d[i];
}

void cg_solve(SparseStore& store, int32_t n, Table<double, max_dofs>& rhs,
              Table<double, maxlena>& solution, int32_t precision) {
  const double tolerance = cg_tolerance(precision);
  int32_t limit = max_cg_iter;
  int32_t status = 0;
  cg_solve_core(store.stiff_values, store.col_index, n, store.row_first, store.row_free_last, rhs,
                solution, limit, tolerance, status, g_static_work);
  if (status == cg_iteration_limit) report_not_converged();
}
