// framesolver: one frame or truss analysis from input3.txt in the current directory.
#include <csignal>

#include "driver.hpp"
#include "run_files.hpp"

namespace {
SolverState g_state;  // the run's tables, zero at program start
}

int main() {
  // A console closed early (a pager quit) must not end the analysis before its results reach
  // the files: the progress lines are then simply not shown.
  std::signal(SIGPIPE, SIG_IGN);
  // The exit path closes the files of this run whatever ends it.
  const RunInProgress in_progress(g_state.files);
  run_frame_analysis(g_state);
  close_all_files(g_state.files);
  return 0;
}
