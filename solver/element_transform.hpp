// Products with an element's transformation, at the entries the store holds.
//
// T = elem_transform(e) is block-diagonal: four copies of the frame's direction cosines, and
// zeros that only the step-0 geometry writes. Every entry is meant as the plain sum of its twelve
// terms in ascending order, started from +0; the terms of T's zeros are left out where every
// factor they meet is finite. Each such term is then a zero, and a zero added to a sum started
// from +0, which can never be -0, leaves it unchanged to the last bit. An infinite or NaN factor,
// whose product with a zero is NaN, gets all twelve terms.
#pragma once

#include <cstdint>

#include "element_matrices.hpp"
#include "state.hpp"

// out = a T for the rows x 12 matrix a, both row by row.
void times_transform(int32_t e, const double* a, int rows, const ElementGeometry& geom,
                     double* out);
// out = T^T x at the listed entries of out, x row by row.
void transform_transposed_times(int32_t e, const double (&x)[12][12], const ElementGeometry& geom,
                                const StoredEntries& entries, ElementMatrix& out);
