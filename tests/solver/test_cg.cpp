// Conjugate-gradient solve on the sparse symmetric store: results, limits, statuses, and the
// cause that a failed solve reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cg_solver.hpp"
#include "equations.hpp"
#include "solve_failure_internal.hpp"
#include "solver_test_support.hpp"

namespace {

using Dense = std::vector<std::vector<double>>;  // 0-based square matrix

// Lays the upper triangle of a dense symmetric matrix into the store, diagonal first, and
// appends to each row `extra` entries in restrained columns n+1.. holding `extra_value`.
void fill_store(SparseStore& st, const Dense& a, int extra = 0, double extra_value = 0.0) {
  const int n = static_cast<int>(a.size());
  int pos = 1;
  for (int i = 1; i <= n; ++i) {
    st.row_first(i) = pos;
    for (int j = i; j <= n; ++j) {
      if (j != i && a[i - 1][j - 1] == 0.0) continue;
      st.col_index(pos) = j;
      st.stiff_values(pos) = a[i - 1][j - 1];
      ++pos;
    }
    st.row_free_last(i) = pos - 1;
    for (int k = 1; k <= extra; ++k) {
      st.col_index(pos) = n + k;
      st.stiff_values(pos) = extra_value;
      ++pos;
    }
    st.row_last(i) = pos - 1;
  }
  st.lenk = pos - 1;
}

// A well-conditioned but not diagonal SPD matrix: a chain of springs with a ground spring
// at every node, some entries coupling nodes further apart.
Dense spring_chain(int n) {
  Dense a(n, std::vector<double>(n, 0.0));
  for (int i = 0; i < n; ++i) {
    a[i][i] = 4.0 + 0.1 * i;
    if (i + 1 < n) a[i][i + 1] = a[i + 1][i] = -1.0;
    if (i + 3 < n) a[i][i + 3] = a[i + 3][i] = 0.5;
  }
  return a;
}

std::vector<double> multiply(const Dense& a, const std::vector<double>& x) {
  std::vector<double> b(a.size(), 0.0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < a.size(); ++j) b[i] += a[i][j] * x[j];
  return b;
}

struct CgCase {
  std::unique_ptr<SolverState> s = std::make_unique<SolverState>();
  int32_t n = 0;
  int32_t iter_limit = max_cg_iter;  // handed in
  int32_t status = 0;
  int32_t limit_in_force = -2;
  int32_t iterations = -1;
  double curvature = 0.0;
  DiagonalFaults faults;

  void set(const Dense& a, const std::vector<double>& b, int extra = 0, double extra_value = 0) {
    n = static_cast<int32_t>(a.size());
    fill_store(s->store, a, extra, extra_value);
    for (int i = 1; i <= n; ++i) s->work.step_rhs(i) = b[i - 1];
  }
  // The store's free block as the pattern would arrange it for n equations.
  void solve(double tolerance) {
    arrange_free_block(n, s->store);
    const CgResult result = cg_solve_core(free_block(s->store), s->work.step_rhs, s->sol.delta_disp,
                                          iter_limit, tolerance, s->work.static_solve);
    status = result.status;
    limit_in_force = result.iter_limit;
    iterations = result.iterations;
    curvature = result.curvature;
    faults = result.faults;
  }
  double x(int i) const { return s->sol.delta_disp(i); }
};

TEST(CgSolveCore, SolvesASymmetricSystemFromItsUpperTriangle) {
  const int n = 40;
  const Dense a = spring_chain(n);
  std::vector<double> exact(n);
  for (int i = 0; i < n; ++i) exact[i] = std::sin(0.3 * i) * 10.0 + 1.0;
  CgCase c;
  c.set(a, multiply(a, exact));
  c.solve(1e-14);
  ASSERT_EQ(c.status, cg_converged);
  EXPECT_EQ(c.limit_in_force, 800);  // 20 n
  EXPECT_GT(c.iterations, 1);
  EXPECT_LT(c.iterations, 60);
  for (int i = 1; i <= n; ++i) EXPECT_NEAR(c.x(i), exact[i - 1], 1e-10) << "equation " << i;
}

// The scaled residual of diagonally scaled conjugate gradients from x = 0, relative to the
// scaled load: entry k after iteration k (entry 0, before the first, is 1). Worked on the dense
// matrix, independently of the store and its product.
std::vector<double> residual_history(const Dense& a, const std::vector<double>& b, int iterations) {
  const std::size_t n = a.size();
  std::vector<double> d(n), r(n), p(n), q(n);
  double bb = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = 1.0 / std::sqrt(a[i][i]);
    r[i] = p[i] = d[i] * b[i];
    bb += r[i] * r[i];
  }
  std::vector<double> history = {1.0};
  for (int k = 1; k <= iterations; ++k) {
    double rp = 0.0, pq = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      q[i] = 0.0;
      for (std::size_t j = 0; j < n; ++j) q[i] += d[i] * a[i][j] * d[j] * p[j];
      rp += r[i] * p[i];
      pq += p[i] * q[i];
    }
    double rr = 0.0, rq = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      r[i] -= rp / pq * q[i];
      rr += r[i] * r[i];
      rq += r[i] * q[i];
    }
    history.push_back(std::sqrt(rr / bb));
    for (std::size_t i = 0; i < n; ++i) p[i] = r[i] - rq / pq * p[i];
  }
  return history;
}

// What a precision code asks of a step's solve: it stops after the first iteration whose scaled
// residual is below the code's tolerance (the table of the README), and the solution it hands
// back meets that tolerance. Codes beyond the scale keep to its ends.
TEST(CgSolve, EachPrecisionStopsWhereItsToleranceSays) {
  // A system whose residual falls by a factor of about two to five per iteration.
  const int n = 25;
  const Dense a = spring_chain(n);
  std::vector<double> b(n);
  for (int i = 0; i < n; ++i) b[i] = 1.0 + i;
  const std::vector<double> history = residual_history(a, b, n);
  const struct {
    int32_t precision;
    double tolerance;
  } codes[] = {{precision_high, 1e-14},
               {precision_medium_high, 1e-6},
               {precision_medium, 1e-3},
               {precision_low, 0.1},
               {-1, 1e-14},
               {4, 0.1}};
  for (const auto& code : codes) {
    SCOPED_TRACE("precision " + std::to_string(code.precision));
    int stop = 1;  // iterations done
    while (stop < n && !(history[stop] < code.tolerance)) ++stop;
    // The residuals on either side of the stop lie clear of the tolerance, so that no rounding
    // can move it.
    ASSERT_LT(history[stop], code.tolerance / 1.2);
    ASSERT_GT(history[stop - 1], code.tolerance * 1.2);

    CgCase c;
    c.set(a, b);
    arrange_free_block(n, c.s->store);
    const CgResult result = cg_solve(free_block(c.s->store), c.s->work.step_rhs,
                                     c.s->sol.delta_disp, code.precision, c.s->work.static_solve);
    ASSERT_EQ(result.status, cg_converged);
    EXPECT_EQ(result.iterations, stop);
    // ||D (b - A x)|| < tolerance ||D b|| with D = diag(1/sqrt(a_ii)).
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) x[i] = c.x(i + 1);
    const std::vector<double> ax = multiply(a, x);
    double rr = 0, bb = 0;
    for (int i = 0; i < n; ++i) {
      const double d = 1.0 / std::sqrt(a[i][i]);
      rr += (d * (b[i] - ax[i])) * (d * (b[i] - ax[i]));
      bb += (d * b[i]) * (d * b[i]);
    }
    EXPECT_LT(std::sqrt(rr), code.tolerance * std::sqrt(bb) * (1 + 1e-9));
  }
}

TEST(CgSolveCore, DiagonalSystemIsSolvedInTheFirstIterationAtEveryPrecision) {
  const Dense a = {{4.0, 0, 0}, {0, 250.0, 0}, {0, 0, 0.5}};
  const std::vector<double> b = {2.0, -5.0, 3.0};
  for (int precision : {0, 1, 2, 3}) {
    CgCase c;
    c.set(a, b);
    c.iter_limit = 0;  // one iteration is made all the same
    c.solve(cg_tolerance(precision));
    EXPECT_EQ(c.status, cg_converged) << "precision " << precision;
    EXPECT_EQ(c.limit_in_force, 0);
    EXPECT_EQ(c.iterations, 1);
    EXPECT_NEAR(c.x(1), 0.5, 1e-15);
    EXPECT_NEAR(c.x(2), -0.02, 1e-15);
    EXPECT_NEAR(c.x(3), 6.0, 1e-14);
  }
}

TEST(CgSolveCore, LeavesRightHandSideAndFreeMatrixScaledAndRestrainedColumnsAlone) {
  const Dense a = {{4.0, 1.0}, {1.0, 9.0}};
  CgCase c;
  c.set(a, {1.0, 2.0}, /*extra=*/1, /*extra_value=*/1e30);
  c.solve(1e-14);
  ASSERT_EQ(c.status, cg_converged);
  // The restrained column (1e30) took no part: x solves the free 2 x 2 system.
  EXPECT_NEAR(c.x(1), 7.0 / 35.0, 1e-15);
  EXPECT_NEAR(c.x(2), 7.0 / 35.0, 1e-15);
  const SparseStore& st = c.s->store;
  EXPECT_DOUBLE_EQ(c.s->work.step_rhs(1), 1.0 / 2.0);
  EXPECT_DOUBLE_EQ(c.s->work.step_rhs(2), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(st.stiff_values(st.row_first(1)), 1.0);
  EXPECT_DOUBLE_EQ(st.stiff_values(st.row_first(1) + 1), 1.0 / 6.0);
  EXPECT_EQ(st.stiff_values(st.row_last(1)), 1e30);
  EXPECT_EQ(st.stiff_values(st.row_last(2)), 1e30);
}

TEST(CgSolveCore, FewerThanTwoEquationsOrANegativeLimitSolveNothing) {
  struct Row {
    int32_t n, limit, in_force;
  } rows[] = {{1, 6000, 20}, {0, 6000, 0}, {3, -1, -1}};
  for (const Row& row : rows) {
    CgCase c;
    c.set(spring_chain(3), {1.0, 2.0, 3.0});
    c.s->sol.delta_disp(1) = 7.0;
    c.n = row.n;
    c.iter_limit = row.limit;
    c.solve(1e-6);
    EXPECT_EQ(c.status, cg_bad_arguments) << "n " << row.n;
    EXPECT_EQ(c.limit_in_force, row.in_force);
    EXPECT_EQ(c.iterations, 0);
    EXPECT_EQ(c.x(1), 7.0);
    EXPECT_EQ(c.s->work.step_rhs(1), 1.0);
    EXPECT_EQ(c.s->store.stiff_values(1), spring_chain(3)[0][0]);
  }
}

// The limit in force is 20 iterations per free equation (the cap of 100000 is 20 n at the
// capacity of 5000 equations), or the smaller one handed in. A converged solve reports it too.
TEST(CgSolveCore, IterationLimitIsTwentyPerEquationOrTheOneHandedIn) {
  struct Row {
    int32_t n, handed, in_force;
  } rows[] = {{2, max_cg_iter, 40},         {3, max_cg_iter, 60},    {4000, max_cg_iter, 80000},
              {5000, max_cg_iter, 100000}, {3, 0, 0},               {40, 10, 10}};
  for (const Row& row : rows) {
    CgCase c;
    SparseStore& st = c.s->store;
    for (int i = 1; i <= row.n; ++i) {  // a diagonal system: solved in its first iteration
      st.row_first(i) = st.row_free_last(i) = st.row_last(i) = i;
      st.col_index(i) = i;
      st.stiff_values(i) = 2.0;
      c.s->work.step_rhs(i) = 1.0;
    }
    c.n = row.n;
    c.iter_limit = row.handed;
    c.solve(1e-6);
    EXPECT_EQ(c.status, cg_converged) << "n " << row.n;
    EXPECT_EQ(c.limit_in_force, row.in_force) << "n " << row.n;
  }
  EXPECT_EQ(max_cg_iter, 100000);
}

// A solve that the limit ends has made one iteration more than the limit.
TEST(CgSolveCore, OneIterationMoreThanTheLimitRuns) {
  for (int32_t limit : {0, 1, 5}) {
    CgCase c;
    c.set(spring_chain(40), std::vector<double>(40, 1.0));
    c.iter_limit = limit;
    c.solve(1e-14);
    EXPECT_EQ(c.status, cg_iteration_limit) << "limit " << limit;
    EXPECT_EQ(c.limit_in_force, limit);
    EXPECT_EQ(c.iterations, limit + 1);
  }
}

// A search direction along which the matrix has no stiffness ends the solve in the iteration
// that meets it, before the residual test; a matrix that cannot be scaled (a diagonal that is
// zero or negative) does so in its first iteration, where the curvature is not a number.
TEST(CgSolveCore, DirectionWithoutStiffnessEndsTheSolve) {
  // Two springs in series between two free nodes and nothing to ground: a rigid motion.
  const Dense floating = {{1.0, -1.0, 0.0}, {-1.0, 2.0, -1.0}, {0.0, -1.0, 1.0}};
  struct Case {
    const char* what;
    Dense a;
    std::vector<double> b;
    int iterations;
    bool curvature_is_nan;
  } cases[] = {
      {"a load along the rigid motion", floating, {1.0, 2.0, 1.0}, 1, false},
      {"a load with a part along the rigid motion", floating, {1.0, 0.0, 0.0}, 3, false},
      {"a zero diagonal", {{2.0, 0.0}, {0.0, 0.0}}, {1.0, 1.0}, 1, true},
      {"a negative diagonal", {{2.0, 0.5}, {0.5, -1.0}}, {1.0, 1.0}, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CgCase c;
    c.set(k.a, k.b);
    c.solve(1e-14);
    EXPECT_EQ(c.status, cg_no_curvature);
    EXPECT_EQ(c.iterations, k.iterations);
    EXPECT_EQ(std::isnan(c.curvature), k.curvature_is_nan) << c.curvature;
    if (!k.curvature_is_nan) {
      EXPECT_LT(std::fabs(c.curvature), cg_curvature_bound);
    }
  }
}

// The test is strict: with a zero tolerance even an exact first iterate (residual exactly 0)
// does not pass. The next direction is zero, its step 0 / 0, and the iterates that follow are
// not numbers, which the curvature of the direction after it shows.
TEST(CgSolveCore, ResidualTestIsStrict) {
  CgCase c;
  c.set({{1.0, 0.0}, {0.0, 1.0}}, {1.0, 2.0});
  c.solve(0.0);
  EXPECT_EQ(c.status, cg_no_curvature);
  EXPECT_EQ(c.limit_in_force, 40);
  EXPECT_EQ(c.iterations, 3);
  EXPECT_TRUE(std::isnan(c.curvature));
}

TEST(CgSolveCore, NonDiagonalSystemWithLimitZeroStopsAfterOneIteration) {
  CgCase c;
  c.set(spring_chain(10), std::vector<double>(10, 1.0));
  c.iter_limit = 0;
  c.solve(1e-14);
  EXPECT_EQ(c.status, cg_iteration_limit);
  EXPECT_EQ(c.limit_in_force, 0);
  EXPECT_EQ(c.iterations, 1);
}

// A step with nothing to solve must not stop the analysis.
TEST(CgSolveCore, ZeroRightHandSideGivesZeroSolutionAndConverges) {
  CgCase c;
  c.set(spring_chain(6), std::vector<double>(6, 0.0));
  for (int i = 1; i <= 6; ++i) c.s->sol.delta_disp(i) = 0.5 * i;  // last step's increment
  c.solve(1e-14);
  EXPECT_EQ(c.status, cg_converged);
  EXPECT_EQ(c.iterations, 0);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(c.x(i), 0.0) << "equation " << i;
}

TEST(CgSolveCore, StartValueThatSolvesTheSystemIsKeptExactly) {
  // Integers keep A x exact in floating point, so the initial residual is exactly zero.
  const Dense a = {{4.0, 1.0, 0.0}, {1.0, 4.0, 1.0}, {0.0, 1.0, 4.0}};
  const std::vector<double> x0 = {1.0, -2.0, 3.0};
  CgCase c;
  c.set(a, multiply(a, x0));
  for (int i = 1; i <= 3; ++i) c.s->sol.delta_disp(i) = x0[i - 1];
  c.solve(1e-14);
  EXPECT_EQ(c.status, cg_converged);
  EXPECT_EQ(c.iterations, 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(c.x(i), x0[i - 1]) << "equation " << i;
}

TEST(CgSolveCore, FreeRowWithoutDiagonalEndsWithoutReadingAnotherRow) {
  // Equation 2 belongs to a node on no element: its row is empty.
  CgCase c;
  SparseStore& st = c.s->store;
  st.row_first(1) = 1;
  st.col_index(1) = 1;
  st.stiff_values(1) = 2.0;
  st.row_free_last(1) = 1;
  st.row_last(1) = 1;
  st.row_first(2) = 2;
  st.row_free_last(2) = 1;
  st.row_last(2) = 1;
  st.row_first(3) = 2;
  st.col_index(2) = 3;
  st.stiff_values(2) = 5.0;
  st.row_free_last(3) = 2;
  st.row_last(3) = 2;
  c.n = 3;
  for (int i = 1; i <= 3; ++i) c.s->work.step_rhs(i) = 1.0;
  c.solve(1e-6);
  EXPECT_EQ(c.status, cg_no_curvature);
  EXPECT_EQ(c.iterations, 1);
  ASSERT_EQ(c.faults.count, 1);
  EXPECT_EQ(c.faults.equation[0], 2);
  EXPECT_EQ(c.faults.kind[0], DiagonalFault::zero);
}

// The step's solve hands the failure back (the step then stops the run with its cause).
TEST(CgSolve, NonConvergenceIsHandedBackWithTheIterationsDone) {
  auto s = std::make_unique<SolverState>();
  Dense a = spring_chain(4);
  a[2][2] = -1.0;  // indefinite: the scaled matrix is NaN
  fill_store(s->store, a);
  for (int i = 1; i <= 4; ++i) s->work.step_rhs(i) = 1.0;
  arrange_free_block(4, s->store);
  const CgResult r = cg_solve(free_block(s->store), s->work.step_rhs, s->sol.delta_disp,
                              precision_medium_high, s->work.static_solve);
  EXPECT_EQ(r.status, cg_no_curvature);
  EXPECT_TRUE(cg_failed(r));
  EXPECT_EQ(r.iter_limit, 80);  // 20 n
  EXPECT_EQ(r.iterations, 1);
  ASSERT_EQ(r.faults.count, 1);
  EXPECT_EQ(r.faults.equation[0], 3);
  EXPECT_EQ(r.faults.kind[0], DiagonalFault::negative);
}

// ---- What a failed solve tells the user --------------------------------------------------

// The scaling notes every free row whose diagonal cannot be scaled, the first five by equation,
// and the step's stop names them from that note: in a Newmark step the effective diagonal.
TEST(CgSolveCore, NotesTheDiagonalsItCannotScale) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  using F = DiagonalFault;
  struct Case {
    const char* what;
    std::vector<double> diagonal;
    int count;
    std::vector<int> equations;
    std::vector<F> kinds;
  } cases[] = {
      {"sound", {4, 4, 4}, 0, {}, {}},
      {"zero, negative and not finite",
       {4, 0, -2, nan, inf, -inf},
       5,
       {2, 3, 4, 5, 6},
       {F::zero, F::negative, F::not_finite, F::not_finite, F::not_finite}},
      {"more than five are counted",
       {0, 0, 0, 0, 0, 0, -1, 0, 1},
       8,
       {1, 2, 3, 4, 5},
       {F::zero, F::zero, F::zero, F::zero, F::zero}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const int n = static_cast<int>(k.diagonal.size());
    Dense a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) a[i][i] = k.diagonal[i];
    CgCase c;
    c.set(a, std::vector<double>(n, 1.0));
    c.solve(1e-14);
    EXPECT_EQ(c.status, k.count == 0 ? cg_converged : cg_no_curvature);
    ASSERT_EQ(c.faults.count, k.count);
    for (std::size_t m = 0; m < k.equations.size(); ++m) {
      EXPECT_EQ(c.faults.equation[m], k.equations[m]) << m;
      EXPECT_EQ(c.faults.kind[m], k.kinds[m]) << m;
    }
    EXPECT_EQ(c.faults.found[static_cast<int>(F::negative)], k.what[0] != 's');
  }
}

// What the stop says: how the solve ended, then the degrees of freedom whose diagonal the
// scaling could not use, by node and component with advice per kind, or else the usual cause
// of that ending.
TEST(NotConvergedCause, SaysHowTheSolveEndedAndNamesTheDiagonals) {
  const double nan = std::nan("");
  const std::string head =
      "framesolver: free degrees of freedom whose diagonal is zero, "
      "negative or not a finite number:\n";
  const std::string zero_advice =
      "framesolver: a degree of freedom without stiffness needs a restraint or a member that "
      "resists it (a twist needs a section with J above 0)\n";
  const std::string negative_advice =
      "framesolver: a negative stiffness comes from an axial compression beyond what the "
      "members can carry (buckling)\n";
  const std::string not_finite_advice =
      "framesolver: a stiffness that is not a finite number comes from the section or material "
      "values (a zero area, values too large) or from displacements of earlier steps that ran "
      "away (a mechanism)\n";
  const std::string ill_conditioned =
      "framesolver: every free degree of freedom has a positive diagonal and every search "
      "direction met stiffness; the usual causes are a model too ill-conditioned for precision "
      "0 or a structure that has lost its stiffness under compression (buckling)\n";
  const std::string mechanism =
      "framesolver: every free degree of freedom has a positive diagonal; a direction without "
      "stiffness is a mechanism: a missing restraint lets the structure, or a part of it, move "
      "without straining a member\n";
  const std::string readme = "framesolver: see README.md, \"When a run stops\"\n";
  const std::string limit = "not converged after 61 iterations, the limit of 20 per free equation";
  const std::string flat =
      "stopped in iteration 7: a search direction met no stiffness (its curvature on the scaled "
      "matrix, p.Ap / p.p, is -3.9e-17, below 1e-13)";
  const std::string not_a_number =
      "stopped in iteration 1: the curvature of a search direction on the scaled matrix is not "
      "a number";
  using F = DiagonalFault;
  struct Case {
    const char* what;
    int32_t status;
    int32_t iterations;
    double curvature;
    std::vector<F> faults;  // of equations 1.., dof 6 + i each
    int32_t more;           // faults beyond those listed
    bool newmark;
    std::string ending, expected;
  };
  const Case cases[] = {
      {"the limit, every diagonal sound", cg_iteration_limit, 61, 0.0, {}, 0, false, limit,
       ill_conditioned + readme},
      {"a direction without curvature", cg_no_curvature, 7, -3.94e-17, {}, 0, false, flat,
       mechanism + readme},
      {"zero, negative and not finite, by node and component",
       cg_no_curvature,
       1,
       nan,
       {F::zero, F::negative, F::not_finite, F::not_finite, F::not_finite},
       0,
       false,
       not_a_number,
       head + "framesolver:   node 2, translation x: no stiffness\n" +
           "framesolver:   node 2, translation y: negative stiffness\n" +
           "framesolver:   node 2, translation z: stiffness not a finite number\n" +
           "framesolver:   node 2, rotation about x: stiffness not a finite number\n" +
           "framesolver:   node 2, rotation about y: stiffness not a finite number\n" +
           zero_advice + negative_advice + not_finite_advice + readme},
      {"more than five are counted",
       cg_no_curvature,
       1,
       nan,
       {F::zero, F::zero, F::zero, F::zero, F::zero},
       3,
       false,
       not_a_number,
       head + "framesolver:   node 2, translation x: no stiffness\n" +
           "framesolver:   node 2, translation y: no stiffness\n" +
           "framesolver:   node 2, translation z: no stiffness\n" +
           "framesolver:   node 2, rotation about x: no stiffness\n" +
           "framesolver:   node 2, rotation about y: no stiffness\n" +
           "framesolver:   and 3 more\n" + zero_advice + readme},
      {"Newmark: neither stiffness nor mass",
       cg_no_curvature,
       1,
       nan,
       {F::zero},
       0,
       true,
       not_a_number,
       head + "framesolver:   node 2, translation x: no stiffness and no mass\n" + zero_advice +
           readme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = std::make_unique<SolverState>();
    for (int i = 1; i <= 8; ++i) s->store.eq_to_dof(i) = 6 + i;
    s->run.neq = 8;
    s->run.istage = 3;
    CgResult result{c.status, 60, c.iterations, c.curvature, {}};
    for (std::size_t m = 0; m < c.faults.size(); ++m) {
      result.faults.equation[m] = static_cast<int32_t>(m) + 1;
      result.faults.kind[m] = c.faults[m];
      result.faults.found[static_cast<int>(c.faults[m])] = true;
    }
    result.faults.count = static_cast<int32_t>(c.faults.size()) + c.more;
    const std::string first = std::string("framesolver: step 3, ") +
                              (c.newmark ? "Newmark" : "static") + " solve: " + c.ending +
                              " (precision 0, tolerance 1e-14)\n";
    EXPECT_EQ(not_converged_cause(s->run, s->store, c.newmark, result), first + c.expected);
  }
}

}  // namespace
