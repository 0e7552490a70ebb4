// The steps of the assembly, for their tests: the program reaches them only through
// assemble_mass and assemble_stiffness (assembly.hpp).
#pragma once

#include <cstdint>

#include "element_matrices.hpp"
#include "state.hpp"

void clear_mass(int32_t neq, int32_t nfix, SparseStore& store);
void clear_stiffness(int32_t neq, int32_t nfix, SparseStore& store);
// One element matrix into the store, at the entries the store holds of it.
void add_element_mass(int32_t e, const ElementMatrix& elem_mass, SparseStore& store);
void add_element_stiffness(int32_t e, const ElementMatrix& elem_stiffness, SparseStore& store);
