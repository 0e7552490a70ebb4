// Element mass matrix of the cubic beam, consistent or lumped, in global axes.
#pragma once

#include <cstdint>

#include "element_matrices.hpp"
#include "state.hpp"

// compute_element_mass: the mass matrix of element e in global axes, every entry; with
// `entries`, only the entries listed, each to the same bits, the others left as they were.
void compute_element_mass(int32_t e, int32_t mass_matrix, const ModelTables& model,
                          const ElementGeometry& geom, ElementMatrix& elem_mass);
void compute_element_mass(int32_t e, int32_t mass_matrix, const ModelTables& model,
                          const ElementGeometry& geom, const StoredEntries& entries,
                          ElementMatrix& elem_mass);
