// Equation numbering, the pattern of the sparse symmetric store, and its free block as the
// solves see it.
#pragma once

#include <cstdint>

#include "cg_solver.hpp"
#include "state.hpp"

void number_equations(const RunScalars& run, const ModelTables& model, SparseStore& store);
// The pattern goes through the run's scratch file; a store over its capacities writes the
// limits to the run's report and stops the run.
void setup_sparse_pattern(const RunScalars& run, const ModelTables& model, SparseStore& store,
                          RunFiles& files);

// The free block of the store's stiffness values, with the arrangement made with the pattern.
FreeBlock free_block(SparseStore& store);
// Groups the store's free rows 1..neq into node blocks; done once, when the pattern stands.
void arrange_free_block(int32_t neq, SparseStore& store);
