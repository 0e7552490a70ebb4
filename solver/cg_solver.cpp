// Diagonally scaled conjugate gradients on the free-free part of the sparse symmetric store.
#include "cg_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "node_blocks.hpp"
#include "options.hpp"

double cg_tolerance(int32_t precision) {
  static constexpr double tolerances[] = {1e-14, 1e-6, 1e-3, 0.1};  // precision_high..low
  static_assert(std::size(tolerances) == precision_low - precision_high + 1);
  // A code beyond the table keeps to the nearest end of the precision scale.
  return tolerances[std::clamp<int32_t>(precision, precision_high, precision_low) - precision_high];
}

DiagonalFault diagonal_fault(double diagonal) {
  if (!std::isfinite(diagonal)) return DiagonalFault::not_finite;
  if (diagonal == 0.0) return DiagonalFault::zero;
  if (diagonal < 0.0) return DiagonalFault::negative;
  return DiagonalFault::none;
}

namespace {

void record_fault(DiagonalFaults& faults, int32_t equation, DiagonalFault kind) {
  if (faults.count < DiagonalFaults::listed) {
    faults.equation[faults.count] = equation;
    faults.kind[faults.count] = kind;
  }
  ++faults.count;
  faults.found[static_cast<int>(kind)] = true;
}

// The vectors of one solve, entries 1..n: b and x as the caller holds them, then the work set.
struct CgVectors {
  OneBased<double> b, x, r, p, q, d;
};

// The matrix is Jacobi-scaled so that its diagonal is one; the residual test then compares
// scaled norms, which makes the tolerance independent of the units of each equation. Scales b
// and the matrix, turns x into the scaled unknowns, sets r = b and keeps the start value as
// handed in in q. Notes every diagonal that cannot be scaled. Returns b.b of the scaled b.
double scale_system(const FreeBlock& A, const CgVectors& v, DiagonalFaults& faults) {
  const int32_t n = A.n();
  const auto a = one_based(A.values);
  const auto col = one_based(A.columns);
  const auto first = one_based(A.row_first);
  const auto free_last = one_based(A.row_free_last);
  const auto [b, x, r, p, q, d] = v;
  double bb = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    // A free row without its diagonal (a node on no element) has no stiffness: it counts as
    // a zero diagonal, which ends in non-convergence instead of reading another row's entry.
    const int32_t f = first[i];
    const double diagonal = (f <= free_last[i] && col[f] == i) ? a[f] : 0.0;
    if (const DiagonalFault fault = diagonal_fault(diagonal); fault != DiagonalFault::none)
      record_fault(faults, i, fault);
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
  return bb;
}

// The iterations from the initial residual r and the first direction p = r on, until the
// scaled residual passes the test, a direction shows no stiffness or the limit is passed.
// x stays scaled.
CgResult iterate(const FreeBlock& A, const CgVectors& v, double threshold, int32_t limit) {
  const int32_t n = A.n();
  const auto [b, x, r, p, q, d] = v;
  for (int32_t i = 1; i <= n; ++i) q[i] = 0.0;
  int32_t k = 0;
  double beta = 0.0;
  for (;;) {
    ++k;
    // q = A p, with r.p and p.q formed in the same sweep, row by row in ascending order;
    // from the second iteration on, p = r + beta p is formed in that sweep too.
    const ProductDots dots =
        k == 1 ? blocked_product_add(A.blocks, A.values.data(), A.columns.data(), p.base, q.base,
                                     r.base)
               : blocked_product_add_updating(A.blocks, A.values.data(), A.columns.data(), p.base,
                                              q.base, r.base, beta);
    const double rp = dots.wv;
    const double pq = dots.vout;
    const double alpha = rp / pq;
    // The three sums of this pass are chains of additions that no reordering may shorten;
    // clearing q for the next product rides along while they run.
    double rr = 0.0;
    double rq = 0.0;
    double pp = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      const double qi = q[i];
      const double pi = p[i];
      x[i] += alpha * pi;
      r[i] -= alpha * qi;
      rr += r[i] * r[i];
      rq += r[i] * qi;
      pp += pi * pi;
      q[i] = 0.0;
    }
    // A direction that the structure does not resist (a mechanism) has a curvature at the
    // rounding of the product; its step is unbounded, so no later iterate means anything.
    if (!(std::fabs(pq) >= cg_curvature_bound * pp))
      return {cg_no_curvature, limit, k, pq / pp, {}};
    if (threshold > rr) return {cg_converged, limit, k, 0.0, {}};
    beta = rq / (-pq);
    if (k > limit) return {cg_iteration_limit, limit, k, 0.0, {}};
  }
}

}  // namespace

CgResult cg_solve_core(const FreeBlock& A, Table<double, max_dofs>& rhs,
                       Table<double, maxlena>& solution, int32_t iter_limit, double tolerance,
                       CgWorkSet& work) {
  const int32_t n = A.n();
  const int32_t limit = std::min(iter_limit, cg_iterations_per_equation * n);
  if (iter_limit < 0 || n < 2) return {cg_bad_arguments, limit, 0, 0.0, {}};

  const CgVectors v{one_based(rhs),
                    one_based(solution),
                    one_based(work.cg_residual),
                    one_based(work.cg_direction),
                    one_based(work.cg_product),
                    one_based(work.cg_scale)};
  const auto [b, x, r, p, q, d] = v;
  DiagonalFaults faults;
  const double bb = scale_system(A, v, faults);

  // Initial residual r = b - A x.
  blocked_product_subtract(A.blocks, A.values.data(), A.columns.data(), x.base, r.base);
  double rr0 = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    p[i] = r[i];
    rr0 += r[i] * r[i];
  }

  if (bb == 0.0) {
    // Nothing loads the system: its solution is zero.
    for (int32_t i = 1; i <= n; ++i) x[i] = 0.0;
    return {cg_converged, limit, 0, 0.0, faults};
  }
  if (rr0 == 0.0) {
    // The start value already balances the load; iterating would divide 0 by 0.
    for (int32_t i = 1; i <= n; ++i) x[i] = q[i];
    return {cg_converged, limit, 0, 0.0, faults};
  }

  CgResult result = iterate(A, v, (bb * tolerance) * tolerance, limit);
  result.faults = faults;
  for (int32_t i = 1; i <= n; ++i) x[i] = x[i] * d[i];
  return result;
}

CgResult cg_solve(const FreeBlock& A, Table<double, max_dofs>& rhs,
                  Table<double, maxlena>& solution, int32_t precision, CgWorkSet& work) {
  return cg_solve_core(A, rhs, solution, max_cg_iter, cg_tolerance(precision), work);
}
