// The stage output of an output step: post.out, eqs.out, the progress line and the result block.
#pragma once

#include "state.hpp"

void write_step_results(RunScalars& run, const ModelTables& model, const PointState& points,
                        const SolutionState& sol, RunFiles& files);
