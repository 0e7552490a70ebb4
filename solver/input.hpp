// Reading input3.txt into the model tables, with the condition report.
#pragma once

#include "state.hpp"

// read_input reads files.input and writes the report to files.output (and, in "Error message
// output mode", the initial block to files.post and files.eqs).
void read_input(RunScalars& run, ModelTables& model, PointState& points, SolutionState& sol,
                RunFiles& files);
