// The conjugate-gradient solve of the free equations, whole: the matrix it works on, its work
// set, its result, and the tolerance of each precision code.
#pragma once

#include <cstdint>

#include "capacities.hpp"
#include "node_blocks.hpp"
#include "table.hpp"

enum cg_status : int32_t { cg_converged = 1, cg_iteration_limit = 2, cg_bad_arguments = 3 };
inline constexpr int32_t max_cg_iter = 6000;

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
  int32_t iter_limit;  // the limit in force: the smaller of the one handed in and 3n div 2
  int32_t iterations;  // iterations done
};

// cg_solve_core: solves A x = b over the free equations 1..n = A.n() by conjugate gradients on
// the system scaled symmetrically by d_i = 1 / sqrt(a_ii), starting from the x handed in.
//   A           the free block. Its values are left scaled, (a_ij d_i) d_j; its pattern and
//               node blocks are only read.
//   rhs         in: b, entries 1..n; out: scaled, b_i d_i.
//   solution    in: the start value x, entries 1..n; out: the solution.
//   iter_limit  in: the iteration limit; the solve keeps to the smaller of it and 3n div 2.
//   tolerance   in: converged once the 2-norm of D (b - A x) is below tolerance times that of
//               D b, D = diag(d); tested after each iteration (but see cg_converged below).
//   work        the caller's work set; nothing in it is read, everything may be overwritten.
// Returns the status, the limit in force and the iterations done:
//   cg_bad_arguments    iter_limit < 0 or n < 2. Nothing was read or written, no iteration done.
//   cg_converged        the test passed. A zero b gives x = 0, and a start value that already
//                       solves the system is kept exactly; both after no iteration.
//   cg_iteration_limit  the limit in force was passed: the iterations done are one more.
CgResult cg_solve_core(const FreeBlock& A, Table<double, max_dofs>& rhs,
                       Table<double, maxlena>& solution, int32_t iter_limit, double tolerance,
                       CgWorkSet& work);

// Relative residual tolerance of a solve for a precision code.
double cg_tolerance(int32_t precision);

// The solve of a step: cg_solve_core with the tolerance of the precision code and the limit
// max_cg_iter, in the caller's work set. A result of cg_iteration_limit must stop the run
// (advance_step does so with the message and its cause).
[[nodiscard]] CgResult cg_solve(const FreeBlock& A, Table<double, max_dofs>& rhs,
                                Table<double, maxlena>& solution, int32_t precision,
                                CgWorkSet& work);
