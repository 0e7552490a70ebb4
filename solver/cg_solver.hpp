// The conjugate-gradient solve of the free equations, whole: the matrix it works on, its work
// set, its result, and the tolerance of each precision code.
#pragma once

#include <cstdint>

#include "capacities.hpp"
#include "node_blocks.hpp"
#include "table.hpp"

enum cg_status : int32_t {
  cg_converged = 1,
  cg_iteration_limit = 2,
  cg_bad_arguments = 3,
  cg_no_curvature = 4,  // a search direction met no stiffness: the system is singular
};

// The iterations a solve may take: 20 per free equation. Slender members make the scaled
// system ill-conditioned (1e6 to 1e8), and rounding then costs conjugate gradients several
// times the n iterations of exact arithmetic: up to 9 n on a curved cantilever of 40 elements
// at the tightest tolerance, 17 n on a single member of 833 elements (5000 equations). The
// cap is 20 n at the capacity of 5000 free equations, so it never binds.
inline constexpr int32_t cg_iterations_per_equation = 20;
inline constexpr int32_t max_cg_iter = cg_iterations_per_equation * maxlena;

// The smallest curvature |p.Ap| / p.p that a search direction may show on the scaled matrix
// (whose diagonal is 1). A structure stiff enough to analyse shows at least its smallest
// eigenvalue, measured no lower than 1e-11 on models at the capacities; along a direction
// that the structure does not resist (a mechanism) the curvature falls to the rounding of the
// product, 1e-15 and below. A negative curvature of a buckled structure is left to iterate.
inline constexpr double cg_curvature_bound = 1e-13;

// Why a free row's diagonal cannot carry the scaled solve: its scale factor 1 / sqrt(a_ii)
// would be infinite or not a number.
enum class DiagonalFault : uint8_t { none, zero, negative, not_finite };
DiagonalFault diagonal_fault(double diagonal);

// The free rows whose diagonal the scaling found unusable: the first few by equation, how many
// in all, and which kinds were met.
struct DiagonalFaults {
  static constexpr int32_t listed = 5;
  int32_t count = 0;
  int32_t equation[listed] = {};
  DiagonalFault kind[listed] = {};
  bool found[4] = {};  // by DiagonalFault
};

// The free-free block of the sparse store, all that a solve works on: of each free row
// i = 1..n the positions row_first(i)..row_free_last(i), the diagonal a_ii first and then one
// entry a_ij of a free equation j > i for each further position, standing for a_ji as well;
// and the node blocks arranged for those rows. The restrained columns after row_free_last, the
// restrained rows and the mass are no part of it.
struct FreeBlock {
  Table<double, maxlenk>& values;  // a solve scales them in place
  const Table<int32_t, maxlenk>& columns;
  const Table<int32_t, max_rows>& row_first;
  const Table<int32_t, max_rows>& row_free_last;
  const NodeBlocks& blocks;

  int32_t n() const { return blocks.n; }  // the free equations that the arrangement covers
};

// The work vectors of one conjugate-gradient solve, by equation; nothing in them carries from
// one solve to the next.
struct CgWorkSet {
  Table<double, maxlena> cg_residual;
  Table<double, maxlena> cg_direction;
  Table<double, maxlena> cg_product;
  Table<double, maxlena> cg_scale;
};

struct CgResult {
  int32_t status;      // a cg_status value
  int32_t iter_limit;  // the limit in force: the smaller of the one handed in and 20 n
  int32_t iterations;  // iterations done
  double curvature = 0.0;  // cg_no_curvature: the p.Ap / p.p that failed the bound
  DiagonalFaults faults;   // what the scaling found, whatever the status
};

// A solve that ended without a solution: the step must stop the run.
inline bool cg_failed(const CgResult& result) {
  return result.status == cg_iteration_limit || result.status == cg_no_curvature;
}

// cg_solve_core: solves A x = b over the free equations 1..n = A.n() by conjugate gradients on
// the system scaled symmetrically by d_i = 1 / sqrt(a_ii), starting from the x handed in.
//   A           the free block. Its values are left scaled, (a_ij d_i) d_j; its pattern and
//               node blocks are only read.
//   rhs         in: b, entries 1..n; out: scaled, b_i d_i.
//   solution    in: the start value x, entries 1..n; out: the solution.
//   iter_limit  in: the iteration limit; the solve keeps to the smaller of it and 20 n.
//   tolerance   in: converged once the 2-norm of D (b - A x) is below tolerance times that of
//               D b, D = diag(d); tested after each iteration (but see cg_converged below).
//   work        the caller's work set; nothing in it is read, everything may be overwritten.
// Returns the status, the limit in force, the iterations done and the rows whose diagonal the
// scaling could not use:
//   cg_bad_arguments    iter_limit < 0 or n < 2. Nothing was read or written, no iteration done.
//   cg_converged        the test passed. A zero b gives x = 0, and a start value that already
//                       solves the system is kept exactly; both after no iteration.
//   cg_no_curvature     in the iteration done last, |p.Ap| was not at least cg_curvature_bound
//                       times p.p (or either was not a number); tested before the residual.
//   cg_iteration_limit  the limit in force was passed: the iterations done are one more.
// After a failure x holds the last iterate, which is no solution.
CgResult cg_solve_core(const FreeBlock& A, Table<double, max_dofs>& rhs,
                       Table<double, maxlena>& solution, int32_t iter_limit, double tolerance,
                       CgWorkSet& work);

// Relative residual tolerance of a solve for a precision code.
double cg_tolerance(int32_t precision);

// The solve of a step: cg_solve_core with the tolerance of the precision code and the limit
// max_cg_iter, in the caller's work set. A failed result (cg_failed) must stop the run
// (advance_step does so with the message and its cause).
[[nodiscard]] CgResult cg_solve(const FreeBlock& A, Table<double, max_dofs>& rhs,
                                Table<double, maxlena>& solution, int32_t precision,
                                CgWorkSet& work);
