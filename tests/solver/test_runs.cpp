// Whole runs of framesolver in a scratch directory: exit statuses, messages, untouched files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "exit_paths.hpp"
#include "solver_test_support.hpp"

namespace {

namespace fs = std::filesystem;

// A cantilever of two elements along X, fixed at node 1, loaded at its tip.
const std::vector<std::string> cantilever = {
    "2 3 2 1",                                                                      // 1
    "1 1 1 1 1 1 2 0 0 0",                                                          // 2
    "0.25 0.5 1.0",                                                                 // 3
    "1 1",                                                                          // 4
    "3 0.0 0.0 -1000.0 0.0 0.0 0.0",                                                // 5
    "1",                                                                            // 6
    "205000.0 0.3 235.0 2050.0 7.85E-6 4678.0 7.21E7 5.08E6 1.15E5 5.42E5 1.04E5",  // 7
    "6",                                                                            // 8
    "1 1 1 2 1 3 1 4 1 5 1 6",                                                      // 9
    "1 2 4 1",                                                                      // 10
    "2 3 5 1",                                                                      // 11
    "1 0.0 0.0 0.0",                                                                // 12
    "2 1000.0 0.0 0.0",                                                             // 13
    "3 2000.0 0.0 0.0",                                                             // 14
    "4 500.0 1000.0 0.0",                                                           // 15
    "5 1500.0 1000.0 0.0",                                                          // 16
};

// The cantilever with some of its lines replaced (line number from 1).
std::string cantilever_with(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> lines = cantilever;
  for (auto& [line, text] : changes) lines[static_cast<std::size_t>(line - 1)] = text;
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

const char* const old_content = "result of an earlier run\r\n";

using solver_test::RunResult;

// Each test runs the program in a working directory of its own.
class SolverRun : public ::testing::Test, protected solver_test::ProgramRun {
 protected:
  void put_old_results() const {
    for (const char* name : {"output.txt", "post.out", "eqs.out"}) write(name, old_content);
  }
};

// The program takes no arguments: -h and --help ask for the usage, anything else is a mistake.
// Either way the files of the directory, input and results, are neither read nor written.
TEST_F(SolverRun, ArgumentsGiveTheUsageAndTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* unknown;  // the argument named on standard error, nullptr for the usage alone
  };
  const Case cases[] = {
      {{"--help"}, 0, nullptr},
      {{"-h"}, 0, nullptr},
      {{"-h", "--help"}, 0, nullptr},
      {{"input3.txt"}, exit_usage, "input3.txt"},
      {{"--help", "-v"}, exit_usage, "-v"},
      {{""}, exit_usage, ""},
      {{"\xC3\xA9t\xC3\xA9"}, exit_usage, "\\xC3\\xA9t\\xC3\\xA9"},
  };
  const auto directory = [this] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& f : fs::directory_iterator(work()))
      files.emplace_back(f.path().filename().string(), solver_test::read_file(f.path()));
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::string usage = run_with_arguments({"--help"}).console;
  EXPECT_EQ(usage.rfind("usage: framesolver\n", 0), 0u) << usage;
  EXPECT_NE(usage.find("README.md"), std::string::npos) << usage;
  for (const bool with_results : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((with_results ? "beside results: " : "in an empty directory: ") +
                   (c.arguments[0].empty() ? "an empty argument" : c.arguments[0]));
      clear();
      if (with_results) {
        write("input3.txt", cantilever_with({}));
        put_old_results();
        write("fort.70", "earlier pattern");
      }
      const auto before = directory();
      const RunResult r = run_with_arguments(c.arguments);
      EXPECT_EQ(r.status, c.status);
      if (c.unknown) {
        EXPECT_EQ(r.console, "");
        EXPECT_EQ(r.diagnostic,
                  "framesolver: unknown argument \"" + std::string(c.unknown) + "\"\n\n" + usage);
      } else {
        EXPECT_EQ(r.console, usage);
        EXPECT_EQ(r.diagnostic, "");
      }
      EXPECT_EQ(directory(), before);
    }
  }
}

TEST_F(SolverRun, MissingInputCreatesNothing) {
  const RunResult r = run();
  EXPECT_EQ(r.status, exit_file_not_found);
  EXPECT_NE(r.diagnostic.find("file not found"), std::string::npos) << r.diagnostic;
  EXPECT_NE(r.diagnostic.find("input3.txt"), std::string::npos) << r.diagnostic;
  EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(SolverRun, MissingInputLeavesEarlierResultsAlone) {
  put_old_results();
  EXPECT_EQ(run().status, exit_file_not_found);
  for (const char* name : {"output.txt", "post.out", "eqs.out"}) EXPECT_EQ(read(name), old_content);
}

TEST_F(SolverRun, InputEndingInsideAReadKeepsTheReportSoFar) {
  put_old_results();
  // group 4 lacks a value
  const RunResult r = run_on("2 3 2 1\n1 1 1 1 1 1 2 0 0 0\n0.25 0.5 1.0\n1\n");
  EXPECT_EQ(r.status, exit_end_of_file);
  EXPECT_NE(r.diagnostic.find("end-of-file during read"), std::string::npos) << r.diagnostic;
  EXPECT_NE(r.diagnostic.find("input3.txt"), std::string::npos) << r.diagnostic;
  const std::string report = read("output.txt");
  EXPECT_EQ(report.rfind("<< STRUCTURAL ANALYSIS OF FRAMED STRUCTURE >>\r\n", 0), 0u);
  EXPECT_NE(report.find("No. of outputs =        1\r\n"), std::string::npos);
  EXPECT_EQ(report.find("LOAD CONDITIONS"), std::string::npos);
  EXPECT_EQ(read("post.out"), old_content);
  EXPECT_EQ(read("eqs.out"), old_content);
}

TEST_F(SolverRun, MalformedNumberNamesTheLineAndText) {
  put_old_results();
  const RunResult r = run_on(cantilever_with({{5, "3 0.0 0.0 -1000.0 0.0 O.0 0.0"}}));
  EXPECT_EQ(r.status, exit_bad_number);
  EXPECT_NE(r.diagnostic.find("input3.txt, line 5"), std::string::npos) << r.diagnostic;
  // a letter O for a zero
  EXPECT_NE(r.diagnostic.find("\"O.0\""), std::string::npos) << r.diagnostic;
  EXPECT_EQ(read("post.out"), old_content);
  EXPECT_EQ(read("eqs.out"), old_content);
}

TEST_F(SolverRun, ValuesOutsideTheTablesAreRejectedAtTheirLine) {
  struct Case {
    std::vector<std::pair<int, std::string>> changes;
    int line;
    const char* text;  // the value as written
    const char* what;
  };
  const std::string dynamic = "1 1 1 1 1 2 2 0 0 0";
  const std::vector<Case> cases = {
      {{{1, "2 1001 2 1"}}, 1, "1001", "number of nodes"},
      {{{1, "1001 3 2 1"}}, 1, "1001", "number of elements"},
      {{{1, "2 3 10 -20"}}, 1, "-20", "negative number of outputs"},
      // stage headers with counts below zero: no reader of the result files accepts them
      {{{1, "-5 -5 1 1"}}, 1, "-5", "negative number of elements"},
      {{{1, "2 -3 2 1"}}, 1, "-3", "negative number of nodes"},
      {{{1, "-2147483648 -357913941 2 1"}}, 1, "-2147483648", "negative number of elements"},
      {{{8, "-2147483648"}}, 8, "-2147483648", "negative number of restrained degrees"},
      {{{2, "1 3 1 1 1 1 2 0 0 0"}}, 2, "3", "incremental theory"},
      {{{2, "1 1 1 1 1 1 2 0 0 4"}}, 2, "4", "precision"},
      {{{2, dynamic}, {3, "0.0 0.5 1.0"}}, 3, "0.0", "beta"},
      {{{2, dynamic}, {3, "0.25 0.5 -1.0"}}, 3, "-1.0", "time increment"},
      {{{4, "1 1001"}}, 4, "1001", "load lines"},
      {{{5, "4 0.0 0.0 -1000.0 0.0 0.0 0.0"}}, 5, "4", "node number outside 1..3"},
      {{{6, "16"}}, 6, "16", "material-section rows"},
      {{{8, "301"}}, 8, "301", "restrained degrees"},
      {{{9, "1 1 1 2 1 3 1 4 1 5 1 7"}}, 9, "7", "degree-of-freedom number"},
      {{{9, "1 1 1 2 1 3 1 4 1 5 0 6"}}, 9, "0", "node number"},
      {{{10, "1 4 4 1"}}, 10, "4", "end node outside 1..3"},
      {{{11, "2 3 99 1"}}, 11, "99", "reference point outside 1..5"},
      {{{11, "2 3 5 2"}}, 11, "2", "material-section row outside 1..1"},
      {{{16, "6 1500.0 1000.0 0.0"}}, 16, "6", "point number outside 1..5"},
  };
  for (const auto& c : cases) {
    put_old_results();
    const RunResult r = run_on(cantilever_with(c.changes));
    EXPECT_EQ(r.status, exit_value_rejected) << c.what << ": " << r.diagnostic;
    EXPECT_NE(r.diagnostic.find("input3.txt, line " + std::to_string(c.line)), std::string::npos)
        << r.diagnostic;
    EXPECT_NE(r.diagnostic.find(c.what), std::string::npos) << r.diagnostic;
    EXPECT_NE(r.diagnostic.find("\"" + std::string(c.text) + "\""), std::string::npos)
        << r.diagnostic;
    EXPECT_EQ(read("post.out"), old_content) << c.what;
    EXPECT_EQ(read("eqs.out"), old_content) << c.what;
  }
}

TEST_F(SolverRun, UnusedParametersAreNotChecked) {
  // beta and the time increment matter only to Newmark steps
  const std::vector<std::vector<std::pair<int, std::string>>> accepted = {
      {{3, "0.0 0.0 0.0"}},                                        // static analysis
      {{1, "2 3 0 1"}, {2, "1 1 1 1 1 2 2 0 0 0"}, {3, "0 0 0"}},  // dynamic, no step
  };
  for (const auto& changes : accepted) {
    const RunResult r = run_on(cantilever_with(changes));
    EXPECT_EQ(r.status, 0) << r.diagnostic;
  }
}

TEST_F(SolverRun, NoStepsStillWritesTheReportAndNoStage) {
  put_old_results();
  const RunResult r = run_on(cantilever_with({{1, "2 3 -1 1"}}));
  EXPECT_EQ(r.status, 0) << r.diagnostic;
  EXPECT_EQ(r.console, "");
  const std::string report = read("output.txt");
  EXPECT_EQ(report.rfind("<< STRUCTURAL ANALYSIS OF FRAMED STRUCTURE >>\r\n", 0), 0u);
  EXPECT_EQ(report.find("<< OUTPUTS >>"), std::string::npos);
  EXPECT_EQ(read("post.out"), old_content);
  EXPECT_EQ(read("eqs.out"), old_content);
  EXPECT_TRUE(exists("fort.70"));
}

TEST_F(SolverRun, StepZeroAloneGivesOneStage) {
  put_old_results();
  const RunResult r = run_on(cantilever_with({{1, "2 3 0 5"}}));
  EXPECT_EQ(r.status, 0) << r.diagnostic;
  EXPECT_EQ(r.console, "      0        0.000       1\n");
  EXPECT_EQ(read("post.out"),
            "       2       3      0.00000\r\n"
            "      1      2      2      3\r\n"
            "      1  0.00000E+00  0.00000E+00  0.00000E+00\r\n"
            "      2  0.10000E+04  0.00000E+00  0.00000E+00\r\n"
            "      3  0.20000E+04  0.00000E+00  0.00000E+00\r\n");
  const std::string zero = "  0.000000000000000E+000";
  EXPECT_EQ(read("eqs.out"), zero + zero + "\r\n" + zero + zero + "\r\n");
  EXPECT_NE(read("output.txt").find("No. of outputs =        1\r\n"), std::string::npos);
}

TEST_F(SolverRun, StagesFollowTheOutputStepsAndTheRunningTime) {
  const RunResult r = run_on(cantilever_with({{1, "2 3 10 3"}, {3, "0.25 0.5 0.1"}, {4, "10 1"}}));
  EXPECT_EQ(r.status, 0) << r.diagnostic;
  EXPECT_EQ(r.console,
            "      0        0.000       1\n"
            "      3        0.300       2\n"
            "      6        0.600       3\n"
            "      9        0.900       4\n");
  const std::string post = read("post.out");
  std::size_t headers = 0;
  for (std::size_t p = 0; (p = post.find("       2       3 ", p)) != std::string::npos; ++p) {
    ++headers;
  }
  EXPECT_EQ(headers, 4u);
  EXPECT_EQ(read("eqs.out").size(), 4u * 2u * 50u);
}

// A file that cannot be opened, written or read back ends the run with a message that names
// the file, the operation and the system's reason; what was written before stays on disk.
TEST_F(SolverRun, FileFaultsNameTheFileTheOperationAndTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* file;
    const char* stands_for;  // a device the file links to, or "" for a directory in its place
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"post.out", "/dev/full", exit_write_failure, "cannot write post.out: No space left"},
      {"output.txt", "", exit_open_failure, "cannot open output.txt: Is a directory"},
      {"eqs.out", "/dev/full", exit_write_failure, "cannot write eqs.out: No space left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " as " + (*c.stands_for ? c.stands_for : "a directory"));
    clear();
    put_old_results();
    write("input3.txt", cantilever_with({}));
    fs::remove(file(c.file));
    if (*c.stands_for) {
      fs::create_symlink(c.stands_for, file(c.file));
    } else {
      fs::create_directory(file(c.file));
    }
    const RunResult r = run();
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.diagnostic.find(c.message), std::string::npos) << r.diagnostic;
    if (std::string(c.file) != "output.txt") {
      EXPECT_EQ(read("output.txt").rfind("<< STRUCTURAL ANALYSIS OF FRAMED STRUCTURE >>\r\n", 0),
                0u);
    }
  }
}

// A run that ends before step 0 has accepted the model leaves the stage files of an earlier
// run exactly as they were, also in error message output mode, whose undeformed model waits
// for that acceptance. fort.70 must be a regular file (or absent): anything else is refused
// before a record is written, a named pipe without waiting for a reader.
TEST_F(SolverRun, StopsBeforeStepZeroLeaveTheEarlierStageFilesWhole) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* name;
    void (*place)(const fs::path& fort70);
    int status;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"fort.70 a directory", [](const fs::path& p) { fs::create_directory(p); }, exit_open_failure,
       "framesolver: cannot open fort.70 (unit 70): Is a directory\n"},
      {"fort.70 /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
       exit_open_failure,
       "framesolver: cannot open fort.70 (unit 70): not a regular file but a character device "
       "(remove it; the run creates the file itself)\n"},
      {"fort.70 /dev/full", [](const fs::path& p) { fs::create_symlink("/dev/full", p); },
       exit_open_failure,
       "framesolver: cannot open fort.70 (unit 70): not a regular file but a character device "
       "(remove it; the run creates the file itself)\n"},
      {"fort.70 a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       exit_open_failure,
       "framesolver: cannot open fort.70 (unit 70): not a regular file but a named pipe "
       "(remove it; the run creates the file itself)\n"},
  };
  for (const char* mode : {"0", "1"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", output mode " + mode);
      clear();
      put_old_results();
      c.place(file("fort.70"));
      const RunResult r =
          run_on(cantilever_with({{2, std::string("1 1 1 1 1 1 2 0 ") + mode + " 0"}}));
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.diagnostic, c.diagnostic);
      EXPECT_EQ(r.console, "");
      EXPECT_EQ(read("post.out"), old_content);
      EXPECT_EQ(read("eqs.out"), old_content);
      EXPECT_TRUE(read("output.txt").ends_with(std::string(94, '*') + "\r\n"));
    }
  }
}

// A check-only run has accepted its model once the pattern stands: its undeformed model is no
// longer held back, so a post.out that fails at the end does not cost eqs.out its block.
TEST_F(SolverRun, ACheckOnlyRunWritesTheUndeformedModelWhateverPostOutDoes) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  put_old_results();
  fs::remove(file("post.out"));
  fs::create_symlink("/dev/full", file("post.out"));
  const RunResult r = run_on(cantilever_with({{1, "2 3 -1 1"}, {2, "1 1 1 1 1 1 2 0 1 0"}}));
  EXPECT_EQ(r.status, exit_write_failure);
  EXPECT_EQ(r.diagnostic, "framesolver: cannot write post.out: No space left on device\n");
  EXPECT_EQ(read("eqs.out"),
            "  0.0000000E+00  0.0000000E+00\r\n  0.0000000E+00  0.0000000E+00\r\n");
}

// Bytes that do not print are shown escaped in the quoted text, and a file that starts with
// a UTF-8 byte-order mark is named as such; the input is read by the same rules as before.
TEST_F(SolverRun, BytesThatDoNotPrintAreShownEscaped) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string input;
    std::string diagnostic;
  };
  const Case cases[] = {
      {"a byte-order mark", bom + cantilever_with({}),
       "framesolver: input3.txt, line 1: \"\\xEF\\xBB\\xBF2\" is not an integer (model_counts)\n"
       "framesolver: input3.txt starts with a UTF-8 byte-order mark (\\xEF\\xBB\\xBF), which is "
       "not part of the input: save the file as UTF-8 without a byte-order mark (or as ASCII), "
       "or remove the mark with: sed -i '1s/^\\xEF\\xBB\\xBF//' input3.txt\n"},
      {"a form feed and a letter beyond ASCII",
       cantilever_with({{5, "3 0.0 0.0 -1000.0 0.0 0,0\f\xC3\xBC 0.0"}}),
       "framesolver: input3.txt, line 5: \"0\\x0C\\xC3\\xBC\" is not a real number "
       "(nodal_load_lines)\n"},
      {"a delete character",
       cantilever_with({{8,
                         "\x7F"
                         "6"}}),
       "framesolver: input3.txt, line 8: \"\\x7F6\" is not an integer (fixed_count)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put_old_results();
    const RunResult r = run_on(c.input);
    EXPECT_EQ(r.status, exit_bad_number);
    EXPECT_EQ(r.diagnostic, c.diagnostic);
    EXPECT_EQ(read("post.out"), old_content);
    EXPECT_EQ(read("eqs.out"), old_content);
  }
}

TEST_F(SolverRun, AConsoleClosedEarlyDoesNotCostTheResults) {
  // 201 progress lines go to a console whose reader is gone
  write("input3.txt", cantilever_with({{1, "2 3 200 200"}}));
  const RunResult r = run(/*console_closed=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.diagnostic, "");
  const std::string post = read("post.out");
  std::size_t stages = 0;
  for (std::size_t p = 0; (p = post.find("       2       3 ", p)) != std::string::npos; ++p) {
    ++stages;
  }
  EXPECT_EQ(stages, 201u);
  EXPECT_NE(read("output.txt").find("  istage =       200     time ="), std::string::npos);
}

// A member whose frame cannot be formed is rejected at the geometry of step 0. In error
// message output mode the undeformed model is by then ready for post.out and eqs.out, but the
// results of an earlier run must stay as they were; the trace and the scratch file are those
// of any run that reaches the geometry.
TEST_F(SolverRun, ErrorMessageModeRejectsAnUndefinedFrameBeforeTheStageFiles) {
  struct Case {
    const char* name;
    std::pair<int, std::string> change;
    const char* reason;
  };
  const Case cases[] = {
      {"member of length 0", {14, "3 1000.0 0.0 0.0"}, "member length 0"},
      {"reference point on the member's line", {16, "5 3000.0 0.0 0.0"}, "member's line"},
      {"coordinates whose squares overflow", {14, "3 1.0E200 0.0 0.0"}, "too large"},
  };
  const std::string trace =
      " -- Searching for input errors --\r\n Element No. =            1\r\n  O.K.\r\n"
      " Element No. =            2\r\n input3.txt: element 2: ";
  // the pattern of the sound model: the same members join the same nodes
  write("input3.txt", cantilever_with({{1, "2 3 1 1"}, {2, "1 1 1 1 1 1 2 0 1 0"}}));
  ASSERT_EQ(run().status, 0);
  const std::string pattern = read("fort.70");
  ASSERT_FALSE(pattern.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_old_results();
    write("fort.70", "");
    const RunResult r =
        run_on(cantilever_with({{1, "2 3 1 1"}, {2, "1 1 1 1 1 1 2 0 1 0"}, c.change}));
    EXPECT_EQ(r.status, exit_value_rejected);
    EXPECT_NE(r.diagnostic.find("element 2: "), std::string::npos) << r.diagnostic;
    EXPECT_NE(r.diagnostic.find(c.reason), std::string::npos) << r.diagnostic;
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(read("post.out"), old_content);
    EXPECT_EQ(read("eqs.out"), old_content);
    const std::string report = read("output.txt");
    const std::size_t at = report.find(trace);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_NE(report.find(c.reason, at), std::string::npos) << report;
    EXPECT_EQ(read("fort.70"), pattern);
  }
}

TEST_F(SolverRun, ErrorMessageModePutsTheUndeformedModelFirst) {
  const RunResult r = run_on(cantilever_with({{1, "2 3 1 1"}, {2, "1 1 1 1 1 1 2 0 1 0"}}));
  EXPECT_EQ(r.status, 0) << r.diagnostic;
  const std::string post = read("post.out");
  EXPECT_EQ(post.rfind("       2       3     -1.00000\r\n", 0), 0u);
  EXPECT_NE(post.find("       2       3      0.00000\r\n"), std::string::npos);
  const std::string eqs = read("eqs.out");
  EXPECT_EQ(eqs.substr(0, 64),
            "  0.0000000E+00  0.0000000E+00\r\n  0.0000000E+00  0.0000000E+00\r\n");
  EXPECT_EQ(r.console, "      0        0.000       1\n      1        1.000       2\n");
}

}  // namespace
