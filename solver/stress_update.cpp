// Stress-resultant update at the integration points: strains, gradients, yield and return.
#include "stress_update.hpp"

#include <cmath>
#include <cstdint>

#include "beam_operators.hpp"
#include "geometry.hpp"
#include "stiffness.hpp"

namespace {

// Increment of one element's end nodes in global axes; a restrained component does not move.
void gather_increment(int32_t e, const RunScalars& run, const ModelTables& model,
                      const SolutionState& sol, const SparseStore& store, ElementVector& du) {
  for (int32_t end = 1; end <= 2; ++end) {
    const int32_t node = model.elem_table(e, end);
    for (int32_t k = 1; k <= 6; ++k) {
      const int32_t q = store.dof_to_eq(dof_index(node, k));
      du(dof_index(end, k)) = q <= run.neq ? sol.delta_disp(q) : 0.0;
    }
  }
}

}  // namespace

void update_stress_resultants(const RunScalars& run, const ModelTables& model,
                              ElementGeometry& geom, PointState& points, const SolutionState& sol,
                              const SparseStore& store) {
  ElementVector du;
  ElementOperator B, G;
  ResultantMatrix D, R;
  PlasticFlow flow{};

  for (int32_t e = 1; e <= run.nelem; ++e) {
    gather_increment(e, run, model, sol, store, du);

    for (int32_t j = 1; j <= 2; ++j) {
      // Under the ZEQ scheme an unshifted element keeps its resultants at its ends.
      double xi;
      if (run.method == method_zeq && points.shift_flag(e) == 0)
        xi = j == 1 ? -1.0 : 1.0;
      else
        xi = j == 1 ? points.point_xi(e) : -points.point_xi(e);

      // Generalised strain increment, with the nonlinear terms of the gradients so far.
      strain_displacement_matrix({e, j, xi}, run, model, geom, points, B);
      double deps[5] = {};
      for (int32_t k = 1; k <= 4; ++k) {
        double sum = 0.0;
        for (int32_t c = 1; c <= 12; ++c) sum += B(k, c) * du(c);
        deps[k] = sum;
      }

      gradient_operator(e, xi, run.incremental_theory, geom, G);
      for (int32_t k = 1; k <= 4; ++k) {
        double sum = 0.0;
        for (int32_t c = 1; c <= 12; ++c) sum += G(k, c) * du(c);
        points.point_gradient(e, k, j) += sum;
      }

      // The law of the state the point had at the start of the step.
      elastoplastic_matrix(e, j, model, points, D, flow);
      compute_rotation_increment(e, du, geom, R);

      double ds[5] = {};
      for (int32_t r = 1; r <= 4; ++r) {
        double sum = 0.0;
        for (int32_t c = 1; c <= 4; ++c) sum += D(r, c) * deps[c];
        ds[r] = sum;
      }

      // Under U.L.F. the increment is expressed in the frame the element turned into; the
      // accumulated resultants are already in it.
      double dsig[5];
      if (run.incremental_theory == theory_ulf) {
        dsig[1] = R(1, 1) * ds[1] + R(1, 2) * ds[2] + R(1, 4) * ds[4];
        dsig[2] = R(2, 1) * ds[1] + R(2, 2) * ds[2] + R(2, 4) * ds[4];
        dsig[3] = R(3, 3) * ds[3];
        dsig[4] = R(4, 1) * ds[1] + R(4, 2) * ds[2] + R(4, 4) * ds[4];
      } else {
        for (int32_t c = 1; c <= 4; ++c) dsig[c] = ds[c];
      }

      // A truss member carries the axial force only.
      if (run.structure == structure_truss) {
        points.point_stress(e, 3, j) += dsig[3];
      } else {
        for (int32_t c = 1; c <= 4; ++c) points.point_stress(e, c, j) += dsig[c];
      }

      const double mx = points.point_stress(e, 1, j) / model.plastic_moment_x(e);
      const double my = points.point_stress(e, 2, j) / model.plastic_moment_y(e);
      const double nn = points.point_stress(e, 3, j) / model.plastic_axial(e);
      const double f = mx * mx + my * my + nn * nn;

      int32_t& state = points.plastic_state(e, j);
      if (state <= state_elastic) {
        if (!(f >= 1.0)) {
          // Still inside the surface (a NaN counts as inside): the resultants stand.
          points.yield_value(e, j) = f;
          if (state < state_elastic) state = state_reelastic;
          continue;
        }
        state = state_yielded;
      } else {
        // The sign of the plastic multiplier tells loading from unloading.
        const double lambda = (flow.flow_vector(1) * deps[1] + flow.flow_vector(2) * deps[2] +
                               flow.flow_vector(3) * deps[3]) /
                              flow.flow_denominator;
        if (lambda < 0.0)
          state = state_unloading;
        else if (lambda >= 0.0)
          state = state_plastic;
      }

      // Radial return onto the yield surface, the torque scaled alike.
      const double scale = 1.0 / std::sqrt(f);
      for (int32_t c = 1; c <= 4; ++c) points.point_stress(e, c, j) *= scale;
      points.yield_value(e, j) = 1.0;
    }
  }
}
