// The capacities of the solver's tables: the largest model one run can hold; and the index of a
// degree of freedom in the tables that hold one entry per degree of freedom.
#pragma once

#include <cstdint>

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

// Six degrees of freedom a node, node after node, in the order translation x, y, z, rotation
// x, y, z (component 1 to 6). An element's twelve are numbered the same way, its end I as node
// 1 and its end J as node 2.
constexpr int32_t dof_index(int32_t node, int32_t component) { return 6 * (node - 1) + component; }
// The node and the component of a degree of freedom.
constexpr int32_t dof_node(int32_t dof) { return (dof - 1) / 6 + 1; }
constexpr int32_t dof_component(int32_t dof) { return (dof - 1) % 6 + 1; }
