// The entries of each element matrix that the sparse store holds (StoredEntries,
// element_matrices.hpp), found once the pattern stands.
#pragma once

#include <cstdint>

#include "element_matrices.hpp"
#include "state.hpp"

// The stored entries of element e, from the equations of its end nodes.
void find_stored_entries(int32_t e, const SparseStore& store, StoredEntries& entries);
// The stored entries of elements 1..nelem into the store; done once, when the pattern stands.
void arrange_element_entries(int32_t nelem, SparseStore& store);
// All 144 entries of a 12 x 12 matrix, row by row.
const StoredEntries& all_entries();
