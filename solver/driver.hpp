// The run: its preparation, then one pass of the step loop per step with the stage output.
#pragma once

#include "state.hpp"

void run_frame_analysis(SolverState& s);
void prepare_analysis(SolverState& s);
void run_steps(SolverState& s);
// The computation of one pass of the step loop, from the element geometry to the reset of the
// integration points; the stage output and the step counter are left to the caller.
void compute_pass(SolverState& s);
void clear_state(SolutionState& sol, PointState& points);
