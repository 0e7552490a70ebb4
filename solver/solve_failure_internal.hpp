// The cause that the stop after a failed solve names, for its tests: the program reaches it
// only through stop_not_converged (solve_failure.hpp).
#pragma once

#include <string>

#include "cg_solver.hpp"
#include "state.hpp"

// The text of that cause, lines each ended by a line feed, from what the solve met: how it
// ended and the diagonals its scaling could not use.
std::string not_converged_cause(const RunScalars& run, const SparseStore& store, bool newmark,
                                const CgResult& result);
