// The main program of framesolver: preparation of the run and the step loop.
#include "driver.hpp"

#include "assembly.hpp"
#include "beam_operators.hpp"
#include "equations.hpp"
#include "exit_paths.hpp"
#include "free_form_reader.hpp"
#include "geometry.hpp"
#include "input.hpp"
#include "loads.hpp"
#include "results.hpp"
#include "step_solution.hpp"

void clear_state(SolutionState& sol, PointState& points) {
  sol.total_load.fill(0.0);
  sol.total_disp.fill(0.0);
  sol.velocity.fill(0.0);
  sol.acceleration.fill(0.0);
  sol.node_xyz.fill(0.0);
  sol.delta_disp.fill(0.0);
  points.point_stress.fill(0.0);
  points.point_gradient.fill(0.0);
}

namespace {

// input3.txt must exist; the result files are created when absent and keep their old content
// until their first record.
void open_files(RunFiles& files) {
  FreeFormReader& input = files.input;
  bool found = false;
  try {
    found = input.open();
  } catch (const InputError& e) {
    fail_io(e.status, e.message);
  }
  if (!found) fail_io(exit_file_not_found, input.name() + ": file not found");
  files.post.open();
  files.eqs.open();
  files.output.open();
}

}  // namespace

void prepare_analysis(SolverState& s) {
  open_files(s.files);
  clear_state(s.sol, s.points);
  read_input(s.run, s.model, s.points, s.sol, s.files);
  number_equations(s.run, s.model, s.store);
  // start-up copy of the element ends and the nodes' equations, then the pattern
  setup_sparse_pattern(s.run, s.model, s.store, s.files);
}

namespace {

// The mass matrix is formed from the members' initial lengths and their frames, and only a
// Newmark step reads it. The frames follow the members only under the updated formulation;
// otherwise the matrix of step 0 holds for the whole run, and a static analysis needs none.
bool mass_can_change(const RunScalars& run) {
  if (run.static_or_dynamic == analysis_static) return false;
  return run.istage == 0 || run.incremental_theory == theory_ulf;
}

}  // namespace

// Geometry, mass, tangent stiffness, load increment, internal forces and the unbalanced force,
// the step solution with the stress update, the integration points.
void compute_pass(SolverState& s) {
  RunScalars& run = s.run;
  compute_element_geometry(run, s.model, s.geom, s.files);
  if (mass_can_change(run)) assemble_mass(run, s.model, s.geom, s.work, s.store);
  assemble_stiffness(run, s.model, s.geom, s.points, s.work, s.store);
  form_load_increment(run, s.model, s.geom, s.store, s.work);
  compute_internal_forces(run, s.model, s.geom, s.points, s.store, s.sol, s.work);
  advance_step(run, s.model, s.geom, s.points, s.sol, s.work, s.store);
  init_integration_points(run.nelem, run.method, s.points);
}

void run_steps(SolverState& s) {
  RunScalars& run = s.run;
  run.istage = 0;
  run.time = 0.0;
  for (;;) {
    compute_pass(s);
    write_step_results(run, s.model, s.points, s.sol, s.files);

    // the last step ends the loop before its number is raised, so the largest step count
    // cannot wrap around into a run without end
    if (run.istage >= run.nstep) break;
    run.istage = run.istage + 1;
    // a running sum of the increments, as the stage times are reported
    run.time = run.time + run.time_increment;
  }
}

void run_frame_analysis(SolverState& s) {
  prepare_analysis(s);
  if (s.run.nstep < 0) {
    // A check-only run ends normally once the pattern stands: the undeformed model of
    // error-message mode goes to the stage files as the report promised.
    s.files.post.release();
    s.files.eqs.release();
    return;
  }
  run_steps(s);
}
