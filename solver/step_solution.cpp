// One step of the analysis: static or Newmark solve, stress update, new configuration.
#include "step_solution.hpp"

#include <cmath>
#include <cstdint>

#include "equations.hpp"
#include "newmark_matrix.hpp"
#include "solve_failure.hpp"
#include "step_solution_internal.hpp"
#include "stress_update.hpp"

CgResult newmark_step(const RunScalars& run, SparseStore& store, StepWork& work,
                      SolutionState& sol) {
  const int32_t n = run.neq;
  const double beta = run.beta;
  const double delta = run.delta;
  const double dt = run.time_increment;

  const NewmarkMatrix keff(run);
  const double beta_dt = beta * dt;
  const double beta_dt2 = keff.beta_dt2;
  const double mass_factor = 1.0 / (2.0 * beta) - 1.0;
  const double damping_v_factor = delta / beta - 1.0;
  const double damping_a_factor = dt * (delta / (2.0 * beta) - 1.0);

  for (int32_t i = 1; i <= n; ++i) {
    const double v = sol.velocity(i);
    const double a = sol.acceleration(i);
    work.mass_term(i) = v / beta_dt + mass_factor * a;
    work.damping_term(i) = damping_v_factor * v + damping_a_factor * a;
  }

  // Effective matrix and effective load in one sweep over the stored upper triangle: each
  // off-diagonal entry acts on both of its equations. The load takes the damping of the
  // tangent stiffness as assembled, so each entry is read before it is overwritten.
  const auto K = one_based(store.stiff_values);
  const auto M = one_based(store.mass_values);
  const auto col = one_based(store.col_index);
  const auto rhs = one_based(work.step_rhs);
  const auto g = one_based(work.mass_term);
  const auto h = one_based(work.damping_term);
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t first = store.row_first(i);
    const int32_t last = store.row_free_last(i);
    for (int32_t k = first; k <= last; ++k) {
      const double c = keff.damping(K[k], M[k]);
      if (k == first) {
        rhs[i] += M[k] * g[i] + c * h[i];
      } else {
        const int32_t j = col[k];
        rhs[i] += M[k] * g[j] + c * h[j];
        rhs[j] += M[k] * g[i] + c * h[i];
      }
      K[k] = keff.effective(K[k], M[k], c);
    }
  }

  const CgResult solve =
      cg_solve(free_block(store), work.step_rhs, sol.delta_disp, run.precision, work.newmark_solve);
  if (cg_failed(solve)) return solve;

  for (int32_t i = 1; i <= n; ++i) {
    const double v = sol.velocity(i);
    const double a = sol.acceleration(i);
    const double du = sol.delta_disp(i);
    sol.velocity(i) = delta * du / beta_dt - delta * v / beta - damping_a_factor * a + v;
    sol.acceleration(i) = du / beta_dt2 - v / beta_dt - a / (2.0 * beta) + a;
  }
  return solve;
}

void advance_step(const RunScalars& run, const ModelTables& model, ElementGeometry& geom,
                  PointState& points, SolutionState& sol, StepWork& work, SparseStore& store) {
  // Step 0 carries the self-weight only, solved statically; later steps follow the analysis.
  CgResult solve{cg_converged, 0, 0, 0.0, {}};
  bool newmark = false;
  if (run.istage == 0) {
    if (run.gravity != gravity_none)
      solve = cg_solve(free_block(store), work.step_rhs, sol.delta_disp, run.precision,
                       work.static_solve);
  } else if (run.static_or_dynamic == analysis_static) {
    solve = cg_solve(free_block(store), work.step_rhs, sol.delta_disp, run.precision,
                     work.static_solve);
  } else {
    newmark = true;
    solve = newmark_step(run, store, work, sol);
  }
  // The failed step's results are written nowhere.
  if (cg_failed(solve)) stop_not_converged(run, store, newmark, solve);

  update_stress_resultants(run, model, geom, points, sol, store);

  // The configuration follows the totals; coordinates are recomputed, not incremented.
  for (int32_t i = 1; i <= run.neq; ++i) sol.total_disp(store.eq_to_dof(i)) += sol.delta_disp(i);
  for (int32_t n = 1; n <= run.nnode; ++n)
    for (int32_t c = 1; c <= 3; ++c)
      sol.node_xyz(n, c) = model.input_xyz(n, c) + sol.total_disp(dof_index(n, c));
  for (int32_t e = 1; e <= run.nelem; ++e) {
    const int32_t n1 = model.elem_table(e, 1);
    const int32_t n2 = model.elem_table(e, 2);
    const double dx = sol.node_xyz(n2, 1) - sol.node_xyz(n1, 1);
    const double dy = sol.node_xyz(n2, 2) - sol.node_xyz(n1, 2);
    const double dz = sol.node_xyz(n2, 3) - sol.node_xyz(n1, 3);
    geom.cur_length(e) = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
}
