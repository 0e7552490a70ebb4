// The steps of the sparse pattern, for their tests: the program reaches them only through
// setup_sparse_pattern (equations.hpp).
#pragma once

#include <cstdint>

#include "state.hpp"

void build_sparse_pattern(int32_t nelem, int32_t nnode, int32_t neq, int32_t nfix,
                          SparseStore& store, RunFiles& files);
void collect_adjacent_nodes(int32_t node, int32_t nelem, const SparseStore& store, int32_t& count,
                            Table<int32_t, max_nodes>& adjacent_nodes);
// Sorts entries 1..n of a 1-based list into ascending order.
void sort_ascending(int32_t* list_from_1, int32_t n);
void build_row_pointers(int32_t neq, int32_t nfix, SparseStore& store, RecordFile& output);
