// Element tangent stiffness against closed-form beam results; the elasto-plastic law.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "element_fixture.hpp"
#include "stiffness.hpp"

namespace {

enum { u1_i = 1, u2_i, u3_i, r1_i, r2_i, r3_i, u1_j, u2_j, u3_j, r1_j, r2_j, r3_j };

using element_fixture::Section;
using element_fixture::small_member;

const Section& sec = small_member;  // E 21000, nu 0.3, A 100, Ix 2000, Iy 5000, J 3000
const double E = sec.E, A = sec.A, Ix = sec.Ix, Iy = sec.Iy, J = sec.J;
const double G_shear = sec.E / (2.0 * (1.0 + sec.nu));

struct Entry {
  int i, j;
  double value;
};

// Full local matrix from its entries on and above the diagonal (symmetric, zero elsewhere).
ElementMatrix symmetric_from(std::initializer_list<Entry> entries) {
  ElementMatrix k{};
  for (const Entry& e : entries) {
    k(e.i, e.j) = e.value;
    k(e.j, e.i) = e.value;
  }
  return k;
}

// Entry by entry to a relative tolerance, with a floor from the largest entry for the zeros
// and for entries that mix very different stiffnesses.
void expect_matrix_near(const ElementMatrix& got, const ElementMatrix& want) {
  double scale = 0.0;
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) scale = std::max(scale, std::abs(want(i, j)));
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j)
      EXPECT_NEAR(got(i, j), want(i, j), 1e-12 * std::abs(want(i, j)) + 1e-14 * scale)
          << "entry " << i << "," << j;
}

ElementMatrix transposed(const ElementMatrix& m) {
  ElementMatrix t;
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) t(i, j) = m(j, i);
  return t;
}

// The exact stiffness of the cubic beam: bending about both axes, stretch and torsion.
ElementMatrix exact_beam_stiffness(double L) {
  const double L2 = L * L, L3 = L2 * L;
  const double by = E * Iy, bx = E * Ix;
  return symmetric_from({
      // u1 with r2 (bending about local axis 2, E Iy)
      {u1_i, u1_i, 12 * by / L3},
      {u1_i, r2_i, 6 * by / L2},
      {u1_i, u1_j, -12 * by / L3},
      {u1_i, r2_j, 6 * by / L2},
      {r2_i, r2_i, 4 * by / L},
      {r2_i, u1_j, -6 * by / L2},
      {r2_i, r2_j, 2 * by / L},
      {u1_j, u1_j, 12 * by / L3},
      {u1_j, r2_j, -6 * by / L2},
      {r2_j, r2_j, 4 * by / L},
      // u2 with r1 (bending about local axis 1, E Ix): r1 turns against the slope of u2
      {u2_i, u2_i, 12 * bx / L3},
      {u2_i, r1_i, -6 * bx / L2},
      {u2_i, u2_j, -12 * bx / L3},
      {u2_i, r1_j, -6 * bx / L2},
      {r1_i, r1_i, 4 * bx / L},
      {r1_i, u2_j, 6 * bx / L2},
      {r1_i, r1_j, 2 * bx / L},
      {u2_j, u2_j, 12 * bx / L3},
      {u2_j, r1_j, 6 * bx / L2},
      {r1_j, r1_j, 4 * bx / L},
      // stretch and torsion
      {u3_i, u3_i, E * A / L},
      {u3_i, u3_j, -E * A / L},
      {u3_j, u3_j, E * A / L},
      {r3_i, r3_i, G_shear * J / L},
      {r3_i, r3_j, -G_shear * J / L},
      {r3_j, r3_j, G_shear * J / L},
  });
}

TEST(ElementStiffness, ElasticMatchesExactCubicBeam) {
  auto s = element_fixture::aligned_member(1000.0);
  // The material stiffness is that of the current length; the length of step 0 takes no part.
  s->geom.init_length(1) = 1250.0;
  ElementMatrix k;
  compute_element_stiffness(1, s->run, s->model, s->geom, s->points, k);
  expect_matrix_near(k, exact_beam_stiffness(1000.0));
}

// In general position the stiffness is the local one turned into global axes.
TEST(ElementStiffness, GlobalStiffnessIsTransformedLocalStiffness) {
  auto s = element_fixture::skew_member();
  const double L = s->geom.cur_length(1);
  ElementMatrix k;
  compute_element_stiffness(1, s->run, s->model, s->geom, s->points, k);
  const ElementMatrix local = exact_beam_stiffness(L);
  ElementMatrix want{};
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) {
      double sum = 0.0;
      for (int a = 1; a <= 12; ++a)
        for (int b = 1; b <= 12; ++b)
          sum += s->geom.elem_transform(1, a, i) * local(a, b) * s->geom.elem_transform(1, b, j);
      want(i, j) = sum;
    }
  expect_matrix_near(k, want);
  // Symmetric up to rounding (only the upper triangle is assembled).
  expect_matrix_near(k, transposed(k));
}

// Points at -1/3 and +1/3 integrate bending with other weights; stretch and torsion are
// constant along the member and do not change.
TEST(ElementStiffness, ShiftedPoints) {
  auto s = element_fixture::aligned_member(1000.0);
  s->points.point_xi(1) = -1.0 / 3.0;
  ElementMatrix k;
  compute_element_stiffness(1, s->run, s->model, s->geom, s->points, k);
  const double L = 1000.0;
  const Entry want[] = {{u1_i, u1_i, 4 * E * Iy / (L * L * L)},
                        {u1_i, r2_i, 2 * E * Iy / (L * L)},
                        {r2_i, r2_i, 2 * E * Iy / L},
                        {r2_i, r2_j, 0.0},
                        {u2_i, u2_i, 4 * E * Ix / (L * L * L)},
                        {u2_i, r1_i, -2 * E * Ix / (L * L)},
                        {u3_i, u3_j, -E * A / L},
                        {r3_i, r3_i, G_shear * J / L}};
  for (const Entry& w : want)
    EXPECT_NEAR(k(w.i, w.j), w.value, 1e-12 * E * Iy / L) << w.i << "," << w.j;
}

// Geometric stiffness: what finite deformation adds to the elastic stiffness.
ElementMatrix geometric_part(SolverState& s, int32_t theory) {
  s.run.incremental_theory = theory;
  ElementMatrix linear, finite, kg;
  s.run.deformation_theory = deformation_infinitesimal;
  compute_element_stiffness(1, s.run, s.model, s.geom, s.points, linear);
  s.run.deformation_theory = deformation_finite;
  compute_element_stiffness(1, s.run, s.model, s.geom, s.points, finite);
  for (int i = 1; i <= 12; ++i)
    for (int j = 1; j <= 12; ++j) kg(i, j) = finite(i, j) - linear(i, j);
  return kg;
}

TEST(ElementStiffness, GeometricTermsUnderAxialForce) {
  const double L = 1000.0, N = 350.0, rho2 = (Ix + Iy) / A;
  const ElementMatrix want = symmetric_from({
      {u1_i, u1_i, N / L},
      {u1_i, u1_j, -N / L},
      {u1_j, u1_j, N / L},
      {r2_i, r2_i, N * L / 12},
      {r2_i, r2_j, -N * L / 12},
      {r2_j, r2_j, N * L / 12},
      {u2_i, u2_i, N / L},
      {u2_i, u2_j, -N / L},
      {u2_j, u2_j, N / L},
      {r1_i, r1_i, N * L / 12},
      {r1_i, r1_j, -N * L / 12},
      {r1_j, r1_j, N * L / 12},
      {r3_i, r3_i, rho2 * N / L},
      {r3_i, r3_j, -rho2 * N / L},
      {r3_j, r3_j, rho2 * N / L},
  });
  for (int32_t theory : {theory_tlf, theory_ulf}) {
    SCOPED_TRACE(theory);
    auto s = element_fixture::aligned_member(L);
    for (int pt = 1; pt <= 2; ++pt) s->points.point_stress(1, 3, pt) = N;
    s->points.point_stress(1, 4, 1) = 1e6;  // the torque takes no part
    const ElementMatrix kg = geometric_part(*s, theory);
    // The difference of two large matrices: compare against the elastic scale.
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j)
        EXPECT_NEAR(kg(i, j), want(i, j), 1e-9 * N * L) << "entry " << i << "," << j;
  }
}

TEST(ElementStiffness, GeometricTermsOfBendingMoments) {
  const double L = 1000.0, Mx = 2.0e5, My = -7.0e4;
  auto s = element_fixture::aligned_member(L);
  for (int pt = 1; pt <= 2; ++pt) {
    s->points.point_stress(1, 1, pt) = Mx;
    s->points.point_stress(1, 2, pt) = My;
  }
  const ElementMatrix kg = geometric_part(*s, theory_tlf);
  // The slopes couple with the twist rate through the moments.
  EXPECT_NEAR(kg(u1_i, r3_i), Mx / L, 1e-9 * Mx);
  EXPECT_NEAR(kg(u1_i, r3_j), -Mx / L, 1e-9 * Mx);
  EXPECT_NEAR(kg(u2_i, r3_i), -My / L, 1e-9 * Mx);
  EXPECT_NEAR(kg(u3_i, u3_i), 0.0, 1e-9 * Mx);
}

TEST(ElementStiffness, InfinitesimalDeformationIgnoresStresses) {
  auto s = element_fixture::aligned_member(1000.0);
  for (int pt = 1; pt <= 2; ++pt)
    for (int c = 1; c <= 4; ++c) s->points.point_stress(1, c, pt) = 1e3 * c;
  s->points.point_gradient(1, 1, 1) = 0.05;
  ElementMatrix k;
  compute_element_stiffness(1, s->run, s->model, s->geom, s->points, k);
  expect_matrix_near(k, exact_beam_stiffness(1000.0));
}

// ---- Resultant law --------------------------------------------------------------------------

TEST(ResultantLaw, ElasticCodesGiveTheElasticMatrix) {
  for (int32_t code : {state_elastic, state_unloading, state_reelastic}) {
    SCOPED_TRACE(code);
    auto s = element_fixture::aligned_member(1000.0);
    s->points.plastic_state(1, 2) = code;
    s->points.point_stress(1, 1, 2) = 5e3;
    ResultantMatrix D;
    PlasticFlow flow;
    flow.yield_gradient.fill(9.0);
    flow.flow_vector.fill(9.0);
    flow.flow_denominator = 9.0;
    elastoplastic_matrix(1, 2, s->model, s->points, D, flow);
    const double diag[4] = {E * Ix, E * Iy, E * A, G_shear * J};
    for (int r = 1; r <= 4; ++r)
      for (int c = 1; c <= 4; ++c)
        EXPECT_NEAR(D(r, c), r == c ? diag[r - 1] : 0.0, 1e-15 * diag[r - 1]);
    // The flow values of an elastic point keep what an earlier call left.
    EXPECT_EQ(flow.flow_denominator, 9.0);
    EXPECT_EQ(flow.yield_gradient(1), 9.0);
    EXPECT_EQ(flow.flow_vector(3), 9.0);
  }
}

TEST(ResultantLaw, PlasticPointFlowsAlongTheYieldNormal) {
  struct Case {
    const char* name;
    double Et, Mx, My, N;
  };
  const Case cases[] = {
      {"hardening, all three resultants", 210.0, 6000.0, -9000.0, 800.0},
      {"perfectly plastic", 0.0, 6000.0, -9000.0, 800.0},
      {"perfectly plastic, axial only", 0.0, 0.0, 0.0, -2400.0},
      {"hardening, resultants all zero", 210.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    for (int32_t code : {state_yielded, state_plastic}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", code " << code);
      Section plastic = sec;
      plastic.Et = c.Et;
      auto s = element_fixture::aligned_member(1000.0, plastic);
      const int pt = 1;
      s->points.plastic_state(1, pt) = code;
      s->points.point_stress(1, 1, pt) = c.Mx;
      s->points.point_stress(1, 2, pt) = c.My;
      s->points.point_stress(1, 3, pt) = c.N;
      ResultantMatrix D;
      PlasticFlow flow{};
      elastoplastic_matrix(1, pt, s->model, s->points, D, flow);
      const double h = flow.flow_denominator;

      const double Mpx = sec.Zpx * sec.sigma_y, Mpy = sec.Zpy * sec.sigma_y, Np = A * sec.sigma_y;
      const double want_a[3] = {2 * c.Mx / (Mpx * Mpx), 2 * c.My / (Mpy * Mpy),
                                2 * c.N / (Np * Np)};
      const double De[3] = {E * Ix, E * Iy, E * A};
      const double hardening = E * c.Et / (E - c.Et) / A;
      double ad = 0.0;
      for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(flow.yield_gradient(k), want_a[k - 1], 1e-15 * std::abs(want_a[k - 1]));
        EXPECT_NEAR(flow.flow_vector(k), De[k - 1] * want_a[k - 1],
                    1e-15 * std::abs(De[k - 1] * want_a[k - 1]));
        ad += want_a[k - 1] * De[k - 1] * want_a[k - 1];
      }
      EXPECT_NEAR(h, hardening + ad, 1e-14 * (hardening + ad));
      // a^T D_ep = (H'/h) a^T D_e: with no hardening no increment leaves the yield surface.
      for (int col = 1; col <= 3; ++col) {
        double row = 0.0;
        for (int k = 1; k <= 3; ++k) row += want_a[k - 1] * D(k, col);
        const double want = h > 0 ? hardening / h * want_a[col - 1] * De[col - 1] : 0.0;
        EXPECT_NEAR(row, want, 1e-9 * std::abs(want_a[col - 1] * De[col - 1]) + 1e-300) << col;
      }
      if (c.Mx == 0 && c.My == 0 && c.N == 0) {
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(D(k, k), De[k - 1]);
      }
      // Torsion stays elastic and uncoupled.
      for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(D(4, k), 0.0);
        EXPECT_EQ(D(k, 4), 0.0);
      }
      EXPECT_NEAR(D(4, 4), G_shear * J, 1e-15 * G_shear * J);
    }
  }
}

// The stiffness of a member with a plastic point is softer along the flow direction.
TEST(ElementStiffness, PlasticPointReducesAxialStiffness) {
  Section perfectly_plastic = sec;
  perfectly_plastic.Et = 0.0;
  auto s = element_fixture::aligned_member(1000.0, perfectly_plastic);
  for (int pt = 1; pt <= 2; ++pt) {
    s->points.plastic_state(1, pt) = state_plastic;
    s->points.point_stress(1, 3, pt) = A * sec.sigma_y;  // fully yielded in tension
  }
  ElementMatrix k;
  compute_element_stiffness(1, s->run, s->model, s->geom, s->points, k);
  EXPECT_NEAR(k(u3_i, u3_i), 0.0, 1e-9 * E * A / 1000.0);
  // Bending and torsion are untouched by a purely axial flow.
  const ElementMatrix exact = exact_beam_stiffness(1000.0);
  EXPECT_NEAR(k(u1_i, u1_i), exact(u1_i, u1_i), 1e-12 * exact(u1_i, u1_i));
  EXPECT_NEAR(k(r3_i, r3_i), exact(r3_i, r3_i), 1e-12 * exact(r3_i, r3_i));
}

}  // namespace
