// The Newmark step on its own, for its tests: the program reaches it only through
// advance_step (step_solution.hpp).
#pragma once

#include "cg_solver.hpp"
#include "state.hpp"

// The Newmark step: effective system, solve, and, once the solve has converged, the velocity
// and acceleration. Returns the solve's result.
[[nodiscard]] CgResult newmark_step(const RunScalars& run, SparseStore& store, StepWork& work,
                                    SolutionState& sol);
