// The stop after a solve that did not converge, and what it tells the user: the step, the
// iterations, and the free degrees of freedom whose diagonal cannot carry a solve.
#include "solve_failure.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "assembly.hpp"
#include "exit_paths.hpp"
#include "newmark_matrix.hpp"
#include "record_format.hpp"
#include "solve_failure_internal.hpp"

namespace {

// Degrees of freedom named one by one; the rest are counted.
constexpr int32_t listed_faults = 5;

const char* const component_names[6] = {"translation x",    "translation y",    "translation z",
                                        "rotation about x", "rotation about y", "rotation about z"};

// The diagonal of free equation i in the matrix that the solve was handed: the tangent
// stiffness, or in a Newmark step the effective matrix formed from it and the mass. A row
// without its diagonal entry counts as zero, as in the solve's scaling.
double solved_diagonal(const RunScalars& run, const SparseStore& store, bool newmark, int32_t i) {
  const int32_t f = store.row_first(i);
  if (f > store.row_free_last(i) || store.col_index(f) != i) return 0.0;
  const double k = store.stiff_values(f);
  if (!newmark) return k;
  const double m = store.mass_values(f);
  const NewmarkMatrix keff(run);
  return keff.effective(k, m, keff.damping(k, m));
}

enum class Fault { none, zero, negative, not_finite };

// Why a diagonal cannot carry the scaled solve (its scale factor 1 / sqrt(a_ii) would be
// infinite or not a number).
Fault diagonal_fault(double diagonal) {
  if (!std::isfinite(diagonal)) return Fault::not_finite;
  if (diagonal == 0.0) return Fault::zero;
  if (diagonal < 0.0) return Fault::negative;
  return Fault::none;
}

const char* fault_text(Fault fault, bool newmark) {
  switch (fault) {
    case Fault::zero: return newmark ? "no stiffness and no mass" : "no stiffness";
    case Fault::negative: return "negative stiffness";
    default: return "stiffness not a finite number";
  }
}

// What the user can do about each kind of fault found.
const char* fault_advice(Fault fault) {
  switch (fault) {
    case Fault::zero:
      return "a degree of freedom without stiffness needs a restraint or a member that resists "
             "it (a twist needs a section with J above 0)";
    case Fault::negative:
      return "a negative stiffness comes from an axial compression beyond what the members "
             "can carry (buckling)";
    default:
      return "a stiffness that is not a finite number comes from the section or material "
             "values (a zero area, values too large) or from displacements of earlier steps "
             "that ran away (a mechanism)";
  }
}

std::string tolerance_text(double tolerance) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", tolerance);
  return text;
}

}  // namespace

std::string not_converged_cause(const RunScalars& run, const SparseStore& store, bool newmark,
                                const CgResult& result) {
  const std::string precision = "precision " + std::to_string(run.precision);
  std::string text = message_line(
      "step " + std::to_string(run.istage) + (newmark ? ", Newmark solve" : ", static solve") +
      ": not converged after " + std::to_string(result.iterations) + " iterations (" + precision +
      ", tolerance " + tolerance_text(cg_tolerance(run.precision)) + ")");

  int32_t faults = 0;
  bool found[4] = {false, false, false, false};  // by Fault
  for (int32_t i = 1; i <= run.neq; ++i) {
    const Fault fault = diagonal_fault(solved_diagonal(run, store, newmark, i));
    if (fault == Fault::none) continue;
    ++faults;
    found[static_cast<int>(fault)] = true;
    if (faults == 1) {
      text += message_line(
          "free degrees of freedom whose diagonal is zero, negative or not a finite number:");
    }
    if (faults > listed_faults) continue;
    const int32_t d = store.eq_to_dof(i);
    text += message_line("  node " + std::to_string(dof_node(d)) + ", " +
                         component_names[dof_component(d) - 1] + ": " + fault_text(fault, newmark));
  }
  if (faults > listed_faults) {
    text += message_line("  and " + std::to_string(faults - listed_faults) + " more");
  }
  for (Fault fault : {Fault::zero, Fault::negative, Fault::not_finite}) {
    if (found[static_cast<int>(fault)]) text += message_line(fault_advice(fault));
  }
  if (faults == 0) {
    text += message_line(
        "every free degree of freedom has a positive diagonal; the usual causes are a mechanism "
        "(a missing restraint lets the structure move without straining a member) or a model "
        "too ill-conditioned for " +
        precision);
  }
  text += message_line("see README.md, \"When a run stops\"");
  return text;
}

void stop_not_converged(const RunScalars& run, const ModelTables& model,
                        const ElementGeometry& geom, const PointState& points, StepWork& work,
                        SparseStore& store, bool newmark, const CgResult& result) {
  // Console first, then the report, as every stop of a solve.
  static const Layout console_layout("(/,TR1,\"The solution is still not converged!\")");
  static const Layout report_layout("(/,\"The solution is still not converged!\")");
  // The solve left the matrix scaled; the step's state is as the assembly found it, so the
  // stiffness formed again is the one the solve was handed (the mass was not touched).
  assemble_stiffness(run, model, geom, points, work, store);
  stop_run(exit_not_converged, console_layout, report_layout,
           not_converged_cause(run, store, newmark, result));
}
