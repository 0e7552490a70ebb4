// Checks of the model as read from the input, and the one way a model is rejected.
#include "model_checks.hpp"

#include <cmath>
#include <cstdio>

#include "exit_paths.hpp"

namespace {

// Writes inclusive bounds as "low..high"; 1 and 6 give "1..6".
std::string range_text(int32_t low, int32_t high) {
  return std::to_string(low) + ".." + std::to_string(high);
}

}  // namespace

// A model-wide rejection names only the input. A rejection of a value read also gives the reader's
// current line, group and the text just read, passed through printable_text so it prints.
std::string rejection_message(const FreeFormReader& in, RejectedAt at, const std::string& what) {
  if (at == RejectedAt::model) return in.name() + ": " + what;
  return in.name() + ", line " + std::to_string(in.line()) + ", " + in.group() + ": " + what +
         " (value \"" + printable_text(in.text()) + "\")";
}

// The header declares this noreturn, so a check's caller goes on only when the check has passed.
void reject_input(const FreeFormReader& in, RejectedAt at, const std::string& what) {
  fail_io(exit_value_rejected, rejection_message(in, at, what));
}

// Both bounds are inclusive: with low 1 and high 6, a value of 7 is rejected as "outside 1..6".
// The value comes back unchanged, so a check and its store can be one expression.
int32_t check_range(const FreeFormReader& in, int32_t value, int32_t low, int32_t high,
                    const char* what) {
  if (value < low || value > high) {
    reject_input(in, RejectedAt::value_read,
                 std::string(what) + " outside " + range_text(low, high));
  }
  return value;
}

// The sign is tested before the capacity, so a negative count gets the "negative" message. A count
// equal to the capacity is accepted.
int32_t check_count(const FreeFormReader& in, int32_t value, int32_t capacity, const char* what) {
  if (value < 0) reject_input(in, RejectedAt::value_read, std::string("negative ") + what);
  if (value > capacity) {
    reject_input(in, RejectedAt::value_read,
                 std::string(what) + " above the capacity of " + std::to_string(capacity));
  }
  return value;
}

int32_t truncated(const FreeFormReader& in, double v, int32_t low, int32_t high, const char* what) {
  // Truncation is toward zero: 3.9 gives 3 and -0.7 gives -0, which counts as 0.
  const double t = std::trunc(v);
  // The negated test also rejects NaN, since every comparison with NaN is false. The cast runs
  // only after the range check, so it always fits int32_t.
  if (!(t >= low && t <= high)) {
    reject_input(in, RejectedAt::value_read,
                 std::string(what) + " outside " + range_text(low, high));
  }
  return static_cast<int32_t>(t);
}

void check_output_count(const FreeFormReader& in, int32_t nstep, int32_t nout) {
  // Widening to int64_t keeps -nout from overflowing when nout is the lowest int32_t. With nstep
  // 10, nout -11 is rejected, while nout -10 leaves an interval of 1.
  if (nstep >= 1 && nout < 0 && -static_cast<int64_t>(nout) > nstep) {
    // the output interval nstep div nout would be 0
    reject_input(in, RejectedAt::value_read,
                 "a negative number of outputs larger in size than the number of steps");
  }
}

void check_positive(const FreeFormReader& in, bool needed, double value, const char* what) {
  // The test !(value > 0) rejects zero, negatives and NaN. When needed is false, nothing is
  // checked.
  if (needed && !(value > 0)) {
    reject_input(in, RejectedAt::value_read, std::string(what) + " must be positive");
  }
}

void check_model_topology(const RunScalars& run, const ModelTables& model,
                          const FreeFormReader& in) {
  auto reject = [&in](const std::string& what) { reject_input(in, RejectedAt::model, what); };
  // A negative count would number more free equations than the model has degrees of freedom.
  if (run.nfix < 0)
    reject("number of restrained degrees of freedom " + std::to_string(run.nfix) + " is negative");

  // Which degrees of freedom are restrained, and by which restraint (0: free).
  Table<int32_t, max_dofs> restrained_by{};
  // restrained_by holds the number of the restraint that claimed each degree of freedom. Numbers
  // start at 1, so 0 means free, and a second claim on it is a duplicate. Node and component are
  // range-checked before dof_index uses them.
  for (int32_t i = 1; i <= run.nfix; ++i) {
    const int32_t node = model.fixed_list(i, 1);
    const int32_t comp = model.fixed_list(i, 2);
    auto item = [&] {
      return "restraint " + std::to_string(i) + " (node " + std::to_string(node) +
             ", degree of freedom " + std::to_string(comp) + ")";
    };
    if (node < 1 || node > run.nnode)
      reject(item() + " names a node outside 1.." + std::to_string(run.nnode));
    if (comp < 1 || comp > 6) reject(item() + " names a degree of freedom outside 1..6");
    const int32_t d = dof_index(node, comp);
    if (restrained_by(d) != 0)
      reject(item() + " restrains the same degree of freedom as restraint " +
             std::to_string(restrained_by(d)));
    restrained_by(d) = i;
  }

  Table<uint8_t, max_nodes> is_end_node{};
  for (int32_t e = 1; e <= run.nelem; ++e) {
    const int32_t n1 = model.elem_table(e, 1);
    const int32_t n2 = model.elem_table(e, 2);
    auto item = [&] {
      return "element " + std::to_string(e) + " (end nodes " + std::to_string(n1) + ", " +
             std::to_string(n2) + ")";
    };
    if (n1 < 1 || n1 > run.nnode || n2 < 1 || n2 > run.nnode)
      reject(item() + " names an end node outside 1.." + std::to_string(run.nnode));
    if (n1 == n2) reject(item() + " has the same node at both ends");
    // These marks are reached only after both end nodes pass the range check, since reject never
    // returns.
    is_end_node(n1) = 1;
    is_end_node(n2) = 1;
  }

  // A free degree of freedom of a node that no element touches has no stiffness at all.
  for (int32_t n = 1; n <= run.nnode; ++n) {
    // A node with no element passes only if all six of its degrees of freedom are restrained.
    if (is_end_node(n) != 0) continue;
    for (int32_t k = 1; k <= 6; ++k) {
      if (restrained_by(dof_index(n, k)) == 0)
        reject("node " + std::to_string(n) + " has free degree of freedom " + std::to_string(k) +
               " but is no element's end node");
    }
  }
}

void check_material_rows(int32_t elasto_plasticity, const RunScalars& run, const ModelTables& model,
                         const FreeFormReader& in) {
  // Elastic runs never use Et, so there is nothing to check.
  if (elasto_plasticity == plasticity_elastic) return;
  // Only rows that elements use matter; an unused row never reaches the resultant law.
  for (int32_t e = 1; e <= run.nelem; ++e) {
    const int32_t m = section_row(model, e);
    if (m < 1 || m > max_mat_sect) continue;  // the reader rejects such rows itself
    // Only exact equality is rejected; any difference, however small, passes.
    if (model.mat_table(m, mat_E) != model.mat_table(m, mat_Et)) continue;
    char value[32];
    // E is scaled by newtons_per_kgf to report it in MPa. With %.6g, the text fits the 32-byte
    // buffer.
    std::snprintf(value, sizeof value, "%.6g", model.mat_table(m, mat_E) * newtons_per_kgf);
    reject_input(in, RejectedAt::model,
                 "material-section row " + std::to_string(m) + " (used by element " +
                     std::to_string(e) + "): tangent modulus Et equals Young's modulus E = " +
                     value + " MPa; an elasto-plastic analysis needs Et different from E");
  }
}
