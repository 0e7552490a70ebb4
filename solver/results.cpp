// Stage output of an output step: post.out, eqs.out, the progress line and the result block.
#include "results.hpp"

#include <string>

#include "stage_block.hpp"

namespace {

// The layouts are parsed once, when layouts() is first called, and are then shared by every output
// step.
struct ResultLayouts {
  Layout progress{"(I7,TR3,F10.3,TR3,I5)"};
  // The leading slash ends a record first, so this writes an empty line and then a line of 94
  // asterisks.
  Layout rule{"(/,\"" + std::string(94, '*') + "\")"};
  Layout outputs{R"L(("<< OUTPUTS >>"))L"};
  Layout step{R"L((/,TR2,"istage =",I10,TR3,"  time =",E15.7,TR3))L"};
  Layout disp_head{R"L(("Node No.",TR5,"X [mm]",TR10,"Y [mm]",TR10,"Z [mm]"))L"};
  Layout disp{"(I4,3D16.4)"};
  Layout force_head{
      R"L(("Element No.",TR1,"Int.Point No.",TR1,"Mx [Nmm]",TR8,"My [Nmm]",TR9,"N [N]",TR10,"Mt [Nmm]"))L"};
  Layout force{"(I4,I14,4D16.4)"};
};

const ResultLayouts& layouts() {
  static const ResultLayouts l;
  return l;
}

}  // namespace

void write_step_results(RunScalars& run, const ModelTables& model, const PointState& points,
                        const SolutionState& sol, RunFiles& files) {
  // Output test: step 0 and every k-th step, k = nstep div nout.
  if (run.istage == 0) run.output_count = 0;
  if (run.nstep != 0) {
    const int32_t k = run.nstep / run.nout;
    // With nstep = 100 and nout = 8, k = 12, so output is written at steps 0, 12, 24, …, 96.
    if (run.istage % k != 0) return;
  }
  run.output_count = run.output_count + 1;
  const ResultLayouts& l = layouts();

  stage_records::write_post_block(files.post, run.nelem, run.nnode, Item(run.time), model,
                                  sol.node_xyz);

  RecordFile& eqs = files.eqs;
  for (int32_t e = 1; e <= run.nelem; ++e) {
    // Each element gets one free-form record holding its two values, each in 24 columns.
    eqs.write_free({points.yield_value(e, 1), points.yield_value(e, 2)});
  }

  // I7, three blanks, F10.3, three blanks and I5; Console::line turns the CR LF ending into a
  // plain LF.
  files.console.line(l.progress, {run.istage, run.time, run.output_count});

  RecordFile& out = files.output;
  if (run.istage == 0) {
    // With an empty list only the layout's texts and slashes are written, ended by a single CR LF.
    out.write(l.rule, {});
    out.write(l.outputs, {});
  }
  // Nothing follows the trailing TR3, so no blanks are written for it.
  out.write(l.step, {run.istage, run.time});
  out.write_free({"-- Displacements --"});
  out.write(l.disp_head, {});
  for (int32_t n = 1; n <= run.nnode; ++n) {
    out.write(l.disp, {n, sol.total_disp(dof_index(n, 1)), sol.total_disp(dof_index(n, 2)),
                       sol.total_disp(dof_index(n, 3))});
  }
  out.write_free({"-- Resultant forces --"});
  out.write(l.force_head, {});
  for (int32_t e = 1; e <= run.nelem; ++e) {
    for (int32_t p = 1; p <= 2; ++p) {
      // Two points per element, each with four stress components scaled by newtons_per_kgf.
      out.write(l.force, {e, p, points.point_stress(e, 1, p) * newtons_per_kgf,
                          points.point_stress(e, 2, p) * newtons_per_kgf,
                          points.point_stress(e, 3, p) * newtons_per_kgf,
                          points.point_stress(e, 4, p) * newtons_per_kgf});
    }
  }
}
