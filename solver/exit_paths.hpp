// The ways a run ends early: the exit statuses, the diagnostic of an input or output failure,
// the solver's own stops, and the face of the run in progress through which they close its
// files.
#pragma once

#include <string>
#include <string_view>

class Layout;

// Exit statuses. 0 is a normal end (a check-only run with a negative step count too); the
// solver's own stops have statuses of their own, so that a script can tell a failed analysis
// from a finished one; the failures of input and output end with the larger ones.
inline constexpr int exit_not_converged = 1;    // a solve of a step did not converge
inline constexpr int exit_capacity_stop = 2;    // the model needs more equations or entries
inline constexpr int exit_usage = 3;            // an argument: the program takes none
inline constexpr int exit_end_of_file = 24;     // the input ends inside a read
inline constexpr int exit_file_not_found = 29;  // input3.txt is missing
inline constexpr int exit_open_failure = 30;    // a file cannot be opened
inline constexpr int exit_write_failure = 38;   // a record cannot be written
inline constexpr int exit_read_failure = 39;    // a scratch record cannot be read back
inline constexpr int exit_bad_number = 64;      // a value is not a number of its kind
inline constexpr int exit_value_rejected = 65;  // a count or number outside what the tables hold

// Every line the solver writes on standard error starts with its name, so that a line in the
// log of a script that runs several programs says where it came from: the name, the text, a
// line feed.
std::string message_line(std::string_view text);

// Null in framesolver. A harness that reads many inputs in one process registers its runs
// with one: fail_io then hands it the status and the diagnostic first, and it must not return
// (it throws).
using FailureHook = void (*)(int exit_status, const std::string& message);

// The run in progress, as the ways out see it. A failure can be detected far from the files
// that must be closed behind it (a record file's failed write, the scratch unit, the solve
// that does not converge), so a run registers itself for as long as it lasts and every way out
// closes the run's files through this face; RunInProgress (run_files.hpp) is the registration
// of a run's files. This is the only state the solver keeps outside its SolverState; the
// registrations nest, each restoring the one it replaced.
class OpenRun {
 public:
  OpenRun(const OpenRun&) = delete;
  OpenRun& operator=(const OpenRun&) = delete;

  // Withdraws the records still held back (the undeformed model before step 0 has accepted
  // it), so that the result files stay as they were.
  virtual void drop_held_records() = 0;
  // Writes the pending records of every open file and closes it (a failure there ends the run
  // as any other).
  virtual void close_files() = 0;
  // The same once a failure has its diagnostic: what was written before it stays in the files,
  // a late error of the system is not reported.
  virtual void close_files_after_failure() = 0;
  // The message of a stop: one record to the console, then one to the report.
  virtual void write_stop_message(const Layout& console_message, const Layout& report_message) = 0;

  FailureHook failure_hook() const { return failure_hook_; }

 protected:
  explicit OpenRun(FailureHook failure_hook);
  ~OpenRun();

 private:
  OpenRun* previous_;
  FailureHook failure_hook_;
};
// The run in progress; null outside a run.
OpenRun* run_in_progress();

// Ends the run after an input or output failure: the diagnostic on standard error (each of its
// lines a message line), the run's files closed, the given non-zero exit status. A run
// registered with a failure hook hands it the status and the diagnostic first. Records still held
// back (the undeformed model before step 0 has accepted it) are dropped, so the result files stay
// as they were.
[[noreturn]] void fail_io(int exit_status, const std::string& message);

// Ends the run in progress after one of the solver's own stops, whose message is already
// written: the files closed (dropping held records, as above), then `cause`, when there is
// one, on standard error (lines each ended by a line feed), and the given exit status.
[[noreturn]] void stop_run(int exit_status, std::string_view cause = {});
// The same after a stop whose message is one record to the console, then one to the report.
[[noreturn]] void stop_run(int exit_status, const Layout& console_message,
                           const Layout& report_message, std::string_view cause = {});
