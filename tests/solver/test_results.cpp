// write_step_results: output steps, the stage blocks of post.out and eqs.out, the result block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "results.hpp"

namespace {

// The result files stay closed: their records stay in memory, where the test reads them.
class StepResults : public ::testing::Test {
 protected:
  // Each test gets a fresh SolverState from the fixture, so no counter or pending record carries
  // over from one test to the next.
  std::unique_ptr<SolverState> s_ = std::make_unique<SolverState>();
};

// Three nodes, two elements, at a step of time 0.5 s.
TEST_F(StepResults, StageBlockOfTheWorkedExample) {
  SolverState& s = *s_;
  s.run.nelem = 2;
  s.run.nnode = 3;
  s.run.nstep = 8;
  s.run.nout = 4;  // k = 2
  s.run.istage = 4;
  s.run.time = 0.5;
  s.run.output_count = 1;
  s.model.elem_table(1, 1) = 1;
  s.model.elem_table(1, 2) = 2;
  s.model.elem_table(2, 1) = 2;
  s.model.elem_table(2, 2) = 3;
  s.sol.node_xyz(2, 1) = 1000.0;
  s.sol.node_xyz(2, 3) = 0.0625;
  s.sol.node_xyz(3, 1) = 2000.0;
  s.sol.node_xyz(3, 2) = -250.0;
  s.points.yield_value(1, 1) = 0.5;
  s.points.yield_value(1, 2) = 0.25;
  s.points.yield_value(2, 1) = 1.0;
  s.points.yield_value(2, 2) = 0.0625;
  // total_disp is indexed as 6 × (node − 1) + degree: 6 + 1 is node 2 in x, and the report shows
  // 0.1500D+01 at node 2.
  s.sol.total_disp(6 + 1) = 1.5;           // node 2, x
  s.sol.total_disp(6 + 4) = 9.0;           // a rotation: not written
  // The report shows this force in newtons: −10 kgf × 9.8 gives the −0.9800D+02 at element 1,
  // point 2.
  s.points.point_stress(1, 3, 2) = -10.0;  // N at point 2 of element 1, in kgf

  ::testing::internal::CaptureStdout();
  write_step_results(s.run, s.model, s.points, s.sol, s.files);
  const std::string console = ::testing::internal::GetCapturedStdout();

  // The step is an output step (4 is a multiple of k = 2), so the counter goes from 1 to 2, and
  // the console line prints the new count.
  EXPECT_EQ(s.run.output_count, 2);
  // The post.out block has a header with the element count, node count and time, then one
  // connectivity line per element, then one line of coordinates per node; node 1 was never set and
  // stays at zero.
  EXPECT_EQ(s.files.post.pending(),
            "       2       3      0.50000\r\n"
            "      1      2      2      3\r\n"
            "      1  0.00000E+00  0.00000E+00  0.00000E+00\r\n"
            "      2  0.10000E+04  0.00000E+00  0.62500E-01\r\n"
            "      3  0.20000E+04 -0.25000E+03  0.00000E+00\r\n");
  // eqs.out has one line per element, with the yield value of each of its two points.
  EXPECT_EQ(s.files.eqs.pending(),
            "  0.500000000000000       0.250000000000000     \r\n"
            "   1.00000000000000       6.250000000000000E-002\r\n");
  EXPECT_EQ(console, "      4        0.500       2\n");
  EXPECT_EQ(
      s.files.output.pending(),
      "\r\n"
      "  istage =         4     time =  0.5000000E+00\r\n"
      " -- Displacements --\r\n"
      "Node No.     X [mm]          Y [mm]          Z [mm]\r\n"
      "   1      0.0000D+00      0.0000D+00      0.0000D+00\r\n"
      "   2      0.1500D+01      0.0000D+00      0.0000D+00\r\n"
      "   3      0.0000D+00      0.0000D+00      0.0000D+00\r\n"
      " -- Resultant forces --\r\n"
      "Element No. Int.Point No. Mx [Nmm]        My [Nmm]         N [N]          Mt [Nmm]\r\n"
      "   1             1      0.0000D+00      0.0000D+00      0.0000D+00      0.0000D+00\r\n"
      "   1             2      0.0000D+00      0.0000D+00     -0.9800D+02      0.0000D+00\r\n"
      "   2             1      0.0000D+00      0.0000D+00      0.0000D+00      0.0000D+00\r\n"
      "   2             2      0.0000D+00      0.0000D+00      0.0000D+00      0.0000D+00\r\n");
}

TEST_F(StepResults, StepZeroOpensTheOutputsAndNaNYieldValuesAreWords) {
  SolverState& s = *s_;
  s.run.nelem = 1;
  s.run.nnode = 0;
  s.run.nstep = 3;
  s.run.nout = 1;
  // After the reset at step 0, the console line shows a count of 1.
  s.run.output_count = 7;  // left from the initial block or anything else: reset at step 0
  s.points.yield_value(1, 1) = std::numeric_limits<double>::quiet_NaN();
  ::testing::internal::CaptureStdout();
  write_step_results(s.run, s.model, s.points, s.sol, s.files);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "      0        0.000       1\n");
  // A NaN yield value is written as the word NaN and keeps its field width; the unset second point
  // is written as zero.
  EXPECT_EQ(s.files.eqs.pending(), "                     NaN  0.000000000000000E+000\r\n");
  // The prefix length covers "\r\n", 94 asterisks, "\r\n", the 13 characters of "<< OUTPUTS >>",
  // and then two more "\r\n".
  EXPECT_EQ(s.files.output.pending().substr(0, 2 + 94 + 2 + 13 + 2 + 2),
            "\r\n" + std::string(94, '*') + "\r\n<< OUTPUTS >>\r\n\r\n");
}

TEST_F(StepResults, OutputStepsAreMultiplesOfTheInterval) {
  struct Case {
    int nstep, nout;
    std::vector<int> steps;
  };
  // Taking 7 steps and 2 outputs as an example, the expected steps 0, 3, 6 match an interval of 7
  // / 2 = 3 with integer division. With 0 steps, only step 0 is written.
  const std::vector<Case> cases = {
      {10, 3, {0, 3, 6, 9}},  {10, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {7, 2, {0, 3, 6}},      {0, 1, {0}},
      {10, -3, {0, 3, 6, 9}},  // a negative count selects the steps of its size
  };
  for (const auto& c : cases) {
    // The same state is reused for every case. Only the fields below are overwritten, and pending
    // records pile up unchecked.
    SolverState& s = *s_;
    s.run.nstep = c.nstep;
    s.run.nout = c.nout;
    s.run.output_count = -1;  // whatever an earlier run left
    std::vector<int> written;
    ::testing::internal::CaptureStdout();
    for (int step = 0; step <= c.nstep; ++step) {
      s.run.istage = step;
      const int before = s.run.output_count;
      write_step_results(s.run, s.model, s.points, s.sol, s.files);
      // A step counts as written only when write_step_results changed the counter.
      if (s.run.output_count != before) written.push_back(step);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(written, c.steps) << c.nstep << " steps, " << c.nout << " outputs";
    // The count starts again at step 0, so it ends equal to the number of written steps, whatever
    // was there before.
    EXPECT_EQ(s.run.output_count, static_cast<int>(c.steps.size()));
  }
}

}  // namespace
