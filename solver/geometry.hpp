// Element geometry: lengths, local frames and transformations, and a frame's turn over a step.
#pragma once

#include <cstdint>

#include "element_matrices.hpp"
#include "state.hpp"

// At step 0 the geometry rejects members without a sound frame (and traces the elements to
// files.output in "Error message output mode").
void compute_element_geometry(const RunScalars& run, const ModelTables& model,
                              ElementGeometry& geom, RunFiles& files);
void compute_rotation_increment(int32_t e, const ElementVector& elem_increment,
                                ElementGeometry& geom, ResultantMatrix& resultant_rotation);
