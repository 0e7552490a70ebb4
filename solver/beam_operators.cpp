// Strain and gradient operators of the two-node cubic beam, and the integration points.
#include "beam_operators.hpp"

#include <cstdint>

#include "element_transform.hpp"

namespace {

// Natural coordinate of integration point 1 of the two-point Gauss rule (point 2 mirrors it).
constexpr double gauss_point_1 = -0.5773502691896258;

// Hermite slope coefficients at xi: unit end-I translation, end-I rotation, end-J rotation.
struct Slopes {
  double p, q, s;
};

Slopes hermite_slopes(double xi, double L) {
  return {3.0 * (xi * xi - 1.0) / (2.0 * L), -(1.0 + 3.0 * xi) * (1.0 - xi) / 4.0,
          (3.0 * xi - 1.0) * (1.0 + xi) / 4.0};
}

// Operator in local components times the element's transformation: acts on global increments.
void to_global(int32_t e, const double (&local)[4][12], const ElementGeometry& geom,
               ElementOperator& out) {
  times_transform(e, &local[0][0], 4, geom, out.data());
}

// Local column index (1-based) of the element's degrees of freedom.
enum : int { u1_i = 1, u2_i, u3_i, r1_i, r2_i, r3_i, u1_j, u2_j, u3_j, r1_j, r2_j, r3_j };

}  // namespace

void gradient_operator(int32_t e, double xi, int32_t incremental_theory,
                       const ElementGeometry& geom, ElementOperator& G) {
  // Slopes are measured on the reference configuration of the formulation.
  double p = 0.0, rate = 0.0;
  double L = 0.0;
  if (incremental_theory == theory_tlf) L = geom.init_length(e);
  if (incremental_theory == theory_ulf) L = geom.cur_length(e);
  const Slopes sh = hermite_slopes(xi, L);  // q and s do not depend on the length
  if (incremental_theory == theory_tlf || incremental_theory == theory_ulf) {
    p = sh.p;
    rate = 1.0 / L;
  }

  double g[4][12] = {};
  auto at = [&g](int row, int col) -> double& { return g[row - 1][col - 1]; };
  at(1, u1_i) = p;
  at(1, r2_i) = sh.q;
  at(1, u1_j) = -p;
  at(1, r2_j) = sh.s;
  at(2, u2_i) = p;
  at(2, r1_i) = -sh.q;
  at(2, u2_j) = -p;
  at(2, r1_j) = -sh.s;
  at(3, r3_i) = (1.0 - xi) / 2.0;
  at(3, r3_j) = (1.0 + xi) / 2.0;
  at(4, r3_i) = -rate;
  at(4, r3_j) = rate;
  to_global(e, g, geom, G);
}

void strain_displacement_matrix(const ElementPoint& point, const RunScalars& run,
                                const ModelTables& model, const ElementGeometry& geom,
                                const PointState& points, ElementOperator& B) {
  const auto [e, pt, xi] = point;
  const double L = geom.cur_length(e);
  const double k0 = 6.0 * xi / (L * L);
  const double kI = (3.0 * xi - 1.0) / L;
  const double kJ = (3.0 * xi + 1.0) / L;

  double b[4][12] = {};
  auto at = [&b](int row, int col) -> double& { return b[row - 1][col - 1]; };
  // Curvatures from the Hermite bending modes, axial strain and twist rate from linear ones.
  at(1, u2_i) = k0;
  at(1, r1_i) = -kI;
  at(1, u2_j) = -k0;
  at(1, r1_j) = -kJ;
  at(2, u1_i) = k0;
  at(2, r2_i) = kI;
  at(2, u1_j) = -k0;
  at(2, r2_j) = kJ;
  at(3, u3_i) = -1.0 / L;
  at(3, u3_j) = 1.0 / L;
  at(4, r3_i) = -1.0 / L;
  at(4, r3_j) = 1.0 / L;

  // Total Lagrangian finite deformation: the variations of the strain terms that couple the
  // accumulated slopes and twist rate of the point with the increments.
  if (run.deformation_theory != deformation_infinitesimal && run.incremental_theory != theory_ulf) {
    const double g1 = points.point_gradient(e, 1, pt);
    const double g2 = points.point_gradient(e, 2, pt);
    const double g4 = points.point_gradient(e, 4, pt);
    const double rho2 = polar_gyration_squared(model, section_row(model, e));
    const Slopes sh = hermite_slopes(xi, L);

    at(1, u1_i) = g4 * sh.p;
    at(1, r2_i) = g4 * sh.q;
    at(1, r3_i) = -g1 / L;
    at(1, u1_j) = -g4 * sh.p;
    at(1, r2_j) = g4 * sh.s;
    at(1, r3_j) = g1 / L;

    at(2, u2_i) = -g4 * sh.p;
    at(2, r1_i) = g4 * sh.q;
    at(2, r3_i) = g2 / L;
    at(2, u2_j) = g4 * sh.p;
    at(2, r1_j) = g4 * sh.s;
    at(2, r3_j) = -g2 / L;

    at(3, u1_i) = g1 * sh.p;
    at(3, u2_i) = g2 * sh.p;
    at(3, r1_i) = -g2 * sh.q;
    at(3, r2_i) = g1 * sh.q;
    at(3, r3_i) = -g4 * rho2 / L;
    at(3, u1_j) = -g1 * sh.p;
    at(3, u2_j) = -g2 * sh.p;
    at(3, r1_j) = -g2 * sh.s;
    at(3, r2_j) = g1 * sh.s;
    at(3, r3_j) = g4 * rho2 / L;
  }
  to_global(e, b, geom, B);
}

void init_integration_points(int32_t nelem, int32_t /*method*/, PointState& points) {
  // The points always return to the Gauss positions; no scheme moves them between steps.
  for (int32_t e = 1; e <= nelem; ++e) {
    points.point_xi(e) = gauss_point_1;
    points.shift_flag(e) = 0;
  }
}
