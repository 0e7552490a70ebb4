// The stop after a solve that did not converge, and what it tells the user: the step, how the
// solve ended, and the free degrees of freedom whose diagonal cannot carry a solve.
#include "solve_failure.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exit_paths.hpp"
#include "record_format.hpp"
#include "solve_failure_internal.hpp"

namespace {

// Indexed by dof_component(d) - 1, so components 1..6 map in order to the three translations and
// then the three rotations.
const char* const component_names[6] = {"translation x",    "translation y",    "translation z",
                                        "rotation about x", "rotation about y", "rotation about z"};

// In a Newmark solve a zero diagonal is reported as lacking both stiffness and mass; every kind
// other than zero and negative falls to the not-finite text.
const char* fault_text(DiagonalFault fault, bool newmark) {
  switch (fault) {
    case DiagonalFault::zero: return newmark ? "no stiffness and no mass" : "no stiffness";
    case DiagonalFault::negative: return "negative stiffness";
    default: return "stiffness not a finite number";
  }
}

// What the user can do about each kind of fault found.
const char* fault_advice(DiagonalFault fault) {
  switch (fault) {
    case DiagonalFault::zero:
      return "a degree of freedom without stiffness needs a restraint or a member that resists "
             "it (a twist needs a section with J above 0)";
    case DiagonalFault::negative:
      return "a negative stiffness comes from an axial compression beyond what the members "
             "can carry (buckling)";
    default:
      return "a stiffness that is not a finite number comes from the section or material "
             "values (a zero area, values too large) or from displacements of earlier steps "
             "that ran away (a mechanism)";
  }
}

// Prints with `digits` significant digits in %g form; at the default 6, 0.000123456789 becomes
// 0.000123457.
std::string number_text(double value, int digits = 6) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

// How the solve ended: at its iteration limit, or at a direction without stiffness.
std::string ending_text(const CgResult& result) {
  // Only cg_iteration_limit is told as a limit; any other status reaching here is told as a stop
  // at a search direction.
  const std::string iteration = std::to_string(result.iterations);
  if (result.status == cg_iteration_limit) {
    return "not converged after " + iteration + " iterations, the limit of " +
           std::to_string(cg_iterations_per_equation) + " per free equation";
  }
  // A NaN curvature gets its own wording; otherwise the curvature is printed at two significant
  // digits against cg_curvature_bound at six.
  if (std::isnan(result.curvature)) {
    return "stopped in iteration " + iteration +
           ": the curvature of a search direction on the scaled matrix is not a number";
  }
  return "stopped in iteration " + iteration +
         ": a search direction met no stiffness (its curvature on the scaled matrix, p.Ap / p.p, "
         "is " +
         number_text(result.curvature, 2) + ", below " + number_text(cg_curvature_bound) + ")";
}

}  // namespace

std::string not_converged_cause(const RunScalars& run, const SparseStore& store, bool newmark,
                                const CgResult& result) {
  // The first line names the step (run.istage), the kind of solve, how it ended, and the precision
  // code with the tolerance that cg_tolerance derives from it.
  const std::string precision = "precision " + std::to_string(run.precision);
  std::string text = message_line("step " + std::to_string(run.istage) +
                                  (newmark ? ", Newmark solve: " : ", static solve: ") +
                                  ending_text(result) + " (" + precision + ", tolerance " +
                                  number_text(cg_tolerance(run.precision)) + ")");

  const DiagonalFaults& faults = result.faults;
  // At most DiagonalFaults::listed faults are named one by one, each by node and component through
  // eq_to_dof; the rest are only counted, so a count of listed + 3 ends the list with "and 3
  // more".
  if (faults.count > 0) {
    text += message_line(
        "free degrees of freedom whose diagonal is zero, negative or not a finite number:");
    for (int32_t k = 0; k < faults.count && k < DiagonalFaults::listed; ++k) {
      const int32_t d = store.eq_to_dof(faults.equation[k]);
      text += message_line("  node " + std::to_string(dof_node(d)) + ", " +
                           component_names[dof_component(d) - 1] + ": " +
                           fault_text(faults.kind[k], newmark));
    }
    if (faults.count > DiagonalFaults::listed)
      text += message_line("  and " + std::to_string(faults.count - DiagonalFaults::listed) +
                           " more");
    // Each kind found gets its advice once, in the fixed order zero, negative, not finite, however
    // many degrees of freedom share it.
    for (DiagonalFault fault :
         {DiagonalFault::zero, DiagonalFault::negative, DiagonalFault::not_finite}) {
      if (faults.found[static_cast<int>(fault)]) text += message_line(fault_advice(fault));
    }
  } else if (result.status == cg_no_curvature) {
    // With no diagonal fault, a stop at a direction without stiffness points to a mechanism of the
    // whole structure or a part, not to a single degree of freedom.
    text += message_line(
        "every free degree of freedom has a positive diagonal; a direction without stiffness is "
        "a mechanism: a missing restraint lets the structure, or a part of it, move without "
        "straining a member");
  } else {
    // Reached when no diagonal fault was found and the status is not cg_no_curvature, for example
    // at the iteration limit.
    text += message_line(
        "every free degree of freedom has a positive diagonal and every search direction met "
        "stiffness; the usual causes are a model too ill-conditioned for " +
        precision + " or a structure that has lost its stiffness under compression (buckling)");
  }
  // Every branch ends with the same pointer to the README section.
  text += message_line("see README.md, \"When a run stops\"");
  return text;
}

void stop_not_converged(const RunScalars& run, const SparseStore& store, bool newmark,
                        const CgResult& result) {
  // Console first, then the report, as every stop of a solve.
  static const Layout console_layout("(/,TR1,\"The solution is still not converged!\")");
  static const Layout report_layout("(/,\"The solution is still not converged!\")");
  // The cause text is built from the store as an argument, before stop_run is entered; stop_run
  // must not return, as this function is declared [[noreturn]].
  stop_run(exit_not_converged, console_layout, report_layout,
           not_converged_cause(run, store, newmark, result));
}
