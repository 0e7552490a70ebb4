// Helpers of the solver tests: the one scratch directory, whole-file reading and writing,
// framesolver run as a child in a directory of its own, and the stop on a solve that does not
// converge.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exit_paths.hpp"
#include "run_files.hpp"

namespace solver_test {

namespace fs = std::filesystem;

// Whole files, byte for byte; a file that cannot be read reads as empty.
inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A fresh empty directory under the system's temporary directory, removed with the object.
class ScratchDir {
 public:
  ScratchDir() {
    std::string name = (fs::temp_directory_path() / "framesolver-test-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "no scratch directory: " << name;
    path_ = name;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A scratch directory that is the working directory while the object lives, for routines that
// write their files where they run (the pattern's fort.70, the result files).
class WorkingDir {
 public:
  WorkingDir() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
  ~WorkingDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  ScratchDir dir_;
  fs::path previous_;
};

// A test that runs in a fresh working directory of its own.
class ScratchDirTest : public ::testing::Test {
 protected:
  WorkingDir dir_;
};

// What a run of framesolver gives back: its exit status (-1 when a signal ended it), its
// console (standard output) and its diagnostics (standard error).
struct RunResult {
  int status = -1;
  std::string console, diagnostic;
};

// framesolver, run as a child in a working directory that holds only what the test put there
// and what the program left; its console and diagnostics are caught beside that directory.
class ProgramRun {
 public:
  ProgramRun() { fs::create_directory(work()); }

  fs::path work() const { return dir_ / "work"; }
  fs::path file(const std::string& name) const { return work() / name; }
  std::string read(const std::string& name) const { return read_file(file(name)); }
  void write(const std::string& name, const std::string& text) const {
    write_file(file(name), text);
  }
  bool exists(const std::string& name) const { return fs::exists(file(name)); }
  // An empty working directory again, for the next case of a table.
  void clear() const {
    fs::remove_all(work());
    fs::create_directory(work());
  }

  // Runs the program on the files in place. With console_closed the program writes its
  // console into a pipe that no one reads any more, as after a pager quits.
  RunResult run(bool console_closed = false) const { return run_child(console_closed, {}); }
  // Runs the program with command-line arguments.
  RunResult run_with_arguments(const std::vector<std::string>& arguments) const {
    return run_child(false, arguments);
  }
  // Writes input3.txt and runs the program on it.
  RunResult run_on(const std::string& input) const {
    write("input3.txt", input);
    return run();
  }

 private:
  RunResult run_child(bool console_closed, const std::vector<std::string>& arguments) const {
    std::vector<char*> argv = {const_cast<char*>(FRAMESOLVER_PATH)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string console = (dir_ / "console").string();
    const std::string diagnostic = (dir_ / "diagnostic").string();
    int pipe_ends[2] = {-1, -1};
    if (console_closed && ::pipe(pipe_ends) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      // The program sets the handling of a closed console itself.
      std::signal(SIGPIPE, SIG_DFL);
      const int out = console_closed ? pipe_ends[1]
                                     : ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(diagnostic.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (console_closed) ::close(pipe_ends[0]);
      if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
          ::chdir(work().c_str()) != 0) {
        ::_exit(127);
      }
      ::execv(FRAMESOLVER_PATH, argv.data());
      ::_exit(127);
    }
    if (console_closed) {
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
    }
    RunResult r;
    int raw = 0;
    if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) {
      ADD_FAILURE() << "framesolver could not be run";
      return r;
    }
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.console = read_file(console);
    r.diagnostic = read_file(diagnostic);
    return r;
  }

  ScratchDir dir_;
};

// The stop after a solve that does not converge, in a child process in a working directory of
// its own: `solve` runs with the report open and the run registered, and must end the process
// with exit_not_converged after the message on the console and in the report and the cause,
// matched by `cause`, on standard error.
template <class Solve>
void expect_not_converged_stop(RunFiles& files, Solve solve, const std::string& cause) {
  const WorkingDir dir;
  EXPECT_EXIT(
      {
        if (!std::freopen("console.txt", "w", stdout)) std::_Exit(9);
        const RunInProgress run(files);
        files.output.open();
        solve();
        std::_Exit(7);  // not reached
      },
      ::testing::ExitedWithCode(exit_not_converged), cause);
  EXPECT_EQ(read_file("output.txt"), "\r\nThe solution is still not converged!\r\n");
  EXPECT_EQ(read_file("console.txt"), "\n The solution is still not converged!\n");
}

}  // namespace solver_test
