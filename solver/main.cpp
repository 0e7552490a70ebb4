// framesolver: one frame or truss analysis from input3.txt in the current directory.
#include "records.hpp"
#include "routines.hpp"

namespace {
SolverState g_state;  // the run's tables, zero at program start
}

int main() {
  run_frame_analysis(g_state);
  close_all_files();
  return 0;
}
