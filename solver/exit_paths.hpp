// The ways a run ends early: the exit statuses, the diagnostic of an input or output failure,
// the solver's own stops, and the registration through which they find the run's files.
#pragma once

#include <string>
#include <string_view>

class Layout;
struct RunFiles;

// Exit statuses. 0 is a normal end (a check-only run with a negative step count too); the
// solver's own stops have statuses of their own, so that a script can tell a failed analysis
// from a finished one; the failures of input and output end with the larger ones.
inline constexpr int exit_not_converged = 1;    // a solve of a step did not converge
inline constexpr int exit_capacity_stop = 2;    // the model needs more equations or entries
inline constexpr int exit_end_of_file = 24;     // the input ends inside a read
inline constexpr int exit_file_not_found = 29;  // input3.txt is missing
inline constexpr int exit_open_failure = 30;    // a file cannot be opened
inline constexpr int exit_write_failure = 38;   // a record cannot be written
inline constexpr int exit_read_failure = 39;    // a scratch record cannot be read back
inline constexpr int exit_bad_number = 64;      // a value is not a number of its kind
inline constexpr int exit_value_rejected = 65;  // a count or number outside what the tables hold

// The run in progress. A failure can be detected far from the files that must be closed
// behind it (a record file's failed write, the scratch unit, the solve that does not
// converge), so a run registers its files for as long as it lasts and the exit path reads
// them from here. This is the only state the solver keeps outside its SolverState; the
// registrations nest, each restoring the one it replaced.
class RunInProgress {
 public:
  explicit RunInProgress(RunFiles& files);
  ~RunInProgress();
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;

 private:
  RunFiles* previous_;
};
// The files of the run in progress; null outside a run.
RunFiles* run_in_progress();

// Writes the pending records of every open file of the run and closes them; used by every
// way out.
void close_all_files(RunFiles& files);

// Ends the run after an input or output failure: the diagnostic on standard error, the run's
// files closed, the given non-zero exit status. A run whose files carry a failure hook hands
// it the status and the diagnostic first. Records still held back (the undeformed model
// before step 0 has accepted it) are dropped, so the result files stay as they were.
[[noreturn]] void fail_io(int exit_status, const std::string& message);

// Ends the run in progress after one of the solver's own stops, whose message is already
// written: the files closed (dropping held records, as above), then `cause`, when there is
// one, on standard error (lines each ended by a line feed), and the given exit status.
[[noreturn]] void stop_run(int exit_status, std::string_view cause = {});
// The same after a stop whose message is one record to the console, then one to the report.
[[noreturn]] void stop_run(int exit_status, const Layout& console_message,
                           const Layout& report_message, std::string_view cause = {});
