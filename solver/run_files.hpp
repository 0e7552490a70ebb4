// The files of a run, and their registration as the run in progress for the ways out.
#pragma once

#include "exit_paths.hpp"
#include "free_form_reader.hpp"
#include "record_files.hpp"
#include "record_format.hpp"
#include "scratch_file.hpp"

// The input, the three result files, the scratch unit and the console of one run.
struct RunFiles {
  FreeFormReader input{"input3.txt"};
  RecordFile output{"output.txt"};
  RecordFile post{"post.out"};
  RecordFile eqs{"eqs.out"};
  ScratchFile scratch;  // fort.70
  Console console;
};

// Writes the pending records of every open file of the run and closes them; used by every
// way out and at the end of a run.
void close_all_files(RunFiles& files);

// The run's files registered as the run in progress while the object lives, so that every way
// out (exit_paths.hpp) closes them.
class RunInProgress final : public OpenRun {
 public:
  explicit RunInProgress(RunFiles& files, FailureHook failure_hook = nullptr)
      : OpenRun(failure_hook), files_(files) {}

  void drop_held_records() override;
  void close_files() override;
  void close_files_after_failure() override;
  void write_stop_message(const Layout& console_message, const Layout& report_message) override;

 private:
  RunFiles& files_;
};
