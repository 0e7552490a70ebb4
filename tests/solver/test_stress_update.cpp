// The stress-resultant update of a step: plastic states, radial return, the truss, the stress
// points of the ZEQ scheme, the frame of the updated Lagrangian formulation, the gradients.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>

#include "geometry.hpp"
#include "solution_fixture.hpp"
#include "stress_update.hpp"

namespace {

using namespace solution_fixture;

// ---- Stress update: the plastic states of one point -------------------------------------------

// One member along x, L = 1000 mm, EA = 2.1e7 kgf, Np = 24000 kgf, hardening Et = E / 10.
// Node 2 is pulled along x by du, giving an axial strain increment du / L at both points.
struct PlasticRow {
  const char* what;
  int state_before;
  double n_before, du;
  int state_after;
  double f_after;  // < 0: compare with (n / Np)^2 of the updated force
  double n_after;  // < 0: the updated force unchanged
};

TEST(UpdateStressResultants, PlasticStateTransitionsAndRadialReturn) {
  const double np = 24000.0;
  const PlasticRow rows[] = {
      {"elastic, stays inside", state_elastic, 0.0, 0.5, state_elastic, -1, -1},
      {"elastic, exactly on the surface", state_elastic, np, 0.0, state_yielded, 1.0, np},
      {"elastic, beyond: returned", state_elastic, 20000.0, 0.5, state_yielded, 1.0, np},
      {"unloaded, inside: elastic again", state_unloading, 0.0, 0.5, state_reelastic, -1, -1},
      {"elastic again, beyond: yields", state_reelastic, 20000.0, 0.5, state_yielded, 1.0, np},
      {"yielded, loading: plastic", state_yielded, np, 0.1, state_plastic, 1.0, np},
      {"plastic, unloading: returned all the same", state_plastic, np, -0.1, state_unloading, 1.0,
       np},
      {"yielded, zero multiplier: plastic", state_yielded, np, 0.0, state_plastic, 1.0, np},
  };
  for (const PlasticRow& row : rows) {
    Model m = cantilever(1000.0, 1);
    m.elastic = false;
    m.section.Et = m.section.E / 10.0;
    auto s = prepare(m);
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    for (int pt = 1; pt <= 2; ++pt) {
      s->points.plastic_state(1, pt) = row.state_before;
      s->points.point_stress(1, 3, pt) = row.n_before;
      s->points.point_stress(1, 4, pt) = 50.0;  // a torque, scaled by the return as well
    }
    s->sol.delta_disp(s->store.dof_to_eq(7)) = row.du;
    update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);

    const double elastic_n = row.n_before + 21000.0 * row.du;
    for (int pt = 1; pt <= 2; ++pt) {
      const double n = s->points.point_stress(1, 3, pt);
      EXPECT_EQ(s->points.plastic_state(1, pt), row.state_after) << row.what;
      if (row.n_after < 0) {
        EXPECT_NEAR(n, elastic_n, 1e-9 * np) << row.what;
        EXPECT_EQ(s->points.point_stress(1, 4, pt), 50.0) << row.what;
      } else {
        EXPECT_NEAR(n, row.n_after, 1e-9 * np) << row.what;
      }
      if (row.f_after < 0) {
        EXPECT_NEAR(s->points.yield_value(1, pt), (n / np) * (n / np), 1e-15) << row.what;
      } else {
        EXPECT_EQ(s->points.yield_value(1, pt), row.f_after) << row.what;
      }
    }
  }
}

TEST(UpdateStressResultants, ReturnScalesEveryResultantByTheSameFactor) {
  Model m = cantilever(1000.0, 1);
  m.elastic = false;
  auto s = prepare(m);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  s->points.point_stress(1, 3, 1) = 20000.0;
  s->points.point_stress(1, 4, 1) = 50.0;
  s->sol.delta_disp(s->store.dof_to_eq(7)) = 0.5;
  update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);
  const double updated = 20000.0 + 21000.0 * 0.5;
  EXPECT_NEAR(s->points.point_stress(1, 4, 1), 50.0 * 24000.0 / updated, 1e-9);
}

TEST(UpdateStressResultants, ZeroCapacityGivesNaNAndNeverYields) {
  for (int state : {state_elastic, state_unloading}) {
    Model m = cantilever(1000.0, 1);
    m.elastic = false;
    m.section.Zpy = 0.0;
    auto s = prepare(m);
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    s->points.plastic_state(1, 1) = state;
    update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);
    EXPECT_TRUE(std::isnan(s->points.yield_value(1, 1)));
    EXPECT_EQ(s->points.plastic_state(1, 1), state == state_elastic ? 0 : state_reelastic);
  }
}

// A truss member carries the axial force only, whatever bends it.
TEST(UpdateStressResultants, TrussChangesOnlyTheAxialForce) {
  for (int structure : {structure_truss, structure_rahmen}) {
    Model m = cantilever(1000.0, 1);
    m.structure = structure;
    auto s = prepare(m);
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    for (int dof : {7, 8, 9, 10, 11, 12}) s->sol.delta_disp(s->store.dof_to_eq(dof)) = 0.01 * dof;
    update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);
    for (int pt = 1; pt <= 2; ++pt) {
      EXPECT_NE(s->points.point_stress(1, 3, pt), 0.0);
      for (int k : {1, 2, 4})
        EXPECT_EQ(s->points.point_stress(1, k, pt) != 0.0, structure == structure_rahmen)
            << "structure " << structure << " component " << k;
    }
  }
}

// Under the ZEQ scheme an unshifted element keeps its resultants at its ends; a shifted one
// at -+1/3, like the conventional scheme with its points there.
TEST(UpdateStressResultants, StressPointsOfTheZeqScheme) {
  auto moments = [](int method, int shift, double xi) {
    Model m = cantilever(1000.0, 1);
    m.method = method;
    auto s = prepare(m);
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    s->points.shift_flag(1) = shift;
    s->points.point_xi(1) = xi;
    s->sol.delta_disp(s->store.dof_to_eq(9)) = 1.0;  // tip deflection in z, no rotation
    update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);
    return std::pair{s->points.point_stress(1, 2, 1), s->points.point_stress(1, 2, 2)};
  };
  // A unit end displacement without end rotations: M(x) = 6 E I / L^2 (1 - 2 x / L).
  const double end_moment = 6.0 * 21000.0 * 2.0e5 / 1.0e6;
  const auto ends = moments(method_zeq, 0, -0.5773502691896258);
  EXPECT_NEAR(std::abs(ends.first), end_moment, 1e-9 * end_moment);
  EXPECT_NEAR(ends.second, -ends.first, 1e-9 * end_moment);
  EXPECT_EQ(moments(method_zeq, 1, -1.0 / 3.0), moments(method_conventional, 0, -1.0 / 3.0));
  const auto gauss = moments(method_conventional, 0, -0.5773502691896258);
  EXPECT_NEAR(std::abs(gauss.first), end_moment / std::sqrt(3.0), 1e-9 * end_moment);
}

// Under U.L.F. the increment is expressed in the frame the element turned into: a member
// that twists rigidly by theta while it bends about local axis 2 puts sin(theta) of the
// bending increment into Mx; under T.L.F. all of it stays in My.
TEST(UpdateStressResultants, UpdatedLagrangianTurnsTheIncrementWithTheFrame) {
  const double theta = 0.3, psi = 0.001;
  auto resultants = [&](int theory) {
    Model m = cantilever(1000.0, 1);
    m.restraints.clear();  // no solve here: the increments are given
    m.incremental_theory = theory;
    auto s = prepare(m);
    compute_element_geometry(s->run, s->model, s->geom, s->files);
    s->sol.delta_disp(s->store.dof_to_eq(4)) = theta;   // twist of end I about x
    s->sol.delta_disp(s->store.dof_to_eq(10)) = theta;  // the same at end J
    s->sol.delta_disp(s->store.dof_to_eq(11)) = psi;    // end J turns about y
    update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);
    return std::array<double, 4>{s->points.point_stress(1, 1, 1), s->points.point_stress(1, 2, 1),
                                 s->points.point_stress(1, 3, 1), s->points.point_stress(1, 4, 1)};
  };
  const auto tlf = resultants(theory_tlf);
  const auto ulf = resultants(theory_ulf);
  ASSERT_NE(tlf[1], 0.0);
  EXPECT_EQ(tlf[0], 0.0);
  EXPECT_NEAR(ulf[0], std::sin(theta) * tlf[1], 1e-12 * std::abs(tlf[1]));
  EXPECT_NEAR(ulf[1], std::cos(theta) * tlf[1], 1e-12 * std::abs(tlf[1]));
  EXPECT_NEAR(ulf[3], 0.0, 1e-12 * std::abs(tlf[1]));
}

TEST(UpdateStressResultants, GradientsAccumulateOverSteps) {
  Model m = cantilever(1000.0, 1);
  m.method = method_zeq;  // point 2 at the free end: its slope is the end rotation
  auto s = prepare(m);
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  const double theta = 0.002;  // about global y; local axis 2 is global -y
  s->sol.delta_disp(s->store.dof_to_eq(11)) = theta;
  update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);
  update_stress_resultants(s->run, s->model, s->geom, s->points, s->sol, s->store);
  EXPECT_NEAR(std::abs(s->points.point_gradient(1, 1, 2)), 2 * theta, 1e-15);
  EXPECT_EQ(s->points.point_gradient(1, 2, 2), 0.0);
}

}  // namespace
