// The files of a run as the ways out leave them.
#include "run_files.hpp"

#include <cstdio>

void close_all_files(RunFiles& files) {
  files.post.close();
  files.eqs.close();
  files.output.close();
  std::fflush(stdout);
}

// The undeformed model that a run writes ahead of its stages in error-message mode waits in
// memory until step 0 has accepted every member; a run that ends before that leaves the
// earlier results whole.
void RunInProgress::drop_held_records() {
  files_.post.drop_held();
  files_.eqs.drop_held();
}

void RunInProgress::close_files() { close_all_files(files_); }

void RunInProgress::close_files_after_failure() {
  // A failing file reports once; the others still get their records.
  for (RecordFile* f : {&files_.post, &files_.eqs, &files_.output}) f->close_after_failure();
}

void RunInProgress::write_stop_message(const Layout& console_message,
                                       const Layout& report_message) {
  files_.console.line(console_message, {});
  files_.output.write(report_message, {});
}
