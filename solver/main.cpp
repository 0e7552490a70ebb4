// framesolver: one frame or truss analysis from input3.txt in the current directory.
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "driver.hpp"
#include "exit_paths.hpp"
#include "free_form_reader.hpp"
#include "run_files.hpp"

namespace {

SolverState g_state;  // the run's tables, zero at program start

constexpr std::string_view usage =
    "usage: framesolver\n"
    "       framesolver -h | --help    (this text)\n"
    "\n"
    "Run it in a directory that holds input3.txt: it analyses the model there and writes the\n"
    "report output.txt, the stages post.out and eqs.out that the viewer shows, and the scratch\n"
    "file fort.70 into that directory. It takes no other arguments. README.md describes the\n"
    "input, the results and the exit statuses.\n";

// The analysis works on the files of the current directory alone, so an argument is either a
// request for the usage or a mistake; neither reads nor writes a file.
[[noreturn]] void answer_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") continue;
    std::string text = message_line("unknown argument \"" + printable_text(arg) + "\"");
    text += "\n";
    text += usage;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::exit(exit_usage);
  }
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  std::exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) answer_arguments(argc, argv);
  // A console closed early (a pager quit) must not end the analysis before its results reach
  // the files: the progress lines are then simply not shown.
  std::signal(SIGPIPE, SIG_IGN);
  // The exit path closes the files of this run whatever ends it.
  const RunInProgress in_progress(g_state.files);
  run_frame_analysis(g_state);
  close_all_files(g_state.files);
  return 0;
}
