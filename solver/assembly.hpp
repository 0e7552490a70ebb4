// Assembly of the global mass and tangent stiffness matrices into the sparse symmetric store.
#pragma once

#include "state.hpp"

void assemble_mass(const RunScalars& run, const ModelTables& model, const ElementGeometry& geom,
                   StepWork& work, SparseStore& store);
void assemble_stiffness(const RunScalars& run, const ModelTables& model,
                        const ElementGeometry& geom, const PointState& points, StepWork& work,
                        SparseStore& store);
