// The stop after a solve of a step that did not converge.
#pragma once

#include "cg_solver.hpp"
#include "state.hpp"

// Ends the run after a solve of the step that did not converge: the message on the console
// and in the report, then on standard error what the user can act on (the step, how the solve
// ended, and the free degrees of freedom whose diagonal the solve could not scale), exit status
// exit_not_converged.
[[noreturn]] void stop_not_converged(const RunScalars& run, const SparseStore& store, bool newmark,
                                     const CgResult& result);
