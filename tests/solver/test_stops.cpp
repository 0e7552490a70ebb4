// Whole runs that the solver stops itself: each ends with a status of its own and says why on
// standard error, while the console, the report and the stage files hold exactly what the
// build before these statuses wrote (the fixtures under tests/fixtures/stops).
#include <gtest/gtest.h>

#include <string>

#include "exit_paths.hpp"
#include "solver_test_support.hpp"

namespace {

using solver_test::read_file;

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

// The capacity stops have their table in test_equations.cpp: the free-equation limit needs a
// model of 834 nodes, and no model within the node and element capacities needs more than
// 98000 stored entries (21 per node and 36 per member at most), so that stop is shown on the
// row pointers alone.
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

}  // namespace
