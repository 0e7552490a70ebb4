// The capacities of the solver's tables: the largest model one run can hold.
#pragma once

inline constexpr int max_nodes = 1000;
inline constexpr int max_elements = 1000;
inline constexpr int max_points = max_nodes + max_elements;  // one reference point per element
inline constexpr int max_mat_sect = 15;
inline constexpr int max_fixed_dofs = 300;
inline constexpr int max_dofs = 6 * max_nodes;
inline constexpr int maxlena = 5000;  // free equations
inline constexpr int maxlenb = 2200;  // restrained equations
inline constexpr int max_rows = maxlena + maxlenb;
inline constexpr int maxlenk = 98000;  // stored entries of the sparse store
