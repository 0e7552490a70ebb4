// The stop after a solve of a step that did not converge.
#pragma once

#include "cg_solver.hpp"
#include "state.hpp"

// Ends the run after a solve of the step that did not converge: the message on the console
// and in the report, then on standard error what the user can act on (the step, the
// iterations, and the free degrees of freedom whose diagonal cannot carry a solve), exit
// status exit_not_converged. The matrix is formed again for that look, from the step's
// unchanged state, since the solve left it scaled.
[[noreturn]] void stop_not_converged(const RunScalars& run, const ModelTables& model,
                                     const ElementGeometry& geom, const PointState& points,
                                     StepWork& work, SparseStore& store, bool newmark,
                                     const CgResult& result);
