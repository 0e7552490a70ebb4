// The matrices of one element, and the entries of them that the sparse store holds.
#pragma once

#include <cstdint>

#include "table.hpp"

// 4 x 12 operators on an element's twelve global degrees of freedom.
using ElementOperator = Table<double, 4, 12>;
// 12 x 12 element matrices in global axes.
using ElementMatrix = Table<double, 12, 12>;
// 4 x 4 matrices in resultant order Mx, My, N, Mt.
using ResultantMatrix = Table<double, 4, 4>;
// The twelve global displacement increments of an element's end nodes.
using ElementVector = Table<double, 12>;

// The entries of an element matrix that the store holds:
// (i, w) whose equation number of w is not below that of i: the upper triangle in the element's
// own equation numbering, which need not be its local upper triangle. Listed row by row in local
// order, within a row in ascending order of the equation of w: the order of the assembly's
// sweep. The element matrices are symmetric only to rounding, so each listed entry must be the
// one formed: its mirror is no stand-in.
struct StoredEntries {
  Table<int32_t, 12> eqs;       // the equation number of each local degree of freedom
  Table<int32_t, 12> eq_order;  // the local positions in ascending order of their equations
  // The entries of local row i = 1..12 are (i, col[n]) for n = first[i - 1]..first[i] - 1, all
  // of them first[12]; none when an end has no equation numbers.
  uint8_t first[13];
  uint8_t col[144];  // 1-based local columns

  int32_t count() const { return first[12]; }
};
