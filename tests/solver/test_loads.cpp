// Load increments by step, internal forces from the resultants, the unbalanced force.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "geometry.hpp"
#include "loads.hpp"
#include "solution_fixture.hpp"

namespace {

using namespace solution_fixture;

// Two members 1-2-3 along x, node 1 fixed; loads at nodes 3 and 2.
Model two_member_model() {
  Model m = cantilever(3000.0, 2);
  m.section.rho = 8.0e-6;
  m.loads.push_back({3, {3.0, 0.0, -10.0, 0.0, 0.0, 6.0}});
  m.loads.push_back({2, {0.0, 0.0, 0.0, 0.0, 9.0, 0.0}});
  return m;
}

// The load increment each degree of freedom should receive, by degree of freedom.
using DofLoads = std::map<int, double>;

TEST(FormLoadIncrement, SelfWeightAtStepZeroAndNodalLoadsInEqualSharesOverTheLoadingSteps) {
  const Model base = two_member_model();
  const double half_weight = 0.5 * 8.0e-6 * base.section.A * 1500.0;  // per member end
  auto nodal = [](double shares) {
    return DofLoads{
        {13, 3.0 / shares}, {15, -10.0 / shares}, {18, 6.0 / shares}, {11, 9.0 / shares}};
  };
  const DofLoads nodal3 = nodal(3.0);
  const int most = std::numeric_limits<int32_t>::max();
  struct Row {
    const char* what;
    int istage, gravity, nloadsteps;
    DofLoads expected;
  } rows[] = {
      {"self-weight, restrained node included",
       0,
       gravity_considered,
       3,
       {{3, -half_weight}, {9, -2.0 * half_weight}, {15, -half_weight}}},
      {"no self-weight", 0, gravity_none, 3, {}},
      {"gravity code other than 0 and 1", 0, 2, 3, {}},
      {"first loading step, no self-weight after step 0", 1, gravity_considered, 3, nodal3},
      {"last loading step", 3, gravity_none, 3, nodal3},
      {"after the loading steps", 4, gravity_none, 3, {}},
      {"no loading steps at all", 1, gravity_none, 0, {}},
      {"as many loading steps as the input can count", 1, gravity_none, most, nodal(most)},
  };
  for (const Row& row : rows) {
    Model m = base;
    m.gravity = row.gravity;
    m.nloadsteps = row.nloadsteps;
    auto s = prepare(m);
    s->run.istage = 0;
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    s->run.istage = row.istage;
    form_load_increment(s->run, s->model, s->geom, s->store, s->work);
    for (int q = 1; q <= s->run.ndof; ++q) {
      const int dof = s->store.eq_to_dof(q);
      const auto it = row.expected.find(dof);
      const double want = it == row.expected.end() ? 0.0 : it->second;
      EXPECT_NEAR(s->work.step_rhs(q), want, 1e-15 * std::abs(want))
          << row.what << ": degree of freedom " << dof << ", equation " << q;
    }
  }
}

TEST(FormLoadIncrement, NodeListedTwiceIsLoadedOnce) {
  Model m = two_member_model();
  m.loads.push_back({3, {3.0, 0.0, -10.0, 0.0, 0.0, 6.0}});
  m.nloadsteps = 2;
  auto s = prepare(m);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  s->run.istage = 1;
  form_load_increment(s->run, s->model, s->geom, s->store, s->work);
  EXPECT_EQ(s->work.step_rhs(s->store.dof_to_eq(15)), -5.0);
}

// Resultants of the exact solution put at the points must balance the applied load: a tip
// load on a cantilever, axial force and bending moment (My = P (L - x), curvature positive
// where the member bends towards local axis 1) both taking part.
TEST(ComputeInternalForces, ExactResultantsAtBothPointsBalanceTheAppliedLoad) {
  const double L = 2000.0, P = 25.0, F = 40.0;
  Model m = cantilever(L, 2);
  auto s = prepare(m);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  const double le = L / 2.0;
  for (int e = 1; e <= 2; ++e)
    for (int pt = 1; pt <= 2; ++pt) {
      const double xi = (pt == 1 ? -1.0 : 1.0) / std::sqrt(3.0);
      const double x = (e - 1) * le + le * (1.0 + xi) / 2.0;
      s->points.point_stress(e, 2, pt) = P * (L - x);
      s->points.point_stress(e, 3, pt) = F;
    }
  compute_internal_forces(s->run, s->model, s->geom, s->points, s->store, s->sol, s->work);
  // Node 3 carries the load (F, 0, P) in x and z; node 2 is free of load. Integrating one
  // point only would halve every force.
  std::map<int, double> applied = {{13, F}, {15, P}};
  for (int dof = 7; dof <= 18; ++dof) {
    const double want = applied.count(dof) ? applied[dof] : 0.0;
    EXPECT_NEAR(s->work.internal_force(s->store.dof_to_eq(dof)), want, 1e-9 * P * L)
        << "degree of freedom " << dof;
  }
}

TEST(ComputeInternalForces, UnbalancedForceJoinsTheIncrementOnFreeEquationsOnly) {
  Model m = cantilever(1000.0, 1);
  auto s = prepare(m);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  const double N = 70.0;  // uniform tension: end J is pulled with N, end I with -N
  s->points.point_stress(1, 3, 1) = N;
  s->points.point_stress(1, 3, 2) = N;
  for (int q = 1; q <= s->run.ndof; ++q) {
    s->sol.total_load(q) = q <= s->run.neq ? 100.0 + q : 0.0;
    s->work.step_rhs(q) = 0.5 * q;
  }
  compute_internal_forces(s->run, s->model, s->geom, s->points, s->store, s->sol, s->work);
  const int axial = s->store.dof_to_eq(7);
  EXPECT_NEAR(s->work.internal_force(axial), N, 1e-12);
  for (int q = 1; q <= s->run.ndof; ++q) {
    const double internal = q == axial ? s->work.internal_force(axial) : 0.0;
    if (q != axial) {
      EXPECT_NEAR(s->work.internal_force(q), 0.0, 1e-12) << q;
    }
    if (q <= s->run.neq) {
      EXPECT_EQ(s->sol.total_load(q), 100.0 + q + 0.5 * q) << q;
      EXPECT_EQ(s->work.step_rhs(q), 0.5 * q + ((100.0 + q) - internal)) << q;
    } else {
      // Restrained equations: no accumulation, the increment stays; no reaction recorded.
      EXPECT_EQ(s->sol.total_load(q), 0.0) << q;
      EXPECT_EQ(s->work.step_rhs(q), 0.5 * q) << q;
      EXPECT_EQ(s->work.internal_force(q), 0.0) << q;
    }
  }
}

TEST(ComputeInternalForces, ZeqSchemeIntegratesAtOneThirdWhateverThePointsHold) {
  Model m = cantilever(1000.0, 1);
  m.method = method_zeq;
  auto s = prepare(m);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  for (int k = 1; k <= 4; ++k) {
    s->points.point_stress(1, k, 1) = 10.0 * k;
    s->points.point_stress(1, k, 2) = -7.0 * k + 3.0;
  }
  auto internal = [&](int method, double xi) {
    s->run.method = method;
    s->points.point_xi(1) = xi;
    compute_internal_forces(s->run, s->model, s->geom, s->points, s->store, s->sol, s->work);
    std::array<double, 6> f{};
    for (int k = 1; k <= 6; ++k) f[k - 1] = s->work.internal_force(s->store.dof_to_eq(6 + k));
    return f;
  };
  const auto at_third = internal(method_conventional, -1.0 / 3.0);
  EXPECT_EQ(internal(method_zeq, -0.5773502691896258), at_third);
  EXPECT_EQ(internal(method_zeq, 0.9), at_third);
  EXPECT_NE(internal(method_conventional, -0.5773502691896258), at_third);
}

}  // namespace
