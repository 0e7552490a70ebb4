// The solver's routines, in the order a run calls them. Each takes the state groups that hold
// the tables it reads and writes; scalars of the run come in through RunScalars.
#pragma once

#include "model_checks.hpp"
#include "state.hpp"

// 4 x 12 operators on an element's twelve global degrees of freedom.
using ElementOperator = Table<double, 4, 12>;
// 12 x 12 element matrices in global axes.
using ElementMatrix = Table<double, 12, 12>;
// 4 x 4 matrices in resultant order Mx, My, N, Mt.
using ResultantMatrix = Table<double, 4, 4>;
// The twelve global displacement increments of an element's end nodes.
using ElementVector = Table<double, 12>;

// ---- Driver ----------------------------------------------------------------------------------
void run_frame_analysis(SolverState& s);
void prepare_analysis(SolverState& s);
void run_steps(SolverState& s);
// The computation of one pass of the step loop, from the element geometry to the reset of the
// integration points; the stage output and the step counter are left to the caller.
void compute_pass(SolverState& s);
void clear_state(SolutionState& sol, PointState& points);

// ---- Input and condition report; result files ------------------------------------------------
// read_input reads files.input and writes the report to files.output (and, in "Error message
// output mode", the initial block to files.post and files.eqs).
void read_input(RunScalars& run, ModelTables& model, PointState& points, SolutionState& sol,
                RunFiles& files);
void write_step_results(RunScalars& run, const ModelTables& model, const PointState& points,
                        const SolutionState& sol, RunFiles& files);

// ---- Equation numbering and sparse pattern -------------------------------------------------
void number_equations(const RunScalars& run, const ModelTables& model, SparseStore& store);
// The pattern goes through the run's scratch file; a store over its capacities writes the
// limits to the run's report and stops the run.
void setup_sparse_pattern(const RunScalars& run, const ModelTables& model, SparseStore& store,
                          RunFiles& files);
void build_sparse_pattern(int32_t nelem, int32_t nnode, int32_t neq, int32_t nfix,
                          SparseStore& store, RunFiles& files);
void collect_adjacent_nodes(int32_t node, int32_t nelem, const SparseStore& store, int32_t& count,
                            Table<int32_t, max_nodes>& adjacent_nodes);
// Sorts entries 1..n of a 1-based list into ascending order.
void sort_ascending(int32_t* list_from_1, int32_t n);
void build_row_pointers(int32_t neq, int32_t nfix, SparseStore& store, RecordFile& output);

// ---- Element geometry and local frames -----------------------------------------------------
// At step 0 the geometry rejects members without a sound frame (and traces the elements to
// files.output in "Error message output mode").
void compute_element_geometry(const RunScalars& run, const ModelTables& model,
                              ElementGeometry& geom, RunFiles& files);
void compute_rotation_increment(int32_t e, const ElementVector& elem_increment,
                                ElementGeometry& geom, ResultantMatrix& resultant_rotation);

// ---- Beam strain operators and integration points --------------------------------------------
// Where an element's operator is formed: element e, its integration point pt (1 or 2), whose
// accumulated state the operator uses, and the natural coordinate xi (-1 at end I, +1 at end J)
// at which that point lies in the computation at hand.
struct ElementPoint {
  int32_t e;
  int32_t pt;
  double xi;
};

void gradient_operator(int32_t e, double xi, int32_t incremental_theory,
                       const ElementGeometry& geom, ElementOperator& G);
// strain_displacement_matrix: B, from the twelve global increments of the element's end nodes
// to the increments of curvature about local axes 1 and 2, axial strain and twist rate.
//   point   the element, its integration point and the natural coordinate.
//   run     deformation_theory and incremental_theory: finite deformation under the total
//           Lagrangian formulation adds the terms of the point's accumulated gradients.
//   model   the element's section row, for (Ix + Iy) / A.
//   geom    cur_length and elem_transform of the element.
//   points  point_gradient of the point, as the previous step left it.
//   B       out, written whole: 4 x 12, columns in the element's degree-of-freedom order.
void strain_displacement_matrix(const ElementPoint& point, const RunScalars& run,
                                const ModelTables& model, const ElementGeometry& geom,
                                const PointState& points, ElementOperator& B);
void init_integration_points(int32_t nelem, int32_t method, PointState& points);

// ---- The entries of an element matrix that the store holds (StoredEntries, state.hpp) ------
// The stored entries of element e, from the equations of its end nodes.
void find_stored_entries(int32_t e, const SparseStore& store, StoredEntries& entries);
// The stored entries of elements 1..nelem into the store; done once, when the pattern stands.
void arrange_element_entries(int32_t nelem, SparseStore& store);
// All 144 entries of a 12 x 12 matrix, row by row.
const StoredEntries& all_entries();

// ---- Products with an element's transformation ----------------------------------------------
// T = elem_transform(e) is block-diagonal: four copies of the frame's direction cosines, and
// zeros that only the step-0 geometry writes. Every entry is meant as the plain sum of its twelve
// terms in ascending order, started from +0; the terms of T's zeros are left out where every
// factor they meet is finite. Each such term is then a zero, and a zero added to a sum started
// from +0, which can never be -0, leaves it unchanged to the last bit. An infinite or NaN factor,
// whose product with a zero is NaN, gets all twelve terms.
//   all_finite                  no entry of v[0..n) is infinite or NaN.
//   times_transform             out = a T for the rows x 12 matrix a, both row by row.
//   transform_transposed_times  out = T^T x at the listed entries of out, x row by row.
bool all_finite(const double* v, int n);
void times_transform(int32_t e, const double* a, int rows, const ElementGeometry& geom,
                     double* out);
void transform_transposed_times(int32_t e, const double (&x)[12][12], const ElementGeometry& geom,
                                const StoredEntries& entries, ElementMatrix& out);

// ---- Element stiffness and resultant law -----------------------------------------------------
// The plastic flow of a point on the yield surface f = (Mx/Mpx)^2 + (My/Mpy)^2 + (N/Np)^2, from
// which the stress update takes the plastic multiplier.
struct PlasticFlow {
  Table<double, 3> yield_gradient;  // a = (2 Mx / Mpx^2, 2 My / Mpy^2, 2 N / Np^2)
  Table<double, 3> flow_vector;     // the first three components of D_e a
  double flow_denominator;          // h = E Et / (E - Et) / A + a . D_e a
};
// elastoplastic_matrix: the resultant law D of integration point pt of element e, rows and
// columns in resultant order Mx, My, N, Mt.
//   e, pt   the element and its point.
//   model   the element's material-section row and plastic capacities.
//   points  plastic_state and point_stress of the point, before this step's update.
//   D       out, written whole: the elastic D_e = diag(E Ix, E Iy, E A, G J) at a point in a
//           state below state_yielded; at a yielded or plastic point D_e less the plastic flow
//           term over (Mx, My, N), torsion staying elastic.
//   flow    out, written only at a yielded or plastic point; elsewhere it keeps what an
//           earlier call left.
void elastoplastic_matrix(int32_t e, int32_t pt, const ModelTables& model, const PointState& points,
                          ResultantMatrix& D, PlasticFlow& flow);
// compute_element_stiffness: the tangent stiffness of element e in global axes, every entry;
// with `entries`, only the entries listed, each to the same bits, the others left as they were.
void compute_element_stiffness(int32_t e, const RunScalars& run, const ModelTables& model,
                               const ElementGeometry& geom, const PointState& points,
                               ElementMatrix& elem_stiffness);
void compute_element_stiffness(int32_t e, const RunScalars& run, const ModelTables& model,
                               const ElementGeometry& geom, const PointState& points,
                               const StoredEntries& entries, ElementMatrix& elem_stiffness);

// ---- Element mass ----------------------------------------------------------------------------
// compute_element_mass: the mass matrix of element e in global axes, every entry; with
// `entries`, only the entries listed, each to the same bits, the others left as they were.
void compute_element_mass(int32_t e, int32_t mass_matrix, const ModelTables& model,
                          const ElementGeometry& geom, ElementMatrix& elem_mass);
void compute_element_mass(int32_t e, int32_t mass_matrix, const ModelTables& model,
                          const ElementGeometry& geom, const StoredEntries& entries,
                          ElementMatrix& elem_mass);

// ---- Assembly --------------------------------------------------------------------------------
void clear_mass(int32_t neq, int32_t nfix, SparseStore& store);
void clear_stiffness(int32_t neq, int32_t nfix, SparseStore& store);
void add_element_mass(int32_t e, const ElementMatrix& elem_mass, SparseStore& store);
void add_element_stiffness(int32_t e, const ElementMatrix& elem_stiffness, SparseStore& store);
void assemble_mass(const RunScalars& run, const ModelTables& model, const ElementGeometry& geom,
                   StepWork& work, SparseStore& store);
void assemble_stiffness(const RunScalars& run, const ModelTables& model,
                        const ElementGeometry& geom, const PointState& points, StepWork& work,
                        SparseStore& store);

// ---- Load increment and internal forces ------------------------------------------------------
void form_load_increment(const RunScalars& run, const ModelTables& model,
                         const ElementGeometry& geom, const SparseStore& store, StepWork& work);
void compute_internal_forces(const RunScalars& run, const ModelTables& model,
                             const ElementGeometry& geom, const PointState& points,
                             const SparseStore& store, SolutionState& sol, StepWork& work);

// ---- Conjugate-gradient solver ---------------------------------------------------------------
enum cg_status : int32_t { cg_converged = 1, cg_iteration_limit = 2, cg_bad_arguments = 3 };
inline constexpr int32_t max_cg_iter = 6000;

// The free-free block of the sparse store, all that a solve works on: of each free row
// i = 1..n the positions row_first(i)..row_free_last(i), the diagonal a_ii first and then one
// entry a_ij of a free equation j > i for each further position, standing for a_ji as well;
// and the node blocks arranged for those rows. The restrained columns after row_free_last, the
// restrained rows and the mass are no part of it.
struct FreeBlock {
  Table<double, maxlenk>& values;  // a solve scales them in place
  const Table<int32_t, maxlenk>& columns;
  const Table<int32_t, max_rows>& row_first;
  const Table<int32_t, max_rows>& row_free_last;
  const NodeBlocks& blocks;

  int32_t n() const { return blocks.n; }  // the free equations that the arrangement covers
};

// The free block of the store's stiffness values, with the arrangement made with the pattern.
FreeBlock free_block(SparseStore& store);
// Groups the store's free rows 1..neq into node blocks; done once, when the pattern stands.
void arrange_free_block(int32_t neq, SparseStore& store);

struct CgResult {
  int32_t status;      // a cg_status value
  int32_t iter_limit;  // the limit as written back, see cg_solve_core
  int32_t iterations;  // iterations done
};

// cg_solve_core: solves A x = b over the free equations 1..n = A.n() by conjugate gradients on
// the system scaled symmetrically by d_i = 1 / sqrt(a_ii), starting from the x handed in.
//   A           the free block. Its values are left scaled, (a_ij d_i) d_j; its pattern and
//               node blocks are only read.
//   rhs         in: b, entries 1..n; out: scaled, b_i d_i.
//   solution    in: the start value x, entries 1..n; out: the solution.
//   iter_limit  in: the iteration limit; the solve keeps to the smaller of it and 3n div 2.
//   tolerance   in: converged once the 2-norm of D (b - A x) is below tolerance times that of
//               D b, D = diag(d); tested after each iteration (but see cg_converged below).
//   work        the caller's work set; nothing in it is read, everything may be overwritten.
// Returns the status, the iterations done, and the limit written back:
//   cg_bad_arguments    iter_limit < 0 or n < 2. Nothing was read or written; the limit is
//                       the one handed in.
//   cg_converged        the limit in force (the smaller one above). A zero b gives x = 0, and
//                       a start value that already solves the system is kept exactly; both
//                       after no iteration.
//   cg_iteration_limit  the limit in force was passed; the limit is the iterations done, one
//                       more than the limit in force.
CgResult cg_solve_core(const FreeBlock& A, Table<double, max_dofs>& rhs,
                       Table<double, maxlena>& solution, int32_t iter_limit, double tolerance,
                       CgWorkSet& work);
// The solve of a step: cg_solve_core with the tolerance of the precision code and the limit
// max_cg_iter, in the caller's work set. A result of cg_iteration_limit must stop the run
// (advance_step does so with the message and its cause).
[[nodiscard]] CgResult cg_solve(const FreeBlock& A, Table<double, max_dofs>& rhs,
                                Table<double, maxlena>& solution, int32_t precision,
                                CgWorkSet& work);

// ---- Step solution and stress update ---------------------------------------------------------
// One step; a solve that does not converge stops the run inside it (stop_not_converged).
void advance_step(const RunScalars& run, const ModelTables& model, ElementGeometry& geom,
                  PointState& points, SolutionState& sol, StepWork& work, SparseStore& store);
// The Newmark step: effective system, solve, and, once the solve has converged, the velocity
// and acceleration. Returns the solve's result.
[[nodiscard]] CgResult newmark_step(const RunScalars& run, SparseStore& store, StepWork& work,
                                    SolutionState& sol);
// Ends the run after a solve of the step that did not converge: the message on the console
// and in the report, then on standard error what the user can act on (the step, the
// iterations, and the free degrees of freedom whose diagonal cannot carry a solve), exit
// status exit_not_converged. The matrix is formed again for that look, from the step's
// unchanged state, since the solve left it scaled.
[[noreturn]] void stop_not_converged(const RunScalars& run, const ModelTables& model,
                                     const ElementGeometry& geom, const PointState& points,
                                     StepWork& work, SparseStore& store, const CgResult& result);
// The text of that look, lines each ended by a line feed, from the store's stiffness (and
// mass) values as assembled for the step.
std::string not_converged_cause(const RunScalars& run, const SparseStore& store,
                                const CgResult& result);
void update_stress_resultants(const RunScalars& run, const ModelTables& model,
                              ElementGeometry& geom, PointState& points, const SolutionState& sol,
                              const SparseStore& store);
