// Strain-displacement and gradient operators of the cubic beam; the integration points.
#include <gtest/gtest.h>

#include <cmath>

#include "beam_operators.hpp"
#include "element_fixture.hpp"

namespace {

// Local dof columns: end I u1 u2 u3 r1 r2 r3, then end J.
enum { u1_i = 1, u2_i, u3_i, r1_i, r2_i, r3_i, u1_j, u2_j, u3_j, r1_j, r2_j, r3_j };

const double root3 = std::sqrt(3.0);

// Shape coefficients at the points the element uses, worked out by hand from the Hermite
// functions (L = 1000).
struct CoefficientCase {
  double xi, p, q, s, k0, kI, kJ;
};
constexpr double L0 = 1000.0;
const CoefficientCase coefficient_cases[] = {
    {-1.0, 0.0, 1.0, 0.0, -6.0 / (L0 * L0), -4.0 / L0, -2.0 / L0},
    {-1.0 / root3, -1.0 / L0, 1.0 / (2 * root3), -1.0 / (2 * root3), -2 * root3 / (L0 * L0),
     -(root3 + 1) / L0, (1 - root3) / L0},
    {0.0, -1.5 / L0, -0.25, -0.25, 0.0, -1.0 / L0, 1.0 / L0},
    {1.0, 0.0, 0.0, 1.0, 6.0 / (L0 * L0), 2.0 / L0, 4.0 / L0},
};

TEST(BeamOperators, CoefficientsAtTheIntegrationPointsAndEnds) {
  auto s = element_fixture::aligned_member(L0);  // transformation = identity
  for (const CoefficientCase& c : coefficient_cases) {
    SCOPED_TRACE(c.xi);
    ElementOperator G, B;
    gradient_operator(1, c.xi, theory_tlf, s->geom, G);
    strain_displacement_matrix({1, 1, c.xi}, s->run, s->model, s->geom, s->points, B);
    const double tol = 1e-15;
    EXPECT_NEAR(G(1, u1_i), c.p, tol);
    EXPECT_NEAR(G(1, r2_i), c.q, tol);
    EXPECT_NEAR(G(1, r2_j), c.s, tol);
    EXPECT_NEAR(G(2, u2_j), -c.p, tol);
    EXPECT_NEAR(G(2, r1_i), -c.q, tol);
    EXPECT_NEAR(G(3, r3_i), (1 - c.xi) / 2, tol);
    EXPECT_NEAR(G(4, r3_j), 1 / L0, tol);
    EXPECT_NEAR(B(1, u2_i), c.k0, tol);
    EXPECT_NEAR(B(1, r1_i), -c.kI, tol);
    EXPECT_NEAR(B(2, u1_j), -c.k0, tol);
    EXPECT_NEAR(B(2, r2_j), c.kJ, tol);
    EXPECT_NEAR(B(3, u3_i), -1 / L0, tol);
    // The axial strain sees no transverse or rotational dof, the slopes no axial one.
    for (int col : {u1_i, u2_i, r1_i, r2_i, r3_i, u1_j, u2_j, r1_j, r2_j, r3_j})
      EXPECT_EQ(B(3, col), 0.0);
    for (int row = 1; row <= 4; ++row) {
      EXPECT_EQ(G(row, u3_i), 0.0);
      EXPECT_EQ(G(row, u3_j), 0.0);
    }
  }
}

// Displacement fields that the element represents exactly: cubic transverse deflections,
// linear stretch and twist. The operators must return their slopes, curvatures, strain and
// twist at every point, for a member in general position (increments in global axes).
struct Field {
  double c[4];  // u(z) = c0 + c1 z + c2 z^2 + c3 z^3
  double at(double z) const { return c[0] + z * (c[1] + z * (c[2] + z * c[3])); }
  double slope(double z) const { return c[1] + z * (2 * c[2] + 3 * z * c[3]); }
  double curvature(double z) const { return 2 * c[2] + 6 * z * c[3]; }
};

TEST(BeamOperators, ReproduceCubicBendingAndLinearStretchAndTwist) {
  auto s = element_fixture::skew_member();
  const double L = s->geom.cur_length(1);
  const Field u1{{0.4, 2e-3, -3e-6, 4e-9}}, u2{{-1.1, -1e-3, 5e-6, -2e-9}};
  const Field u3{{0.7, 3e-4, 0, 0}}, twist{{0.01, -2e-5, 0, 0}};
  // Local nodal values: r2 turns with the slope of u1, r1 against the slope of u2.
  double local[12];
  for (int end = 0; end < 2; ++end) {
    const double z = end * L;
    double* v = local + 6 * end;
    v[0] = u1.at(z);
    v[1] = u2.at(z);
    v[2] = u3.at(z);
    v[3] = -u2.slope(z);
    v[4] = u1.slope(z);
    v[5] = twist.at(z);
  }
  ElementVector du{};
  for (int blk = 0; blk < 4; ++blk)
    for (int b = 1; b <= 3; ++b)
      for (int a = 1; a <= 3; ++a)
        du(3 * blk + b) += s->geom.dir_cos(1, a, b) * local[3 * blk + a - 1];

  for (double xi : {-1.0, -1.0 / root3, -1.0 / 3.0, 0.0, 0.5, 1.0}) {
    SCOPED_TRACE(xi);
    const double z = L * (1 + xi) / 2;
    ElementOperator G, B;
    gradient_operator(1, xi, theory_tlf, s->geom, G);
    strain_displacement_matrix({1, 1, xi}, s->run, s->model, s->geom, s->points, B);
    double g[4] = {}, b[4] = {};
    for (int k = 1; k <= 4; ++k)
      for (int j = 1; j <= 12; ++j) {
        g[k - 1] += G(k, j) * du(j);
        b[k - 1] += B(k, j) * du(j);
      }
    EXPECT_NEAR(g[0], u1.slope(z), 1e-12);
    EXPECT_NEAR(g[1], u2.slope(z), 1e-12);
    EXPECT_NEAR(g[2], twist.at(z), 1e-12);
    EXPECT_NEAR(g[3], twist.slope(z), 1e-15);
    EXPECT_NEAR(b[0], u2.curvature(z), 1e-15);
    EXPECT_NEAR(b[1], u1.curvature(z), 1e-15);
    EXPECT_NEAR(b[2], u3.slope(z), 1e-15);
    EXPECT_NEAR(b[3], twist.slope(z), 1e-15);
  }
}

TEST(BeamOperators, GradientLengthFollowsTheFormulation) {
  auto s = element_fixture::aligned_member(1000.0);
  s->geom.cur_length(1) = 800.0;  // the member has shortened since step 0
  const double xi = -1.0 / root3;
  struct Case {
    int32_t theory;
    double length;  // 0: no length-dependent terms
  };
  for (const Case c :
       {Case{theory_tlf, 1000.0}, Case{theory_ulf, 800.0}, Case{0, 0.0}, Case{3, 0.0}}) {
    SCOPED_TRACE(c.theory);
    ElementOperator G;
    gradient_operator(1, xi, c.theory, s->geom, G);
    const double p = c.length > 0 ? -1.0 / c.length : 0.0;
    const double rate = c.length > 0 ? 1.0 / c.length : 0.0;
    EXPECT_NEAR(G(1, u1_i), p, 1e-17);
    EXPECT_NEAR(G(2, u2_j), -p, 1e-17);
    EXPECT_NEAR(G(4, r3_i), -rate, 1e-17);
    EXPECT_NEAR(G(4, r3_j), rate, 1e-17);
    // Rotation terms do not depend on any length.
    EXPECT_NEAR(G(1, r2_i), 1.0 / (2 * root3), 1e-15);
    EXPECT_NEAR(G(3, r3_j), (1 + xi) / 2, 1e-15);
  }
}

// Under finite deformation with the total Lagrangian formulation B gains the variations of
// g4*(slope u1), -g4*(slope u2) and (g1^2 + g2^2 + rho^2 g4^2)/2 at the accumulated gradients;
// checked against the gradient operator rows rather than entry by entry.
TEST(BeamOperators, NonlinearTermsOnlyForFiniteTotalLagrangian) {
  auto s = element_fixture::skew_member();
  const double g1 = 0.013, g2 = -0.021, g4 = 3.5e-5;
  s->points.point_gradient(1, 1, 2) = g1;
  s->points.point_gradient(1, 2, 2) = g2;
  s->points.point_gradient(1, 3, 2) = 0.9;  // the twist angle itself takes no part
  s->points.point_gradient(1, 4, 2) = g4;
  const double rho2 = (2000.0 + 5000.0) / 100.0;
  const double xi = 1.0 / root3;
  struct Case {
    int32_t deformation, theory;
    bool nonlinear;
  };
  const Case cases[] = {{deformation_infinitesimal, theory_tlf, false},
                        {deformation_finite, theory_tlf, true},
                        {deformation_finite, theory_ulf, false},
                        {3, theory_tlf, true},
                        {deformation_finite, 3, true}};
  ElementOperator linear, G;
  strain_displacement_matrix({1, 2, xi}, s->run, s->model, s->geom, s->points, linear);
  gradient_operator(1, xi, theory_tlf, s->geom, G);  // cur = init length here
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.deformation << "/" << c.theory);
    ElementOperator B;
    RunScalars run = s->run;
    run.deformation_theory = c.deformation;
    run.incremental_theory = c.theory;
    strain_displacement_matrix({1, 2, xi}, run, s->model, s->geom, s->points, B);
    for (int j = 1; j <= 12; ++j) {
      const double n1 = c.nonlinear ? g4 * G(1, j) + g1 * G(4, j) : 0.0;
      const double n2 = c.nonlinear ? -g4 * G(2, j) - g2 * G(4, j) : 0.0;
      const double n3 = c.nonlinear ? g1 * G(1, j) + g2 * G(2, j) + rho2 * g4 * G(4, j) : 0.0;
      EXPECT_NEAR(B(1, j), linear(1, j) + n1, 1e-15) << j;
      EXPECT_NEAR(B(2, j), linear(2, j) + n2, 1e-15) << j;
      EXPECT_NEAR(B(3, j), linear(3, j) + n3, 1e-15) << j;
      EXPECT_EQ(B(4, j), linear(4, j)) << j;
    }
  }
}

TEST(IntegrationPoints, ResetToGaussPointsWhateverTheMethod) {
  EXPECT_EQ(-1.0 / std::sqrt(3.0), -0.5773502691896258);
  for (int32_t method : {method_conventional, method_zeq}) {
    SCOPED_TRACE(method);
    auto s = std::make_unique<SolverState>();
    for (int e = 1; e <= 4; ++e) {
      s->points.point_xi(e) = -1.0 / 3.0;
      s->points.shift_flag(e) = 1;
      s->points.plastic_state(e, 1) = state_plastic;  // yielded points do not move them either
    }
    init_integration_points(3, method, s->points);
    for (int e = 1; e <= 3; ++e) {
      EXPECT_EQ(s->points.point_xi(e), -0.5773502691896258);
      EXPECT_EQ(s->points.shift_flag(e), 0);
    }
    EXPECT_EQ(s->points.point_xi(4), -1.0 / 3.0);  // beyond nelem: untouched
  }
}

}  // namespace
