// The solver's state: the fixed-capacity tables of one run, grouped by owner.
#pragma once

#include <cstdint>

#include "capacities.hpp"
#include "cg_solver.hpp"
#include "element_matrices.hpp"
#include "node_blocks.hpp"
#include "options.hpp"
#include "run_files.hpp"
#include "table.hpp"

// Forces, moments and moduli are held in kgf units inside the solver; the input and the report
// are in newtons.
inline constexpr double newtons_per_kgf = 9.8;

// ---- Integration-point states --------------------------------------------------------------
enum plastic_state_code : int32_t {
  state_reelastic = -2,
  state_unloading = -1,
  state_elastic = 0,
  state_yielded = 1,
  state_plastic = 2
};

// ---- Scalars of the run --------------------------------------------------------------------
struct RunScalars {
  int32_t nelem = 0, nnode = 0, nstep = 0, nout = 0;
  int32_t ndof = 0, nfix = 0, neq = 0, nmat = 0, nsect = 0;
  int32_t nloadsteps = 0, nloadnodes = 0, load_start_step = 0;
  double beta = 0.0, delta = 0.0, time_increment = 0.0;
  double rayleigh_mass = 0.0, rayleigh_stiffness = 0.0;
  int32_t istage = 0;
  double time = 0.0;
  int32_t output_count = 0;

  // The option codes that outlive read_input (elasto_plasticity stays inside it).
  int32_t method = 0, incremental_theory = 0, deformation_theory = 0, mass_matrix = 0;
  int32_t static_or_dynamic = 0, structure = 0, gravity = 0, output_mode = 0, precision = 0;
};

// ---- Model tables, written once by read_input ----------------------------------------------
// The columns of a material-section row, in the order the input gives them: the material's
// E, nu, sigma_y, Et [kgf/mm2] and rho [kg/mm3], then the section's A [mm2], Ix, Iy, J [mm4],
// Zpx and Zpy [mm3].
enum material_column : int { mat_E = 1, mat_nu, mat_sigma_y, mat_Et, mat_rho };
enum section_column : int { sect_A = 1, sect_Ix, sect_Iy, sect_J, sect_Zpx, sect_Zpy };
inline constexpr int material_columns = mat_rho;
inline constexpr int section_columns = sect_Zpy;

struct ModelTables {
  Table<double, max_points, 3> input_xyz;  // (point, axis) -> coordinate [mm]
  // nodal_load(node, k): k = 1..6 -> Fx, Fy, Fz [kgf], Mx, My, Mz [kgf.mm]
  Table<double, max_nodes, 6> nodal_load;
  Table<int32_t, max_nodes> load_nodes;                     // load line -> node
  Table<double, max_mat_sect, material_columns> mat_table;  // (row, material_column)
  Table<double, max_mat_sect, section_columns> sect_table;  // (row, section_column)
  Table<int32_t, max_elements, 4> elem_table;               // node1, node2, ref_node, matsect
  Table<int32_t, max_fixed_dofs, 2> fixed_list;             // node, component 1..6
  Table<double, max_elements> plastic_moment_x;             // Zpx * sigma_y [kgf.mm]
  Table<double, max_elements> plastic_moment_y;             // Zpy * sigma_y [kgf.mm]
  Table<double, max_elements> plastic_axial;                // A * sigma_y [kgf]
};

// The material-section row of element e: its columns of mat_table and sect_table.
inline int32_t section_row(const ModelTables& model, int32_t e) { return model.elem_table(e, 4); }

// (Ix + Iy) / A of a material-section row: the squared polar radius of gyration, by which the
// axial force stiffens the twist.
inline double polar_gyration_squared(const ModelTables& model, int32_t m) {
  return (model.sect_table(m, sect_Ix) + model.sect_table(m, sect_Iy)) /
         model.sect_table(m, sect_A);
}

// ---- Equation numbering and the sparse symmetric store --------------------------------------
struct SparseStore {
  Table<int32_t, max_dofs> dof_to_eq;
  Table<int32_t, max_dofs> eq_to_dof;
  Table<int32_t, 2, max_elements> elem_nodes;  // (end, element) -> node
  Table<int32_t, 6, max_nodes> node_eqs;       // (component, node) -> equation
  Table<int32_t, max_rows> row_first;
  Table<int32_t, max_rows> row_free_last;
  Table<int32_t, max_rows> row_last;
  Table<int32_t, maxlenk> col_index;
  Table<double, maxlenk> stiff_values;
  Table<double, maxlenk> mass_values;
  int32_t lenk = 0;
  // The rows of the free part grouped by node for the solves' product, arranged once the
  // pattern stands; it covers the free equations 1..free_blocks.n.
  NodeBlocks free_blocks;
  // The entries of each element's matrices that the store holds, found once the pattern stands.
  Table<StoredEntries, max_elements> elem_entries;

  // Scratch of build_sparse_pattern: the distinct nodes that share an element with the node in
  // hand, and the columns of one row (at most six for each of those nodes).
  Table<int32_t, max_nodes> adjacent_nodes;
  Table<int32_t, 6 * max_nodes> row_columns;
};

// ---- Element geometry ----------------------------------------------------------------------
struct ElementGeometry {
  Table<double, max_elements, 3, 3> dir_cos;  // (element, local axis i, global axis j)
  Table<double, max_elements, 12, 12> elem_transform;
  Table<double, max_elements> init_length;
  Table<double, max_elements> cur_length;
  Table<double, max_elements, 3, 3> rot_increment;
};

// ---- Integration-point state ---------------------------------------------------------------
struct PointState {
  Table<double, max_elements> point_xi;  // natural coordinate of point 1; point 2 at -xi
  Table<int32_t, max_elements> shift_flag;
  Table<double, max_elements, 4, 2> point_stress;    // (element, Mx/My/N/Mt, point)
  Table<double, max_elements, 4, 2> point_gradient;  // (element, slopes/twist/twist rate, point)
  Table<int32_t, max_elements, 2> plastic_state;     // plastic_state_code
  Table<double, max_elements, 2> yield_value;
};

// ---- Solution state ------------------------------------------------------------------------
struct SolutionState {
  Table<double, max_dofs> total_load;    // by equation
  Table<double, max_dofs> total_disp;    // by degree of freedom
  Table<double, maxlena> delta_disp;     // by equation, free equations only
  Table<double, max_dofs> velocity;      // by equation
  Table<double, max_dofs> acceleration;  // by equation
  Table<double, max_nodes, 3> node_xyz;  // current coordinates
};

// ---- Step work tables, rebuilt on every pass -----------------------------------------------
struct StepWork {
  Table<double, 6, max_nodes> step_node_load;  // (component, node)
  Table<double, max_dofs> step_rhs;            // by equation
  Table<double, max_dofs> internal_force;      // by equation
  ElementMatrix elem_mass;
  ElementMatrix elem_stiffness;
  // The static solve and the Newmark step each work in a set of their own.
  CgWorkSet static_solve;
  CgWorkSet newmark_solve;
  // The Newmark step's predictor terms of the effective load, by free equation.
  Table<double, maxlena> mass_term;     // v / (beta dt) + (1 / (2 beta) - 1) a
  Table<double, maxlena> damping_term;  // (delta / beta - 1) v + dt (delta / (2 beta) - 1) a
};

// Everything one run holds. Several megabytes: a program keeps one in static storage and a
// test allocates one value-initialised (all zero, as at program start).
struct SolverState {
  RunScalars run;
  ModelTables model;
  SparseStore store;
  ElementGeometry geom;
  PointState points;
  SolutionState sol;
  StepWork work;
  RunFiles files;
};
