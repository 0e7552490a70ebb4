// The exit paths of a run: failures with their diagnostic and status, and the solver's stops.
#include "exit_paths.hpp"

#include <cstdio>
#include <cstdlib>

#include "state.hpp"

namespace {
RunFiles* g_in_progress = nullptr;
}  // namespace

RunInProgress::RunInProgress(RunFiles& files) : previous_(g_in_progress) { g_in_progress = &files; }

RunInProgress::~RunInProgress() { g_in_progress = previous_; }

RunFiles* run_in_progress() { return g_in_progress; }

void close_all_files(RunFiles& files) {
  files.post.close();
  files.eqs.close();
  files.output.close();
  std::fflush(stdout);
}

namespace {

// The undeformed model that a run writes ahead of its stages in error-message mode waits in
// memory until step 0 has accepted every member; a run that ends before that leaves the
// earlier results whole.
void drop_held_records(RunFiles& files) {
  files.post.drop_held();
  files.eqs.drop_held();
}

}  // namespace

void fail_io(int exit_status, const std::string& message) {
  RunFiles* run = g_in_progress;
  if (run != nullptr) drop_held_records(*run);
  if (run != nullptr && run->failure_hook != nullptr) run->failure_hook(exit_status, message);
  std::fflush(stdout);
  std::fprintf(stderr, "framesolver: %s\n", message.c_str());
  std::fflush(stderr);
  if (run != nullptr && !run->failing) {
    run->failing = true;
    // What was written before the failure stays in the files (a failing file reports once).
    for (RecordFile* f : {&run->post, &run->eqs, &run->output}) f->close_after_failure();
  }
  std::_Exit(exit_status);
}

void stop_run(int exit_status, std::string_view cause) {
  if (g_in_progress != nullptr) {
    drop_held_records(*g_in_progress);
    close_all_files(*g_in_progress);
  }
  std::fflush(stdout);
  if (!cause.empty()) {
    std::fwrite(cause.data(), 1, cause.size(), stderr);
    std::fflush(stderr);
  }
  std::exit(exit_status);
}

void stop_run(int exit_status, const Layout& console_message, const Layout& report_message,
              std::string_view cause) {
  if (g_in_progress != nullptr) {
    g_in_progress->console.line(console_message, {});
    g_in_progress->output.write(report_message, {});
  }
  stop_run(exit_status, cause);
}
