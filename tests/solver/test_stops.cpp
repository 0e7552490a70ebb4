// Whole runs that the solver stops itself: each ends with a status of its own and says why on
// standard error, while the console, the report and the stage files hold exactly what the
// build before these statuses wrote (the fixtures under tests/fixtures/stops).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "exit_paths.hpp"
#include "solver_test_support.hpp"
#include "store_test_support.hpp"

namespace {

using solver_test::read_file;
using solver_test::RunResult;

const std::string earlier_post = "earlier post.out\r\n";
const std::string earlier_eqs = "earlier eqs.out\r\n";

const std::string zero_diagonal_advice =
    "framesolver: a degree of freedom without stiffness needs a restraint or a member that "
    "resists it (a twist needs a section with J above 0)\n";
const std::string readme_pointer = "framesolver: see README.md, \"When a run stops\"\n";
const std::string mechanism_cause =
    "framesolver: every free degree of freedom has a positive diagonal; a direction without "
    "stiffness is a mechanism: a missing restraint lets the structure, or a part of it, move "
    "without straining a member\n";
const std::string diagonal_heading =
    "framesolver: free degrees of freedom whose diagonal is zero, negative or not a finite "
    "number:\n";

// The capacity stops have their table in test_equations.cpp, and the free-equation limit a
// whole run below: no model within the node and element capacities needs more than 98000
// stored entries (21 per node and 36 per member at most), so that stop is shown on the row
// pointers alone.
TEST(SolverStops, EndWithTheirOwnStatusAndKeepEveryFileAsBefore) {
  struct Case {
    const char* fixture;  // under tests/fixtures/stops: the input and the earlier build's files
    int status;
    std::string diagnostic;
  };
  const Case cases[] = {
      // A cantilever whose section has J = 0: the twist of both free nodes has no stiffness.
      {"not_converged_static", exit_not_converged,
       "framesolver: step 1, static solve: stopped in iteration 1: the curvature of a search "
       "direction on the scaled matrix is not a number (precision 0, tolerance 1e-14)\n" +
           diagonal_heading + "framesolver:   node 2, rotation about x: no stiffness\n" +
           "framesolver:   node 3, rotation about x: no stiffness\n" + zero_diagonal_advice +
           readme_pointer},
      // The same in a Newmark step of error message output mode, with no mass formed (mass
      // code 3): the undeformed model and stage 0 stay in the stage files.
      {"not_converged_newmark", exit_not_converged,
       "framesolver: step 1, Newmark solve: stopped in iteration 1: the curvature of a search "
       "direction on the scaled matrix is not a number (precision 0, tolerance 1e-14)\n" +
           diagonal_heading +
           "framesolver:   node 2, rotation about x: no stiffness and no mass\n" +
           "framesolver:   node 3, rotation about x: no stiffness and no mass\n" +
           zero_diagonal_advice + readme_pointer},
      // The support leaves the translation along z free: the beam moves without straining,
      // which the solve meets as a search direction without curvature.
      {"mechanism", exit_not_converged,
       "framesolver: step 1, static solve: stopped in iteration 5: a search direction met no "
       "stiffness (its curvature on the scaled matrix, p.Ap / p.p, is -3.9e-17, below 1e-13) "
       "(precision 0, tolerance 1e-14)\n" +
           mechanism_cause + readme_pointer},
      // No restraint at all: the first loaded step meets the rigid-body motion.
      {"no_restraints", exit_not_converged,
       "framesolver: step 1, static solve: stopped in iteration 4: a search direction met no "
       "stiffness (its curvature on the scaled matrix, p.Ap / p.p, is -1.3e-16, below 1e-13) "
       "(precision 0, tolerance 1e-14)\n" +
           mechanism_cause + readme_pointer},
      // A negative step count checks the model: a normal end, in error message output mode
      // with the undeformed model in the stage files.
      {"check_only", 0, ""},
  };
  const solver_test::ProgramRun program;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string dir = std::string(FIXTURES_DIR) + "/stops/" + c.fixture + "/";
    program.clear();
    program.write("post.out", earlier_post);
    program.write("eqs.out", earlier_eqs);
    const solver_test::RunResult r = program.run_on(read_file(dir + "input3.txt"));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.diagnostic, c.diagnostic);
    EXPECT_EQ(r.console, read_file(dir + "expected_console"));
    for (const char* name : {"output.txt", "post.out", "eqs.out"}) {
      EXPECT_EQ(program.read(name), read_file(dir + "expected_" + name)) << name;
    }
  }
}

// A 45 degree arc of eight elements held at its root in translation and twist only swings
// about the root. At precision 3 the solve of step 1 used to pass its residual test with the
// tip 6.8e14 mm out of plane, wrote that stage, and the run stopped only at step 2, blaming a
// buckling. The direction without stiffness now stops the first loaded step: the files hold
// stage 0 alone.
TEST(SolverStops, MechanismStopsAtItsFirstLoadedStep) {
  const std::string dir = std::string(FIXTURES_DIR) + "/stops/pinned_support/";
  const solver_test::ProgramRun program;
  program.write("post.out", earlier_post);
  program.write("eqs.out", earlier_eqs);
  const solver_test::RunResult r = program.run_on(read_file(dir + "input3.txt"));
  EXPECT_EQ(r.status, exit_not_converged);
  EXPECT_EQ(r.diagnostic,
            "framesolver: step 1, static solve: stopped in iteration 26: a search direction met "
            "no stiffness (its curvature on the scaled matrix, p.Ap / p.p, is 7.4e-15, below "
            "1e-13) (precision 3, tolerance 0.1)\n" +
                mechanism_cause + readme_pointer);
  EXPECT_EQ(r.console, read_file(dir + "expected_console"));
  for (const char* name : {"output.txt", "post.out", "eqs.out"}) {
    EXPECT_EQ(program.read(name), read_file(dir + "expected_" + name)) << name;
  }
  EXPECT_EQ(read_file(dir + "expected_console"), "      0        0.000       1\n\n"
                                                 " The solution is still not converged!\n");
}

// The cantilever example with some of its lines replaced (line number from 1); CR alone ends
// its lines when asked.
std::string cantilever_with(const std::vector<std::pair<int, std::string>>& changes,
                            const char* line_end = "\n") {
  std::vector<std::string> lines;
  const std::string example = read_file(std::string(EXAMPLES_DIR) + "/cantilever/input3.txt");
  for (std::size_t at = 0; at < example.size();) {
    const std::size_t end = example.find('\n', at);
    lines.push_back(example.substr(at, end - at));
    at = end + 1;
  }
  for (const auto& [line, text] : changes) lines.at(static_cast<std::size_t>(line - 1)) = text;
  std::string text;
  for (const auto& l : lines) text += l + line_end;
  return text;
}

// 834 nodes in a chain fixed in three components: 5001 free equations.
std::string model_beyond_the_free_equations() {
  store_test::ModelTopology chain{834, {}, store_test::restrain(1, {1, 2, 3})};
  for (int32_t n = 1; n < 834; ++n) chain.elements.push_back({n, n + 1});
  return store_test::input_text(chain, -1);
}

// Text as the messages quote it, where the only byte that does not print is a CR.
std::string shown_cr(const std::string& text) {
  std::string shown;
  for (char ch : text) shown += ch == '\r' ? std::string("\\x0D") : std::string(1, ch);
  return shown;
}

const std::string unread_meaning =
    "; it usually means a decimal comma, a number split by a blank, or one value too many\n";

// What the terminal shows at the edges of a run. A stop says on standard error why it stopped
// and leaves the stage files and the scratch file of an earlier run as they were. A warning of
// numbers that a read leaves unread changes nothing else: the run gives every byte, the console
// and the status of the same input without the numbers warned of.
TEST(SolverStops, StandardErrorSaysWhatTheFilesDoNot) {
  struct Case {
    const char* name;
    std::string input;
    int status;                // of a stop; for a warning, that of the input without the numbers
    std::string diagnostic;    // of a stop; of a warning, what stands before that of same_as
    std::string report_end;    // of a stop: the end of the report it leaves
    std::string same_as = {};  // of a warning: the input without the numbers warned of
  };
  const std::string cr_alone = cantilever_with({}, "\r");
  const Case cases[] = {
      {"the free equations beyond the capacity", model_beyond_the_free_equations(),
       exit_capacity_stop,
       "framesolver: the model needs 5001 free equations, more than the 5000 the solver holds; "
       "the report is in output.txt\n",
       " maxlena or maxlenb over!!\r\n"},
      {"a negative count of load lines", cantilever_with({{4, "4 -1"}}), exit_value_rejected,
       "framesolver: input3.txt, line 4, loading_counts: negative number of load lines (value "
       "\"-1\")\n",
       "No. of outputs =        2\r\n"},
      {"a negative count of material-section rows", cantilever_with({{6, "-1"}}),
       exit_value_rejected,
       "framesolver: input3.txt, line 6, material_count: negative number of material-section "
       "rows (value \"-1\")\n",
       "   3       0.00000D+00    0.00000D+00   -0.10000D+05    0.00000D+00    0.00000D+00    "
       "0.00000D+00\r\n"},
      {"a negative count of restraints", cantilever_with({{8, "-1"}}), exit_value_rejected,
       "framesolver: input3.txt, line 8, fixed_count: negative number of restrained degrees "
       "(value \"-1\")\n",
       "       1    0.46780D+04    0.72100D+08    0.50800D+07    0.11500D+06    0.54200D+06    "
       "0.10400D+06\r\n"},
      {"line ends of CR alone", cr_alone, exit_end_of_file,
       "framesolver: input3.txt, line 1: warning: 75 numbers left unread at the end of "
       "model_counts in \"" +
           shown_cr(cr_alone.substr(0, 160)) +
           "...\"; the line holds CR bytes, which do not end a line: convert line ends of CR "
           "alone to LF\n"
           "framesolver: input3.txt: end-of-file during read of analysis_options (the file ends "
           "after line 1, where an integer was expected)\n"
           "framesolver: input3.txt ends its lines with CR alone (no LF), so it reads as a single "
           "line: convert the line ends to LF, e.g. with: tr '\\r' '\\n' < input3.txt > "
           "converted.txt && mv converted.txt input3.txt (or choose the line ends \"LF\" or "
           "\"Unix\" in the editor)\n",
       ""},
      // A static run reads beta 0, delta 25 and a time increment of 0.5 s.
      {"a decimal comma", cantilever_with({{3, "0,25 0.5 1.0"}}), 0,
       "framesolver: input3.txt, line 3: warning: 1 number left unread at the end of "
       "newmark_parameters in \"0,25 0.5 1.0\"" +
           unread_meaning,
       "", cantilever_with({{3, "0 25 0.5"}})},
      // The modulus becomes 205 and every value after it moves up one place.
      {"a number split by a blank",
       cantilever_with(
           {{7, "205 000.0 0.3 235.0 2050.0 7.85E-6 4678.0 7.21E7 5.08E6 1.15E5 5.42E5 1.04E5"}}),
       0,
       "framesolver: input3.txt, line 7: warning: 1 number left unread at the end of "
       "material_section_table in \"205 000.0 0.3 235.0 2050.0 7.85E-6 4678.0 7.21E7 5.08E6 "
       "1.15E5 5.42E5 1.04E5\"" +
           unread_meaning,
       "",
       cantilever_with(
           {{7, "205 000.0 0.3 235.0 2050.0 7.85E-6 4678.0 7.21E7 5.08E6 1.15E5 5.42E5"}})},
      {"one value too many on a point line", cantilever_with({{16, "5 1500.0 1000.0 0.0 0.0"}}), 0,
       "framesolver: input3.txt, line 16: warning: 1 number left unread at the end of "
       "point_coordinates in \"5 1500.0 1000.0 0.0 0.0\"" +
           unread_meaning,
       "", cantilever_with({})},
      // No restraint: the cantilever is a mechanism, and its first loaded step stops.
      {"a count of 0 before a line of values", cantilever_with({{8, "0"}}), exit_not_converged,
       "framesolver: input3.txt, line 9: warning: fixed_dof_pairs with no entries passes over "
       "this line and its 12 numbers: \"1 1  1 2  1 3  1 4  1 5  1 6\"; it usually means that "
       "the empty line after a count of 0 is missing\n",
       "", cantilever_with({{8, "0"}, {9, ""}})},
      {"a remark after the values", cantilever_with({{3, "0.25 0.5 1.0  beta, delta, step 1.0 s"}}),
       0, "", "", cantilever_with({})},
  };
  const solver_test::ProgramRun program;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult expected;
    std::vector<std::pair<std::string, std::string>> expected_files;
    if (!c.same_as.empty()) {
      program.clear();
      expected = program.run_on(c.same_as);
      ASSERT_EQ(expected.status, c.status);
      for (const char* name : {"output.txt", "post.out", "eqs.out", "fort.70"})
        expected_files.emplace_back(name, program.read(name));
    }
    program.clear();
    program.write("post.out", earlier_post);
    program.write("eqs.out", earlier_eqs);
    program.write("fort.70", "earlier pattern");
    const RunResult r = program.run_on(c.input);
    EXPECT_EQ(r.status, c.status);
    if (c.same_as.empty()) {
      EXPECT_EQ(r.diagnostic, c.diagnostic);
      EXPECT_EQ(r.console, "");
      EXPECT_EQ(program.read("post.out"), earlier_post);
      EXPECT_EQ(program.read("eqs.out"), earlier_eqs);
      EXPECT_EQ(program.read("fort.70"), "earlier pattern");
      EXPECT_TRUE(program.read("output.txt").ends_with(c.report_end));
    } else {
      EXPECT_EQ(r.diagnostic, c.diagnostic + expected.diagnostic);
      EXPECT_EQ(r.console, expected.console);
      for (const auto& [name, content] : expected_files)
        EXPECT_EQ(program.read(name), content) << name;
    }
  }
}

}  // namespace
