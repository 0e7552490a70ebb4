// Element tangent stiffness and the elasto-plastic law of the stress resultants.
#include "stiffness.hpp"

#include "beam_operators.hpp"
#include "double_pairs.hpp"
#include "stored_entries.hpp"

namespace {

// K = K + 0.5 * O^T (M O) at the listed entries: one point of the two-point rule, weight 1 on
// the Jacobian L/2 (the length itself is applied once the two points are summed). Entry (i, j)
// is the sum over k = 1..4 of O(k, i) (M O)(k, j), (M O)(k, j) the sum over l of M(k, l) O(l, j),
// each in that order from +0; two columns, or two entries of a row, go together.
void add_point_contribution(const ElementOperator& O, const ResultantMatrix& M,
                            const StoredEntries& entries, ElementMatrix& K) {
  d2 m[4][4];  // M(k, l) in both lanes
  for (int k = 0; k < 4; ++k)
    for (int l = 0; l < 4; ++l) m[k][l] = splat(M(k + 1, l + 1));
  double mo[4][12];
  for (int j = 1; j <= 12; j += 2) {
    const d2 o1 = load_pair(&O(1, j)), o2 = load_pair(&O(2, j)), o3 = load_pair(&O(3, j)),
             o4 = load_pair(&O(4, j));
    for (int k = 0; k < 4; ++k) {
      d2 sum = d2{0.0, 0.0};
      sum = sum + m[k][0] * o1;
      sum = sum + m[k][1] * o2;
      sum = sum + m[k][2] * o3;
      sum = sum + m[k][3] * o4;
      store_pair(&mo[k][j - 1], sum);
    }
  }
  for (int i = 1; i <= 12; ++i) {
    const double o1 = O(1, i), o2 = O(2, i), o3 = O(3, i), o4 = O(4, i);
    int n = entries.first[i - 1];
    for (; n + 1 < entries.first[i]; n += 2) {
      const int j1 = entries.col[n] - 1, j2 = entries.col[n + 1] - 1;
      d2 sum = d2{0.0, 0.0};
      sum = sum + o1 * d2{mo[0][j1], mo[0][j2]};
      sum = sum + o2 * d2{mo[1][j1], mo[1][j2]};
      sum = sum + o3 * d2{mo[2][j1], mo[2][j2]};
      sum = sum + o4 * d2{mo[3][j1], mo[3][j2]};
      const d2 k = d2{K(i, j1 + 1), K(i, j2 + 1)} + 0.5 * sum;
      K(i, j1 + 1) = k[0];
      K(i, j2 + 1) = k[1];
    }
    if (n < entries.first[i]) {
      const int j = entries.col[n] - 1;
      double sum = 0.0;
      sum += o1 * mo[0][j];
      sum += o2 * mo[1][j];
      sum += o3 * mo[2][j];
      sum += o4 * mo[3][j];
      K(i, j + 1) = K(i, j + 1) + 0.5 * sum;
    }
  }
}

}  // namespace

void elastoplastic_matrix(int32_t e, int32_t pt, const ModelTables& model, const PointState& points,
                          ResultantMatrix& D, PlasticFlow& flow) {
  const int32_t m = section_row(model, e);
  const double E = model.mat_table(m, mat_E);
  const double nu = model.mat_table(m, mat_nu);
  const double Et = model.mat_table(m, mat_Et);
  const double A = model.sect_table(m, sect_A);
  const double Ix = model.sect_table(m, sect_Ix);
  const double Iy = model.sect_table(m, sect_Iy);
  const double J = model.sect_table(m, sect_J);

  D.fill(0.0);
  D(1, 1) = E * Ix;
  D(2, 2) = E * Iy;
  D(3, 3) = E * A;
  D(4, 4) = E / ((1.0 + nu) * 2.0) * J;
  if (points.plastic_state(e, pt) < 1) return;

  // Plastic flow normal to the quadratic yield surface of (Mx, My, N); torsion stays elastic.
  const double Mpx = model.plastic_moment_x(e);
  const double Mpy = model.plastic_moment_y(e);
  const double Np = model.plastic_axial(e);
  const double a[3] = {points.point_stress(e, 1, pt) * 2.0 / Mpx / Mpx,
                       points.point_stress(e, 2, pt) * 2.0 / Mpy / Mpy,
                       points.point_stress(e, 3, pt) * 2.0 / Np / Np};
  const double d[3] = {D(1, 1) * a[0], D(2, 2) * a[1], D(3, 3) * a[2]};
  const double h = E * Et / (E - Et) / A + (a[0] * d[0] + a[1] * d[1] + a[2] * d[2]);
  for (int k = 0; k < 3; ++k) {
    flow.yield_gradient(k + 1) = a[k];
    flow.flow_vector(k + 1) = d[k];
  }
  flow.flow_denominator = h;
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) D(r, c) = D(r, c) - d[r - 1] * d[c - 1] / h;
}

void compute_element_stiffness(int32_t e, const RunScalars& run, const ModelTables& model,
                               const ElementGeometry& geom, const PointState& points,
                               ElementMatrix& elem_stiffness) {
  compute_element_stiffness(e, run, model, geom, points, all_entries(), elem_stiffness);
}

void compute_element_stiffness(int32_t e, const RunScalars& run, const ModelTables& model,
                               const ElementGeometry& geom, const PointState& points,
                               const StoredEntries& entries, ElementMatrix& elem_stiffness) {
  ElementMatrix km{}, kg{};
  ElementOperator B, G;
  ResultantMatrix D, S;
  PlasticFlow flow{};

  const double rho2 = polar_gyration_squared(model, section_row(model, e));

  for (int32_t pt = 1; pt <= 2; ++pt) {
    const double xi = pt == 1 ? points.point_xi(e) : -points.point_xi(e);

    strain_displacement_matrix({e, pt, xi}, run, model, geom, points, B);
    elastoplastic_matrix(e, pt, model, points, D, flow);
    add_point_contribution(B, D, entries, km);

    if (run.deformation_theory != deformation_finite) continue;

    // Initial-stress matrix of the point over (slope u1, slope u2, twist angle, twist rate):
    // the axial force stiffens both slopes, the moments couple them with the twist rate.
    gradient_operator(e, xi, run.incremental_theory, geom, G);
    const double Mx = points.point_stress(e, 1, pt);
    const double My = points.point_stress(e, 2, pt);
    const double N = points.point_stress(e, 3, pt);
    S.fill(0.0);
    S(1, 1) = N;
    S(1, 4) = Mx;
    S(2, 2) = N;
    S(2, 4) = -My;
    S(4, 1) = Mx;
    S(4, 2) = -My;
    S(4, 4) = rho2 * N;
    add_point_contribution(G, S, entries, kg);
  }

  const double L = geom.cur_length(e);
  for (int i = 1; i <= 12; ++i)
    for (int n = entries.first[i - 1]; n < entries.first[i]; ++n) {
      const int j = entries.col[n];
      elem_stiffness(i, j) = L * (km(i, j) + kg(i, j));
    }
}
