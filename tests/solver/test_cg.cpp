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
  EXPECT_EQ(c.limit_in_force, 60);  // 3n div 2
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
  } rows[] = {{1, 6000, 1}, {0, 6000, 0}, {3, -1, -1}};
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

TEST(CgSolveCore, IterationLimitIsThreeHalvesOfTheEquationsAtMostAndOneMoreRuns) {
  // A negative diagonal makes the scale factors NaN: no iteration can pass the test, so the
  // solve runs past the limit in force and reports the iterations done (that limit + 1).
  struct Row {
    int32_t n, handed, in_force;
  } rows[] = {{2, 6000, 3},       {3, 6000, 4}, {5, 6000, 7}, {4000, 6000, 6000},
              {5000, 6000, 6000}, {3, 0, 0},    {40, 10, 10}};
  for (const Row& row : rows) {
    CgCase c;
    SparseStore& st = c.s->store;
    int pos = 1;
    for (int i = 1; i <= row.n; ++i) {
      st.row_first(i) = pos;
      st.col_index(pos) = i;
      st.stiff_values(pos++) = i == 1 ? -1.0 : 1.0;
      if (i == 1) {
        st.col_index(pos) = 2;
        st.stiff_values(pos++) = 0.25;
      }
      st.row_free_last(i) = st.row_last(i) = pos - 1;
      c.s->work.step_rhs(i) = 1.0;
    }
    c.n = row.n;
    c.iter_limit = row.handed;
    c.solve(1e-6);
    EXPECT_EQ(c.status, cg_iteration_limit) << "n " << row.n;
    EXPECT_EQ(c.limit_in_force, row.in_force) << "n " << row.n;
    EXPECT_EQ(c.iterations, row.in_force + 1) << "n " << row.n;
  }
}

// The test is strict: with a zero tolerance even an exact first iterate (residual exactly 0)
// does not pass, and the NaN iterates that follow never do.
TEST(CgSolveCore, ResidualTestIsStrict) {
  CgCase c;
  c.set({{1.0, 0.0}, {0.0, 1.0}}, {1.0, 2.0});
  c.solve(0.0);
  EXPECT_EQ(c.status, cg_iteration_limit);
  EXPECT_EQ(c.limit_in_force, 3);
  EXPECT_EQ(c.iterations, 4);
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
  EXPECT_EQ(c.status, cg_iteration_limit);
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
  EXPECT_EQ(r.status, cg_iteration_limit);
  EXPECT_EQ(r.iter_limit, 6);  // 3n div 2
  EXPECT_EQ(r.iterations, 7);
}

// ---- What a failed solve tells the user --------------------------------------------------

// The cause names the free degrees of freedom whose diagonal cannot be scaled, by node and
// component, from the matrix as the step assembled it (in a Newmark step the effective one).
TEST(NotConvergedCause, NamesTheDegreesOfFreedomWithoutAPositiveDiagonal) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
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
  const std::string mechanism =
      "framesolver: every free degree of freedom has a positive diagonal; the usual causes are "
      "a mechanism (a missing restraint lets the structure move without straining a member) or "
      "a model too ill-conditioned for precision 0\n";
  const std::string readme = "framesolver: see README.md, \"When a run stops\"\n";
  struct Case {
    const char* what;
    std::vector<double> stiffness, mass;  // diagonals of equations 1.., dof 6 + i each
    bool newmark;
    std::string expected;  // after the first line
  };
  const Case cases[] = {
      {"a sound diagonal: the usual causes", {4, 4, 4}, {0, 0, 0}, false, mechanism + readme},
      {"zero, negative and not finite, by node and component",
       {4, 0, -2, nan, inf, -inf},
       {0, 0, 0, 0, 0, 0},
       false,
       head + "framesolver:   node 2, translation y: no stiffness\n" +
           "framesolver:   node 2, translation z: negative stiffness\n" +
           "framesolver:   node 2, rotation about x: stiffness not a finite number\n" +
           "framesolver:   node 2, rotation about y: stiffness not a finite number\n" +
           "framesolver:   node 2, rotation about z: stiffness not a finite number\n" +
           zero_advice + negative_advice + not_finite_advice + readme},
      {"more than five are counted",
       {0, 0, 0, 0, 0, 0, 0, 0, 1},
       {},
       false,
       head + "framesolver:   node 2, translation x: no stiffness\n" +
           "framesolver:   node 2, translation y: no stiffness\n" +
           "framesolver:   node 2, translation z: no stiffness\n" +
           "framesolver:   node 2, rotation about x: no stiffness\n" +
           "framesolver:   node 2, rotation about y: no stiffness\n" +
           "framesolver:   and 3 more\n" + zero_advice + readme},
      {"Newmark: the mass carries a degree of freedom without stiffness",
       {4, 0},
       {1, 1},
       true,
       mechanism + readme},
      {"Newmark: neither stiffness nor mass",
       {4, 0},
       {1, 0},
       true,
       head + "framesolver:   node 2, translation y: no stiffness and no mass\n" + zero_advice +
           readme},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = std::make_unique<SolverState>();
    const int n = static_cast<int>(c.stiffness.size());
    Dense a(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i) a[i][i] = c.stiffness[i];
    fill_store(s->store, a);
    for (int i = 1; i <= n; ++i) {
      s->store.mass_values(s->store.row_first(i)) =
          c.mass.empty() ? 0.0 : c.mass[static_cast<std::size_t>(i - 1)];
      s->store.eq_to_dof(i) = 6 + i;
    }
    s->run.neq = n;
    s->run.istage = 3;
    s->run.beta = 0.25, s->run.delta = 0.5, s->run.time_increment = 0.01;
    const std::string first = std::string("framesolver: step 3, ") +
                              (c.newmark ? "Newmark" : "static") +
                              " solve: not converged after 7 iterations (precision 0, "
                              "tolerance 1e-14)\n";
    EXPECT_EQ(not_converged_cause(s->run, s->store, c.newmark, {cg_iteration_limit, 6, 7}),
              first + c.expected);
  }
}

}  // namespace
