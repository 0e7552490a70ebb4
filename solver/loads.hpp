// The step's load increment, the internal forces of the current state and the unbalanced force.
#pragma once

#include "state.hpp"

void form_load_increment(const RunScalars& run, const ModelTables& model,
                         const ElementGeometry& geom, const SparseStore& store, StepWork& work);
void compute_internal_forces(const RunScalars& run, const ModelTables& model,
                             const ElementGeometry& geom, const PointState& points,
                             const SparseStore& store, SolutionState& sol, StepWork& work);
