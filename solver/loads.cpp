// The step's load increment, the internal forces of the current state and the unbalanced force.
#include "loads.hpp"

#include <cstdint>

#include "beam_operators.hpp"

void form_load_increment(const RunScalars& run, const ModelTables& model,
                         const ElementGeometry& geom, const SparseStore& store, StepWork& work) {
  work.step_node_load.fill(0.0);

  // Self-weight once, at step 0: half of each member's weight hangs at each end, downwards.
  if (run.istage == 0 && run.gravity == gravity_considered) {
    for (int32_t e = 1; e <= run.nelem; ++e) {
      const int32_t m = section_row(model, e);
      const double rho = model.mat_table(m, mat_rho);
      const double area = model.sect_table(m, sect_A);
      const double w = -(geom.init_length(e) * 0.5 * rho * area);
      work.step_node_load(3, model.elem_table(e, 1)) += w;
      work.step_node_load(3, model.elem_table(e, 2)) += w;
    }
  }

  // Nodal loads in equal shares over the loading steps; a node listed twice is loaded once.
  // The steps are counted from the first loading step, so that any count of loading steps
  // the input can hold works without overflow.
  if (run.load_start_step <= run.istage && run.istage - run.load_start_step < run.nloadsteps) {
    const double shares = static_cast<double>(run.nloadsteps);
    for (int32_t i = 1; i <= run.nloadnodes; ++i) {
      const int32_t n = model.load_nodes(i);
      for (int32_t k = 1; k <= 6; ++k) work.step_node_load(k, n) = model.nodal_load(n, k) / shares;
    }
  }

  for (int32_t q = 1; q <= run.ndof; ++q) {
    // Restrained equations receive their increments too.
    const int32_t dof = store.eq_to_dof(q);
    work.step_rhs(q) = work.step_node_load(dof_component(dof), dof_node(dof));
  }
}

void compute_internal_forces(const RunScalars& run, const ModelTables& model,
                             const ElementGeometry& geom, const PointState& points,
                             const SparseStore& store, SolutionState& sol, StepWork& work) {
  for (int32_t q = 1; q <= run.ndof; ++q) work.internal_force(q) = 0.0;

  ElementOperator B;
  for (int32_t e = 1; e <= run.nelem; ++e) {
    const double half_length = 0.5 * geom.cur_length(e);
    // Under the ZEQ scheme the resultants held at the element ends are integrated at -+1/3.
    const double xi0 = run.method == method_zeq ? -1.0 / 3.0 : points.point_xi(e);

    // The element force integrates over both points, point 1 first.
    double f[13] = {};
    for (int32_t pt = 1; pt <= 2; ++pt) {
      const double xi = pt == 1 ? xi0 : -xi0;
      strain_displacement_matrix({e, pt, xi}, run, model, geom, points, B);
      for (int32_t j = 1; j <= 12; ++j) {
        double sum = 0.0;
        for (int32_t k = 1; k <= 4; ++k) sum += B(k, j) * points.point_stress(e, k, pt);
        f[j] += half_length * sum;
      }
    }

    for (int32_t end = 1; end <= 2; ++end) {
      const int32_t node = model.elem_table(e, end);
      for (int32_t k = 1; k <= 6; ++k) {
        const int32_t q = store.node_eqs(k, node);
        if (q <= run.neq) work.internal_force(q) += f[dof_index(end, k)];  // free only
      }
    }
  }

  // No iteration within a step: what the last state left unbalanced joins this step's load.
  for (int32_t q = 1; q <= run.neq; ++q) {
    const double unbalanced = sol.total_load(q) - work.internal_force(q);
    sol.total_load(q) = sol.total_load(q) + work.step_rhs(q);
    work.step_rhs(q) = work.step_rhs(q) + unbalanced;
  }
}
