// One step: the choice of solve, the Newmark system and updates, the new configuration, and
// the stop when the step's solve does not converge.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "assembly.hpp"
#include "cg_solver.hpp"
#include "equations.hpp"
#include "geometry.hpp"
#include "solution_fixture.hpp"
#include "solver_test_support.hpp"
#include "step_solution.hpp"
#include "step_solution_internal.hpp"

namespace {

using namespace solution_fixture;

// ---- Newmark step on a two-equation store ---------------------------------------------------

// K = [[4, 1], [1, 3]], M = [[2, 0.5], [0.5, 1]] in the upper-triangle store; a third,
// restrained column in row 1 must take no part.
void two_equation_store(SolverState& s) {
  SparseStore& st = s.store;
  st.row_first(1) = 1;
  st.col_index(1) = 1, st.stiff_values(1) = 4.0, st.mass_values(1) = 2.0;
  st.col_index(2) = 2, st.stiff_values(2) = 1.0, st.mass_values(2) = 0.5;
  st.col_index(3) = 3, st.stiff_values(3) = 1e30, st.mass_values(3) = 1e30;
  st.row_free_last(1) = 2, st.row_last(1) = 3;
  st.row_first(2) = 4;
  st.col_index(4) = 2, st.stiff_values(4) = 3.0, st.mass_values(4) = 1.0;
  st.row_free_last(2) = 4, st.row_last(2) = 4;
  s.run.neq = 2;
  arrange_free_block(2, st);
}

TEST(NewmarkStep, SolvesTheEffectiveSystemAndUpdatesVelocityAndAcceleration) {
  // Damping never acts in a run (both coefficients are 0), but the effective system carries
  // its terms, which must use the stiffness as assembled, not the effective one.
  struct Row {
    double beta, delta, a_m, a_k;
  } rows[] = {{0.25, 0.5, 0.0, 0.0},
              {0.3, 0.6, 0.0, 0.0},
              {1.0 / 6.0, 0.5, 0.0, 0.0},
              {0.25, 0.5, 0.8, 0.02},
              {0.3, 0.6, 0.0, 0.05}};
  const double K[2][2] = {{4, 1}, {1, 3}}, M[2][2] = {{2, 0.5}, {0.5, 1}};
  const double v0[2] = {1.0, -2.0}, a0[2] = {3.0, 0.5}, load[2] = {0.7, -0.2};
  const double dt = 0.1;
  for (const Row& row : rows) {
    auto s = std::make_unique<SolverState>();
    two_equation_store(*s);
    s->run.beta = row.beta;
    s->run.delta = row.delta;
    s->run.time_increment = dt;
    s->run.rayleigh_mass = row.a_m;
    s->run.rayleigh_stiffness = row.a_k;
    s->run.precision = precision_high;
    for (int i = 1; i <= 2; ++i) {
      s->sol.velocity(i) = v0[i - 1];
      s->sol.acceleration(i) = a0[i - 1];
      s->work.step_rhs(i) = load[i - 1];
      s->sol.delta_disp(i) = 0.01 * i;  // the last step's increment starts the solve
    }
    ASSERT_EQ(newmark_step(s->run, s->store, s->work, s->sol).status, cg_converged);

    // The same step written with dense matrices.
    const double b = row.beta, d = row.delta;
    double keff[2][2], reff[2];
    for (int i = 0; i < 2; ++i) {
      reff[i] = load[i];
      for (int j = 0; j < 2; ++j) {
        const double C = row.a_m * M[i][j] + row.a_k * K[i][j];
        keff[i][j] = K[i][j] + M[i][j] / (b * dt * dt) + d / (b * dt) * C;
        reff[i] += M[i][j] * (v0[j] / (b * dt) + (1.0 / (2.0 * b) - 1.0) * a0[j]) +
                   C * ((d / b - 1.0) * v0[j] + dt * (d / (2.0 * b) - 1.0) * a0[j]);
      }
    }
    const double det = keff[0][0] * keff[1][1] - keff[0][1] * keff[1][0];
    const double du[2] = {(reff[0] * keff[1][1] - keff[0][1] * reff[1]) / det,
                          (keff[0][0] * reff[1] - keff[1][0] * reff[0]) / det};
    for (int i = 1; i <= 2; ++i) {
      const double u = du[i - 1], v = v0[i - 1], a = a0[i - 1];
      const double v_new = d / (b * dt) * u - d / b * v - dt * (d / (2 * b) - 1) * a + v;
      const double a_new = u / (b * dt * dt) - v / (b * dt) - a / (2 * b) + a;
      EXPECT_NEAR(s->sol.delta_disp(i), u, 1e-12 * std::abs(u)) << row.beta << " eq " << i;
      EXPECT_NEAR(s->sol.velocity(i), v_new, 1e-9 * std::abs(v_new)) << row.beta << " eq " << i;
      EXPECT_NEAR(s->sol.acceleration(i), a_new, 1e-9 * std::abs(a_new)) << row.beta;
    }
    if (row.beta == 0.25 && row.delta == 0.5) {
      // The average acceleration rule: v = 2 du / dt - v0, a = 4 du / dt^2 - 4 v0 / dt - a0.
      for (int i = 1; i <= 2; ++i) {
        const double u = s->sol.delta_disp(i);
        EXPECT_NEAR(s->sol.velocity(i), 2 * u / dt - v0[i - 1], 1e-9);
        EXPECT_NEAR(s->sol.acceleration(i), 4 * u / (dt * dt) - 4 * v0[i - 1] / dt - a0[i - 1],
                    1e-7);
      }
    }
    EXPECT_EQ(s->store.stiff_values(3), 1e30);  // the restrained column stays as assembled
  }
}

// ---- Choice of the solve and the configuration update ----------------------------------------

// One member along x, node 1 fixed; the step's right-hand side pulls node 2 along x.
struct StepCase {
  const char* what;
  int istage, gravity, static_or_dynamic;
  bool solves, moves_velocity;
};

TEST(AdvanceStep, SolvesByStepAndAnalysisAndMovesTheConfiguration) {
  const StepCase rows[] = {
      {"step 0 without self-weight: no solve", 0, gravity_none, analysis_static, false, false},
      {"step 0 with self-weight: static solve", 0, gravity_considered, analysis_dynamic, true,
       false},
      {"step 0, other gravity code: static solve", 0, 2, analysis_static, true, false},
      {"static step", 1, gravity_none, analysis_static, true, false},
      {"dynamic step", 1, gravity_none, analysis_dynamic, true, true},
      {"other analysis code: Newmark", 1, gravity_none, 3, true, true},
  };
  for (const StepCase& row : rows) {
    Model m = cantilever(1000.0, 1);
    m.section.rho = 7.85e-6;
    m.gravity = row.gravity;
    m.static_or_dynamic = row.static_or_dynamic;
    m.dt = 0.01;
    auto s = prepare(m);
    s->run.istage = 0;
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    s->run.istage = row.istage;
    assemble_mass(s->run, s->model, s->geom, s->work, s->store);
    assemble_stiffness(s->run, s->model, s->geom, s->points, s->work, s->store);
    const int axial = s->store.dof_to_eq(7);
    s->work.step_rhs(axial) = 2100.0;  // EA / L = 21000 kgf/mm: a static 0.1 mm
    advance_step(s->run, s->model, s->geom, s->points, s->sol, s->work, s->store);

    const double du = s->sol.delta_disp(axial);
    if (!row.solves) {
      EXPECT_EQ(du, 0.0) << row.what;
    } else if (row.static_or_dynamic == analysis_static || row.istage == 0) {
      EXPECT_NEAR(du, 0.1, 1e-12) << row.what;
    } else {
      EXPECT_GT(du, 0.0) << row.what;
      EXPECT_LT(du, 0.1) << row.what;  // inertia holds the node back
    }
    EXPECT_EQ(s->sol.velocity(axial) != 0.0, row.moves_velocity) << row.what;
    // The totals, coordinates and length follow the increment; the support stays put.
    EXPECT_EQ(disp(*s, 2, 1), du) << row.what;
    EXPECT_EQ(s->sol.node_xyz(2, 1), 1000.0 + du) << row.what;
    EXPECT_EQ(s->sol.node_xyz(1, 1), 0.0) << row.what;
    EXPECT_EQ(s->geom.cur_length(1), 1000.0 + du) << row.what;
    EXPECT_EQ(s->geom.init_length(1), 1000.0) << row.what;
    EXPECT_NEAR(s->points.point_stress(1, 3, 1), 21000.0 * du, 1e-9) << row.what;
  }
}

TEST(AdvanceStep, FewerThanTwoFreeEquationsNeverMove) {
  for (int analysis : {analysis_static, analysis_dynamic}) {
    Model m = cantilever(1000.0, 1);
    for (int k = 2; k <= 6; ++k) m.restraints.push_back({2, k});  // only node 2's x is free
    m.static_or_dynamic = analysis;
    m.section.rho = 7.85e-6;
    m.loads.push_back({2, {500.0, 0, 0, 0, 0, 0}});
    auto s = prepare(m);
    ASSERT_EQ(s->run.neq, 1);
    pass(*s);
    pass(*s);
    EXPECT_EQ(disp(*s, 2, 1), 0.0);
    EXPECT_EQ(s->sol.node_xyz(2, 1), 1000.0);
    EXPECT_EQ(s->sol.velocity(1), 0.0);
  }
}

// ---- Whole runs with nothing to solve in some steps -----------------------------------------

// Steps after the loading carry neither increment nor unbalanced force; a frame at rest
// under no load in a dynamic run has nothing to solve either. Both analyses run to the end.
TEST(WholeRunSteps, StepsWithNothingToSolveDoNotStopTheAnalysis) {
  struct Row {
    const char* what;
    const char* options;
    const char* loads;
  } rows[] = {
      {"static, load then nothing", "1 1 1 1 1 1 2 0 0 0", "1 1\n2 0 0 980 0 0 0\n"},
      {"dynamic, no load at all", "1 1 1 1 1 2 2 0 0 0", "1 0\n"},
  };
  for (const Row& row : rows) {
    const solver_test::ProgramRun program;
    const std::string input = std::string("1 2 3 3\n") + row.options + "\n0.25 0.5 0.01\n" +
                              row.loads +
                              "1\n205800 0.3 235.2 0 7.85e-6 1000 2e5 2e5 4e5 3000 3000\n"
                              "6\n1 1 1 2 1 3 1 4 1 5 1 6\n1 2 3 1\n"
                              "1 0 0 0\n2 1000 0 0\n3 500 0 500\n";
    EXPECT_EQ(program.run_on(input).status, 0) << row.what;
    const std::string report = program.read("output.txt");
    EXPECT_EQ(report.find("not converged"), std::string::npos) << row.what;
    EXPECT_NE(report.find("istage =         3"), std::string::npos) << row.what;
  }
}

// ---- Two runs in one process -----------------------------------------------------------------

template <class T, int... Dims>
bool same_bits(const Table<T, Dims...>& a, const Table<T, Dims...>& b) {
  return std::memcmp(a.data(), b.data(), sizeof(T) * Table<T, Dims...>::total) == 0;
}

// Everything a run holds lives in its state: two analyses of models with different stores,
// one static and one Newmark, their passes taken in turn, end bit for bit where each ends
// alone.
TEST(WholeRunSteps, TwoRunsTakenInTurnEndAsEachAlone) {
  Model bending = cantilever(3000.0, 4);
  bending.deformation_theory = deformation_finite;
  bending.loads = {{5, {0.0, 3.0, -20.0, 0.0, 0.0, 0.0}}};
  bending.nstep = bending.nloadsteps = 4;
  Model swinging = cantilever(2000.0, 7);
  swinging.section.rho = 7.85e-6;
  swinging.static_or_dynamic = analysis_dynamic;
  swinging.loads = {{8, {500.0, 0.0, 20.0, 0.0, 0.0, 0.0}}};
  swinging.nstep = swinging.nloadsteps = 4;
  swinging.dt = 0.01;
  bending.precision = swinging.precision = precision_medium_high;
  const Model* models[2] = {&bending, &swinging};

  std::unique_ptr<SolverState> alone[2], in_turn[2];
  for (int r = 0; r < 2; ++r) {
    alone[r] = prepare(*models[r]);
    for (int k = 0; k <= 4; ++k) pass(*alone[r]);
  }
  for (int r = 0; r < 2; ++r) in_turn[r] = prepare(*models[r]);
  for (int k = 0; k <= 4; ++k)
    for (int r = 0; r < 2; ++r) pass(*in_turn[r]);

  for (int r = 0; r < 2; ++r) {
    SCOPED_TRACE(r == 0 ? "static" : "Newmark");
    const SolverState &a = *alone[r], &t = *in_turn[r];
    EXPECT_NE(disp(a, r == 0 ? 5 : 8, 3), 0.0);  // the loads have moved the structure
    EXPECT_TRUE(same_bits(a.sol.total_disp, t.sol.total_disp));
    EXPECT_TRUE(same_bits(a.sol.delta_disp, t.sol.delta_disp));
    EXPECT_TRUE(same_bits(a.sol.velocity, t.sol.velocity));
    EXPECT_TRUE(same_bits(a.sol.acceleration, t.sol.acceleration));
    EXPECT_TRUE(same_bits(a.points.point_stress, t.points.point_stress));
    EXPECT_TRUE(same_bits(a.points.point_gradient, t.points.point_gradient));
  }
}

// A member without torsion stiffness leaves the twist of the cantilever's tip without a
// diagonal: the static solve cannot converge, and the step stops the run naming that degree
// of freedom.
TEST(AdvanceStepDeathTest, ASolveThatDoesNotConvergeStopsTheRunWithItsCause) {
  Model m = cantilever(1000.0, 1);
  m.section.J = 0.0;
  auto s = prepare(m);
  s->run.istage = 0;
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  s->run.istage = 1;
  assemble_stiffness(s->run, s->model, s->geom, s->points, s->work, s->store);
  s->work.step_rhs(s->store.dof_to_eq(9)) = 10.0;  // a tip load in z
  solver_test::expect_not_converged_stop(
      s->files,
      [&] { advance_step(s->run, s->model, s->geom, s->points, s->sol, s->work, s->store); },
      "^framesolver: step 1, static solve: stopped in iteration 1: the curvature of a search "
      "direction on the scaled matrix is not a number \\(precision 0, tolerance 1e-14\\)\n"
      "framesolver: free degrees of freedom whose diagonal is zero, negative or not a finite "
      "number:\n"
      "framesolver:   node 2, rotation about x: no stiffness\n");
}

// A Newmark system without a defined effective matrix (here beta = 0) cannot converge. The
// Newmark step checks its own solve, apart from the static solve: it hands the failure back
// (the step then stops the run) without moving the velocity or the acceleration.
TEST(NewmarkStep, StepThatCannotConvergeHandsTheFailureBack) {
  auto s = std::make_unique<SolverState>();
  two_equation_store(*s);
  s->run.beta = 0.0;
  s->run.delta = 0.5;
  s->run.time_increment = 0.01;
  s->work.step_rhs(1) = 1.0;
  s->sol.velocity(1) = 2.0;
  s->sol.acceleration(2) = 3.0;
  EXPECT_TRUE(cg_failed(newmark_step(s->run, s->store, s->work, s->sol)));
  EXPECT_EQ(s->sol.velocity(1), 2.0);
  EXPECT_EQ(s->sol.acceleration(2), 3.0);
}

}  // namespace
