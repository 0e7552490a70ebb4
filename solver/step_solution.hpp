// One step of the analysis: static or Newmark solve, stress update, new configuration.
#pragma once

#include "state.hpp"

// One step; a solve that does not converge stops the run inside it (stop_not_converged).
void advance_step(const RunScalars& run, const ModelTables& model, ElementGeometry& geom,
                  PointState& points, SolutionState& sol, StepWork& work, SparseStore& store);
