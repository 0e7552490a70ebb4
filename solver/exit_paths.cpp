// The exit paths of a run: failures with their diagnostic and status, and the solver's stops.
#include "exit_paths.hpp"

#include <cstdio>
#include <cstdlib>

namespace {
OpenRun* g_in_progress = nullptr;
// Set while a failure closes the files: a file that fails in turn adds its diagnostic and
// status, and the closing is not started again.
bool g_failing = false;
}  // namespace

OpenRun::OpenRun(FailureHook failure_hook) : previous_(g_in_progress), failure_hook_(failure_hook) {
  g_in_progress = this;
}

OpenRun::~OpenRun() { g_in_progress = previous_; }

OpenRun* run_in_progress() { return g_in_progress; }

std::string message_line(std::string_view text) {
  std::string line = "framesolver: ";
  line += text;
  line += '\n';
  return line;
}

void fail_io(int exit_status, const std::string& message) {
  OpenRun* run = g_in_progress;
  if (run != nullptr) run->drop_held_records();
  if (run != nullptr && run->failure_hook() != nullptr) run->failure_hook()(exit_status, message);
  std::fflush(stdout);
  std::string text;
  std::string_view rest = message;
  for (;;) {
    const std::size_t end = rest.find('\n');
    text += message_line(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  if (run != nullptr && !g_failing) {
    g_failing = true;
    run->close_files_after_failure();
  }
  std::_Exit(exit_status);
}

void stop_run(int exit_status, std::string_view cause) {
  if (g_in_progress != nullptr) {
    g_in_progress->drop_held_records();
    g_in_progress->close_files();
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
  if (g_in_progress != nullptr) g_in_progress->write_stop_message(console_message, report_message);
  stop_run(exit_status, cause);
}
