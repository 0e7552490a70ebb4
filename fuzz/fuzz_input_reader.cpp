// Fuzz target: input3.txt through the whole input reader, its checks and the equation numbering.
// The text is read from memory and the result files stay closed, so no file is touched; a
// rejected input ends in fail_io, which hands it to the run's failure hook: that throws back
// here instead of ending the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driver.hpp"
#include "equations.hpp"
#include "input.hpp"
#include "run_files.hpp"

namespace {

struct RunEnded {};

void end_run(int exit_status, const std::string& message) {
  // Every rejection is a failure of the run and says which file it read.
  if (exit_status == 0 || message.find("input3.txt") == std::string::npos) __builtin_trap();
  throw RunEnded{};
}

// A warning is one line of printable text that names the file; it is not written, so that the
// fuzzer's own output stays readable.
void check_warning(const std::string& warning) {
  if (warning.find("input3.txt, line ") != 0) __builtin_trap();
  for (char c : warning) {
    if (c < 0x20 || c > 0x7E) __builtin_trap();
  }
}

// The tables a run starts from: zero, as at program start.
const SolverState& zero_state() {
  static const auto zero = std::make_unique<SolverState>();
  return *zero;
}

void discard_records(RunFiles& files) {
  files.output.discard_pending();
  files.post.discard_pending();
  files.eqs.discard_pending();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto state = std::make_unique<SolverState>();
  SolverState& s = *state;
  const RunInProgress in_progress(s.files, end_run);
  const SolverState& zero = zero_state();
  s.run = zero.run;
  s.model = zero.model;
  s.points = zero.points;
  s.sol = zero.sol;
  s.store.dof_to_eq = zero.store.dof_to_eq;
  s.store.eq_to_dof = zero.store.eq_to_dof;

  s.files.input.set_warning_sink(check_warning);
  s.files.input.load_text(std::string(reinterpret_cast<const char*>(data), size));
  try {
    clear_state(s.sol, s.points);
    read_input(s.run, s.model, s.points, s.sol, s.files);
    // Result files of an accepted model must be readable by the viewer: no negative counts.
    if (s.run.nelem < 0 || s.run.nnode < 0) __builtin_trap();
    number_equations(s.run, s.model, s.store);
    // An accepted model numbers every degree of freedom once.
    for (int32_t d = 1; d <= s.run.ndof; ++d) {
      const int32_t q = s.store.dof_to_eq(d);
      if (q < 1 || q > s.run.ndof || s.store.eq_to_dof(q) != d) __builtin_trap();
    }
  } catch (const RunEnded&) {
  }
  discard_records(s.files);
  return 0;
}
