// Stress-resultant update at the integration points: strains, gradients, yield and return.
#pragma once

#include "state.hpp"

void update_stress_resultants(const RunScalars& run, const ModelTables& model,
                              ElementGeometry& geom, PointState& points, const SolutionState& sol,
                              const SparseStore& store);
