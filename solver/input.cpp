// Reading input3.txt into the model tables, the derived values, and the condition report.
#include "input.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "beam_operators.hpp"
#include "exit_paths.hpp"
#include "free_form_reader.hpp"
#include "model_checks.hpp"
#include "stage_block.hpp"

namespace {

// An elastic analysis pushes the plastic capacities out of reach.
constexpr double elastic_capacity_factor = 10000000000.0;

// Shift-JIS Greek letters of the report.
#define SJIS_BETA "\x83\xC0"
#define SJIS_DELTA "\x83\xC2"
#define SJIS_NU "\x83\xCB"
#define SJIS_SIGMA "\x83\xD0"
#define SJIS_RHO "\x83\xCF"

struct ReportLayouts {
  Layout title{R"L(("<< STRUCTURAL ANALYSIS OF FRAMED STRUCTURE >>"))L"};
  Layout analysis_heading{R"L((/,"<< ANALYTICAL CONDITIONS >>"))L"};
  Layout elasto_plasticity{R"L((/,"Elasto-plasticity =",I6,TR5,"(1:Elastic, 2:Elasto-plastic)"))L"};
  Layout deformation_theory{R"L(("Deformation theory =",I5,TR5,"(1:Infinitesimal, 2:Finite)"))L"};
  Layout incremental_theory{R"L(("Incremental theory =",I5,TR5,"(1:T.L.F., 2:U.L.F.)"))L"};
  Layout static_or_dynamic{R"L(("Static or Dynamic =",I6,TR5,"(1:Static, 2:Dynamic)"))L"};
  Layout structure{R"L(("Structure =",I14,TR5,"(1:Truss, 2:Rahmen)"))L"};
  Layout method{R"L(("Method =",I17,TR5,"(1:Conventional scheme, 2:ZEQ(Cubic beam))"))L"};
  Layout output_mode{R"L(("Output =",I17,TR5,"(0:Normal mode, 1:Error message output mode)"))L"};
  Layout precision{R"L(("Precision =",I14,TR5,"(0:High, 1:Medium high, 2:Medium, 3:Low)"))L"};
  Layout dynamic_heading{R"L((/,"<< DYNAMIC PARAMETERS >>"))L"};
  Layout mass_matrix{R"L((/,"Mass matrix =",I12,TR5,"(1:Consistent, 2:Lumped)"))L"};
  Layout newmark{"(\"Newmark " SJIS_BETA " =\",F15.3,/,\"Newmark " SJIS_DELTA
                 " =\",F15.3,/,\"Time increments [s] =\",D12.5)"};
  Layout output_heading{R"L((/,"<< OUTPUT CONDITIONS >>"))L"};
  Layout steps_and_outputs{R"L((/,"No. of steps =",I11,/,"No. of outputs =",I9))L"};
  Layout load_heading{R"L((/,"<< LOAD CONDITIONS >>"))L"};
  Layout loading{
      R"L((/,"Initial step to start loading =",I5,/,"Loading steps =",I21,/,"No. of nodes in loading =",I11))L"};
  Layout gravity{
      R"L(("Dead load due to gravity =",I10,TR5,"(0:No gravity, 1:Considering gravity)"))L"};
  Layout load_columns{
      R"L((/,"Node No.",TR3,"Force(X) [N]",TR3,"Force(Y) [N]",TR3,"Force(Z) [N]",TR2,"Moment(X)[Nmm]",TR1,"Moment(Y)[Nmm]",TR1,"Moment(Z)[Nmm]"))L"};
  Layout load_line{"(I4,TR3,6D15.5)"};
  Layout member_heading{R"L((/,"<< MEMBER CONDITIONS >>"))L"};
  Layout material_heading{R"L((/,"-- Material properties --"))L"};
  Layout material_count{R"L(("No. of materials =",I7))L"};
  Layout material_columns{"(\"Material No.\",TR3,\"E [MPa]\",TR10,\"" SJIS_NU
                          "\",TR10,\"" SJIS_SIGMA "y [MPa]\",TR7,\"Et [MPa]\",TR4,\"" SJIS_RHO
                          " [kg/mm^3]\")"};
  Layout material_row{"(I8,5D15.5)"};
  Layout section_heading{R"L((/,"-- Sectional properties --"))L"};
  Layout section_count{R"L(("No. of sections =",I8))L"};
  Layout section_columns{
      R"L(("Section No.",TR4,"A [mm^2]",TR6,"Ix [mm^4]",TR6,"Iy [mm^4]",TR6,"J [mm^4]",TR6,"Zpx [mm^3]",TR5,"Zpy [mm^3]"))L"};
  Layout section_row{"(I8,6D15.5)"};
  Layout model_heading{R"L((/,"<< MODEL CONDITIONS >>"))L"};
  Layout model_counts{R"L((/,"No. of elements =",I8,/,"No. of nodes =",I11))L"};
  Layout fixed_heading{R"L((/,"-- Fixed degrees of freedom --"))L"};
  Layout fixed_count{R"L(("No. of fixed degrees =",I5))L"};
  Layout fixed_columns{R"L(("Fixed degree No.",TR2,"Node No.",TR2,"Degree No."))L"};
  Layout fixed_row{"(I4,TR8,2I10)"};
  Layout connection_heading{R"L((/,"-- Node connections --"))L"};
  Layout connection_columns{
      R"L(("Element No.",TR7,"Connected nodes",TR6,"Ref.node",TR3,"Mat.Sect.No."))L"};
  Layout connection_row{"(I4,TR4,4I12)"};
  Layout coordinate_heading{R"L((/,"-- Node coordinates --"))L"};
  Layout coordinate_columns{R"L(("Node No.",TR7,"X [mm]",TR9,"Y [mm]",TR9,"Z [mm]"))L"};
  Layout coordinate_row{"(I4,TR3,3D15.5)"};
  Layout reference_rule{R"L(("---------------------------------------- Reference nodes"))L"};
  Layout closing_rule{R"L(("--------------------------------------------------------"))L"};
  // Formed by concatenating strings rather than from a raw literal, so the closing rule of the
  // report is a run of 94 asterisks on a line after a blank record.
  Layout report_end{"(/,\"" + std::string(94, '*') + "\")"};
};

// The function-local static is built once, on the first call, and every writer then shares it, so
// no layout is parsed more than once per run.
const ReportLayouts& report() {
  static const ReportLayouts layouts;
  return layouts;
}

// Groups 7 and 10 are read whole before they become tables; a row of group 7 holds the columns
// of mat_table, then those of sect_table.
using ReadBuffer = Table<double, max_elements, material_columns + section_columns>;

// ---- Groups 1 to 3: counts, option codes, Newmark parameters --------------------------------

void read_model_counts(FreeFormReader& in, RunScalars& run) {
  // Elements and nodes are bounded here by the table sizes, but the step and output counts are
  // read unchecked and passed together to check_output_count.
  in.begin_read("model_counts");
  run.nelem = check_count(in, in.next_int(), max_elements, "number of elements");
  run.nnode = check_count(in, in.next_int(), max_nodes, "number of nodes");
  run.nstep = in.next_int();
  run.nout = in.next_int();
  check_output_count(in, run.nstep, run.nout);
  in.end_read();
}

// Returns the elasto-plasticity code, which read_input alone holds.
int32_t read_analysis_options(FreeFormReader& in, RunScalars& run) {
  // The next_int calls must follow the file's field order. Only the incremental theory and the
  // precision are range-checked here. The elasto-plasticity code is kept out of RunScalars and
  // travels as a return value to the report, the capacities and the material checks.
  in.begin_read("analysis_options");
  run.method = in.next_int();
  run.incremental_theory = in.next_int();
  check_range(in, run.incremental_theory, theory_tlf, theory_ulf, "incremental theory");
  run.deformation_theory = in.next_int();
  const int32_t elasto_plasticity = in.next_int();
  run.mass_matrix = in.next_int();
  run.static_or_dynamic = in.next_int();
  run.structure = in.next_int();
  run.gravity = in.next_int();
  run.output_mode = in.next_int();
  run.precision = in.next_int();
  check_range(in, run.precision, precision_high, precision_low, "precision");
  in.end_read();
  return elasto_plasticity;
}

void read_newmark_parameters(FreeFormReader& in, RunScalars& run) {
  in.begin_read("newmark_parameters");
  // Beta and the time increment must be positive only when the run is not static and has at least
  // one step. For example, a static run with 5 steps reads both values but does not check them.
  // Delta is never checked.
  const bool newmark_steps = run.static_or_dynamic != analysis_static && run.nstep >= 1;
  run.beta = in.next_real();
  check_positive(in, newmark_steps, run.beta, "Newmark beta");
  run.delta = in.next_real();
  run.time_increment = in.next_real();
  check_positive(in, newmark_steps, run.time_increment, "time increment");
  in.end_read();
}

// No damping; six degrees of freedom a node; at least one output, and no more than steps.
void derive_run_values(RunScalars& run) {
  run.rayleigh_mass = 0.0;
  run.rayleigh_stiffness = 0.0;
  // Six equations per node: three translations and three rotations.
  run.ndof = 6 * run.nnode;
  // Worked examples: nstep 0 gives nout 1 whatever was read; nstep 10 with nout 25 gives 10; nstep
  // 10 with nout 0 gives 1.
  if (run.nstep == 0) {
    run.nout = 1;
  } else {
    if (run.nout > run.nstep) run.nout = run.nstep;
    if (run.nout == 0) run.nout = 1;
  }
}

void report_analysis_conditions(const RunScalars& run, int32_t elasto_plasticity, RecordFile& out) {
  const ReportLayouts& r = report();
  out.write(r.title, {});
  out.write(r.analysis_heading, {});
  out.write(r.elasto_plasticity, {elasto_plasticity});
  out.write(r.deformation_theory, {run.deformation_theory});
  out.write(r.incremental_theory, {run.incremental_theory});
  out.write(r.static_or_dynamic, {run.static_or_dynamic});
  out.write(r.structure, {run.structure});
  out.write(r.method, {run.method});
  out.write(r.output_mode, {run.output_mode});
  out.write(r.precision, {run.precision});
  // The mass-matrix code and the Newmark values appear in the report only for a dynamic run,
  // although they are always read.
  if (run.static_or_dynamic == analysis_dynamic) {
    out.write(r.dynamic_heading, {});
    out.write(r.mass_matrix, {run.mass_matrix});
    out.write(r.newmark, {run.beta, run.delta, run.time_increment});
  }
  out.write(r.output_heading, {});
  out.write(r.steps_and_outputs, {run.nstep, run.nout});
}

// ---- Groups 4 and 5: loads -------------------------------------------------------------------

void read_loads(FreeFormReader& in, RunScalars& run, ModelTables& model, RecordFile& out) {
  in.begin_read("loading_counts");
  run.nloadsteps = in.next_int();
  run.nloadnodes = check_count(in, in.next_int(), max_nodes, "number of load lines");
  in.end_read();
  // Loading always starts at step 1; the value is set here, not read, and the report echoes it.
  run.load_start_step = 1;
  for (int32_t i = 1; i <= run.nloadnodes; ++i) {
    in.begin_read("nodal_load_lines");
    const int32_t node = check_range(in, in.next_int(), 1, run.nnode, "node number");
    model.load_nodes(i) = node;
    // Loads are stored by node, not by line, so a node named on two lines keeps only the values of
    // the later line. The division by newtons_per_kgf converts the newtons read from the file into
    // the internal force unit.
    for (int k = 1; k <= 6; ++k) model.nodal_load(node, k) = in.next_real();
    in.end_read();
    for (int k = 1; k <= 6; ++k) {
      model.nodal_load(node, k) = model.nodal_load(node, k) / newtons_per_kgf;
    }
  }

  const ReportLayouts& r = report();
  out.write(r.load_heading, {});
  out.write(r.loading, {run.load_start_step, run.nloadsteps, run.nloadnodes});
  out.write(r.gravity, {run.gravity});
  out.write(r.load_columns, {});
  for (int32_t i = 1; i <= run.nloadnodes; ++i) {
    const int32_t n = model.load_nodes(i);
    // Multiplying back by newtons_per_kgf shows the loads in the input's newtons. A node listed
    // twice is printed twice, each time with its final values.
    Item line[7] = {n, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    for (int k = 1; k <= 6; ++k) line[k] = Item(model.nodal_load(n, k) * newtons_per_kgf);
    out.write(r.load_line, std::span<const Item>(line, 7));
  }
}

// ---- Groups 6 and 7: materials and sections --------------------------------------------------

void read_member_properties(FreeFormReader& in, RunScalars& run, ModelTables& model,
                            ReadBuffer& buffer, RecordFile& out) {
  in.begin_read("material_count");
  // One count covers both tables: each input row carries a material followed by its section, so
  // nsect always equals nmat.
  run.nmat = check_count(in, in.next_int(), max_mat_sect, "number of material-section rows");
  in.end_read();
  run.nsect = run.nmat;
  in.begin_read("material_section_table");
  for (int32_t i = 1; i <= run.nmat; ++i) {
    // The whole group is read into the buffer before any table is filled, in row-major order:
    // every column of row 1, then row 2, and so on.
    for (int j = 1; j <= material_columns + section_columns; ++j) buffer(i, j) = in.next_real();
  }
  in.end_read();
  for (int32_t i = 1; i <= run.nmat; ++i) {
    // Only the stress-like columns E, sigma_y and Et are converted to the internal unit; nu and
    // rho are copied unchanged.
    model.mat_table(i, mat_E) = buffer(i, mat_E) / newtons_per_kgf;
    model.mat_table(i, mat_nu) = buffer(i, mat_nu);
    model.mat_table(i, mat_sigma_y) = buffer(i, mat_sigma_y) / newtons_per_kgf;
    model.mat_table(i, mat_Et) = buffer(i, mat_Et) / newtons_per_kgf;
    model.mat_table(i, mat_rho) = buffer(i, mat_rho);
  }
  for (int32_t i = 1; i <= run.nsect; ++i) {
    // Section column c comes from buffer column material_columns + c, so the section part of each
    // row starts right after the material columns.
    for (int c = sect_A; c <= sect_Zpy; ++c)
      model.sect_table(i, c) = buffer(i, material_columns + c);
  }

  const ReportLayouts& r = report();
  out.write(r.member_heading, {});
  out.write(r.material_heading, {});
  out.write(r.material_count, {run.nmat});
  out.write(r.material_columns, {});
  for (int32_t i = 1; i <= run.nmat; ++i) {
    out.write(r.material_row,
              {i, model.mat_table(i, mat_E) * newtons_per_kgf, model.mat_table(i, mat_nu),
               model.mat_table(i, mat_sigma_y) * newtons_per_kgf,
               model.mat_table(i, mat_Et) * newtons_per_kgf, model.mat_table(i, mat_rho)});
  }
  out.write(r.section_heading, {});
  out.write(r.section_count, {run.nsect});
  out.write(r.section_columns, {});
  for (int32_t i = 1; i <= run.nsect; ++i) {
    out.write(r.section_row, {i, model.sect_table(i, sect_A), model.sect_table(i, sect_Ix),
                              model.sect_table(i, sect_Iy), model.sect_table(i, sect_J),
                              model.sect_table(i, sect_Zpx), model.sect_table(i, sect_Zpy)});
  }
}

// ---- Groups 8 and 9: restraints --------------------------------------------------------------

void read_restraints(FreeFormReader& in, RunScalars& run, ModelTables& model, RecordFile& out) {
  in.begin_read("fixed_count");
  // Every pair names a node and one of its six degrees of freedom. The free equation count below
  // depends on ndof, which derive_run_values set earlier.
  run.nfix = check_count(in, in.next_int(), max_fixed_dofs, "number of restrained degrees");
  in.end_read();
  in.begin_read("fixed_dof_pairs");
  for (int32_t i = 1; i <= run.nfix; ++i) {
    model.fixed_list(i, 1) = check_range(in, in.next_int(), 1, run.nnode, "node number");
    model.fixed_list(i, 2) = check_range(in, in.next_int(), 1, 6, "degree-of-freedom number");
  }
  in.end_read();
  run.neq = run.ndof - run.nfix;

  const ReportLayouts& r = report();
  out.write(r.model_heading, {});
  out.write(r.model_counts, {run.nelem, run.nnode});
  out.write(r.fixed_heading, {});
  out.write(r.fixed_count, {run.nfix});
  out.write(r.fixed_columns, {});
  for (int32_t i = 1; i <= run.nfix; ++i) {
    out.write(r.fixed_row, {i, model.fixed_list(i, 1), model.fixed_list(i, 2)});
  }
}

// ---- Group 10: elements ----------------------------------------------------------------------

void read_elements(FreeFormReader& in, const RunScalars& run, ModelTables& model,
                   ReadBuffer& buffer, RecordFile& out) {
  // Reference points are numbered after the nodes, from nnode+1 to nnode+nelem. A reference point
  // may also be any node.
  const int32_t npoints = run.nnode + run.nelem;
  in.begin_read("element_connections");
  for (int32_t e = 1; e <= run.nelem; ++e) {
    // Each connection is read as a real number and range-checked by truncated before it is stored.
    // Reusing the buffer is safe because read_member_properties has already copied group 7 into
    // the tables.
    buffer(e, 1) = in.next_real();
    truncated(in, buffer(e, 1), 1, run.nnode, "end node");
    buffer(e, 2) = in.next_real();
    truncated(in, buffer(e, 2), 1, run.nnode, "end node");
    buffer(e, 3) = in.next_real();
    truncated(in, buffer(e, 3), 1, npoints, "reference point");
    buffer(e, 4) = in.next_real();
    truncated(in, buffer(e, 4), 1, run.nmat, "material-section row");
  }
  in.end_read();
  for (int32_t e = 1; e <= run.nelem; ++e) {
    for (int j = 1; j <= 4; ++j) {
      // std::trunc rounds toward zero, so an entry of 3.9 becomes 3. That matches the truncated
      // value the range check saw.
      model.elem_table(e, j) = static_cast<int32_t>(std::trunc(buffer(e, j)));
    }
  }

  const ReportLayouts& r = report();
  out.write(r.connection_heading, {});
  out.write(r.connection_columns, {});
  for (int32_t e = 1; e <= run.nelem; ++e) {
    out.write(r.connection_row, {e, model.elem_table(e, 1), model.elem_table(e, 2),
                                 model.elem_table(e, 3), model.elem_table(e, 4)});
  }
}

// Plastic capacities of every element from its material-section row.
void set_plastic_capacities(int32_t elasto_plasticity, const RunScalars& run, ModelTables& model) {
  for (int32_t e = 1; e <= run.nelem; ++e) {
    // Capacities are section moduli or area times the yield stress. Because sigma_y is already in
    // the internal unit, the capacities are in that unit too.
    const int32_t m = section_row(model, e);
    const double sigma_y = model.mat_table(m, mat_sigma_y);
    model.plastic_moment_x(e) = model.sect_table(m, sect_Zpx) * sigma_y;
    model.plastic_moment_y(e) = model.sect_table(m, sect_Zpy) * sigma_y;
    model.plastic_axial(e) = model.sect_table(m, sect_A) * sigma_y;
  }
  // For an elastic run every capacity is scaled by elastic_capacity_factor, so the element forces
  // never reach the plastic limits.
  if (elasto_plasticity == plasticity_elastic) {
    for (int32_t e = 1; e <= run.nelem; ++e) {
      model.plastic_moment_x(e) = model.plastic_moment_x(e) * elastic_capacity_factor;
      model.plastic_moment_y(e) = model.plastic_moment_y(e) * elastic_capacity_factor;
      model.plastic_axial(e) = model.plastic_axial(e) * elastic_capacity_factor;
    }
  }
}

// ---- Group 11: points ------------------------------------------------------------------------

void write_coordinate_rows(const ModelTables& model, int32_t first, int32_t last, RecordFile& out) {
  for (int32_t n = first; n <= last; ++n) {
    // report() returns the same shared instance on every call, so calling it once per row creates
    // no new layouts.
    out.write(report().coordinate_row,
              {n, model.input_xyz(n, 1), model.input_xyz(n, 2), model.input_xyz(n, 3)});
  }
}

// Nodes and reference points, each line naming its own row.
void read_points(FreeFormReader& in, const RunScalars& run, ModelTables& model, SolutionState& sol,
                 RecordFile& out) {
  // Exactly npoints lines are read, and each line writes the row it names. Lines may therefore
  // come in any order; a row named twice keeps the later coordinates.
  const int32_t npoints = run.nnode + run.nelem;
  for (int32_t k = 1; k <= npoints; ++k) {
    in.begin_read("point_coordinates");
    const int32_t n = check_range(in, in.next_int(), 1, npoints, "point number");
    for (int a = 1; a <= 3; ++a) model.input_xyz(n, a) = in.next_real();
    in.end_read();
  }
  // Only the nodes start the solution coordinates from their input positions; the reference points
  // stay in input_xyz alone.
  for (int32_t n = 1; n <= run.nnode; ++n) {
    for (int a = 1; a <= 3; ++a) sol.node_xyz(n, a) = model.input_xyz(n, a);
  }

  const ReportLayouts& r = report();
  out.write(r.coordinate_heading, {});
  out.write(r.coordinate_columns, {});
  write_coordinate_rows(model, 1, run.nnode, out);
  // The report lists the nodes first, then the reference points below this rule.
  out.write(r.reference_rule, {});
  write_coordinate_rows(model, run.nnode + 1, npoints, out);
  out.write(r.closing_rule, {});
  out.write(r.report_end, {});
}

// The undeformed model ahead of the counted stages. It stays in memory until the geometry of
// step 0 has accepted every member's frame: a model rejected there leaves earlier results
// whole, while a run stopped by a capacity message still ends with this block on file.
void write_initial_block(const RunScalars& run, const ModelTables& model, RunFiles& files) {
  // The block is written only in error-message output mode. Holding post and eqs keeps it out of
  // the files until form_initial_frames releases them at step 0. A rejected member drops the block
  // instead.
  if (run.output_mode != output_error_messages) return;
  files.post.hold();
  files.eqs.hold();
  stage_records::write_post_block(files.post, run.nelem, run.nnode, Item(-1.0f), model,
                                  model.input_xyz);
  // The eqs stage gets one pair of zeros per element for the undeformed model.
  for (int32_t e = 1; e <= run.nelem; ++e) files.eqs.write_free({0.0f, 0.0f});
}

// The groups in file order, each read and then reported; the checks of the whole model come
// where the values they need are complete.
void read_input_body(RunScalars& run, ModelTables& model, PointState& points, SolutionState& sol,
                     RunFiles& files) {
  // The call order follows the data each step needs. derive_run_values must run before the report,
  // so that the clamped nout is printed, and before read_restraints, which uses ndof. The elements
  // need nmat from group 7 and reuse its buffer. The capacities and the material checks need the
  // element table.
  FreeFormReader& in = files.input;
  RecordFile& out = files.output;
  ReadBuffer buffer;
  read_model_counts(in, run);
  const int32_t elasto_plasticity = read_analysis_options(in, run);
  read_newmark_parameters(in, run);
  derive_run_values(run);
  report_analysis_conditions(run, elasto_plasticity, out);
  init_integration_points(run.nelem, run.method, points);
  read_loads(in, run, model, out);
  read_member_properties(in, run, model, buffer, out);
  read_restraints(in, run, model, out);
  read_elements(in, run, model, buffer, out);
  set_plastic_capacities(elasto_plasticity, run, model);
  check_material_rows(elasto_plasticity, run, model, in);
  read_points(in, run, model, sol, out);
  // A model the sparse store cannot hold is rejected before any result file gets a record.
  check_model_topology(run, model, in);
  // The initial block is written only after every model check has passed, so a rejected input
  // leaves the stage files untouched.
  write_initial_block(run, model, files);
}

}  // namespace

void read_input(RunScalars& run, ModelTables& model, PointState& points, SolutionState& sol,
                RunFiles& files) {
  // Any InputError raised while reading or checking a group, including the groups whose report
  // lines are already written, ends the run through fail_io with the error's status and message.
  try {
    read_input_body(run, model, points, sol, files);
  } catch (const InputError& e) {
    fail_io(e.status, e.message);
  }
}
