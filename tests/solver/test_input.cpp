// read_input: the model tables, the derived values and the condition report of small models.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "input.hpp"
#include "solver_test_support.hpp"

namespace {

using solver_test::read_file;

// The text of a fixture file.
std::string fixture(const std::string& name) {
  const std::string path = std::string(FIXTURES_DIR) + "/" + name;
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  return read_file(path);
}

// Reads an input text with the result files closed, so their records stay in memory.
class ReadInput : public ::testing::Test {
 protected:
  static void read_into(SolverState& s, const std::string& text) {
    s.files.input.load_text(text);
    read_input(s.run, s.model, s.points, s.sol, s.files);
  }
  SolverState& read(const std::string& text) {
    read_into(*s_, text);
    return *s_;
  }
  // On a mismatch the text actually written is left beside the test's scratch files.
  static void expect_file(const std::string& actual, const std::string& name) {
    const std::string expected = fixture(name);
    if (actual != expected) {
      std::string copy = name;
      for (char& c : copy) c = c == '/' ? '_' : c;
      const std::string path = ::testing::TempDir() + copy + ".actual";
      solver_test::write_file(path, actual);
      ADD_FAILURE() << name << " differs; written: " << path;
    }
  }
  std::unique_ptr<SolverState> s_ = std::make_unique<SolverState>();
};

TEST_F(ReadInput, StaticModelFillsTheTablesAndReport) {
  SolverState& s = read(fixture("report_static/input3.txt"));
  expect_file(s.files.output.pending(), "report_static/expected_output.txt");
  EXPECT_TRUE(s.files.post.pending().empty());
  EXPECT_TRUE(s.files.eqs.pending().empty());

  const RunScalars& run = s.run;
  EXPECT_EQ(run.nout, 10);  // lowered to the number of steps
  EXPECT_EQ(run.ndof, 18);
  EXPECT_EQ(run.neq, 12);
  EXPECT_EQ(run.nsect, 1);
  EXPECT_EQ(run.load_start_step, 1);
  EXPECT_EQ(run.nloadsteps, 5);
  EXPECT_EQ(run.precision, 0);
  // the later load line of a node replaces the earlier one; the node stands twice
  EXPECT_EQ(s.model.load_nodes(1), 3);
  EXPECT_EQ(s.model.load_nodes(2), 3);
  EXPECT_EQ(s.model.nodal_load(3, 1), -2000.0 / 9.8);
  EXPECT_EQ(s.model.nodal_load(3, 6), 98.0 / 9.8);
  EXPECT_EQ(s.model.mat_table(1, mat_E), 205000.0 / 9.8);
  EXPECT_EQ(s.model.mat_table(1, mat_rho), 7.85e-6);
  EXPECT_EQ(s.model.sect_table(1, sect_Zpy), 1.04e5);
  // element values truncated toward zero: 4.0 -> 4, 2.9 -> 2
  EXPECT_EQ(s.model.elem_table(1, 3), 4);
  EXPECT_EQ(s.model.elem_table(2, 1), 2);
  // an elastic analysis puts the capacities out of reach
  EXPECT_EQ(s.model.plastic_moment_x(1), 5.42e5 * (235.0 / 9.8) * 1e10);
  EXPECT_EQ(s.model.plastic_axial(2), 4678.0 * (235.0 / 9.8) * 1e10);
  // point lines fill the rows they name; a later line wins; an unnamed row stays zero
  EXPECT_EQ(s.model.input_xyz(4, 2), -1000.0);
  EXPECT_EQ(s.model.input_xyz(5, 1), 0.0);
  EXPECT_EQ(s.sol.node_xyz(3, 1), 2000.0);
  EXPECT_EQ(s.points.point_xi(2), -1.0 / std::sqrt(3.0));
}

TEST_F(ReadInput, DynamicModelInErrorMessageModeWritesTheInitialBlock) {
  SolverState& s = read(fixture("report_dynamic/input3.txt"));
  expect_file(s.files.output.pending(), "report_dynamic/expected_output.txt");
  expect_file(s.files.post.pending(), "report_dynamic/expected_post.out");
  expect_file(s.files.eqs.pending(), "report_dynamic/expected_eqs.out");
  EXPECT_EQ(s.run.nout, 1);  // nstep = 0 gives one output whatever was read
  EXPECT_EQ(s.run.nfix, 0);
  // an elasto-plastic analysis keeps the capacities: Zpx * sigma_y
  EXPECT_EQ(s.model.plastic_moment_x(1), 50.0 * (235.0 / 9.8));
}

TEST_F(ReadInput, NumberOfOutputsIsAdjustedToTheSteps) {
  struct Case {
    int nstep, nout, adjusted;
  };
  const Case cases[] = {{0, 7, 1},  {0, -4, 1},   {10, 30, 10}, {10, 0, 1},
                        {10, 3, 3}, {10, -3, -3}, {-1, 5, -1},  {-2, 0, -2}};
  for (const auto& c : cases) {
    std::ostringstream text;
    text << "0 0 " << c.nstep << " " << c.nout << "\n1 1 1 1 1 1 2 0 0 0\n0.25 0.5 1\n0 0\n"
         << "0\n\n0\n\n\n";
    EXPECT_EQ(read(text.str()).run.nout, c.adjusted) << c.nstep << " " << c.nout;
  }
}

// Each state holds its own input, report and tables: two runs read side by side keep apart.
TEST_F(ReadInput, TwoRunsInOneProcessKeepTheirOwnFilesAndTables) {
  auto dynamic = std::make_unique<SolverState>();
  SolverState& s = *s_;
  s.files.input.load_text(fixture("report_static/input3.txt"));
  read_into(*dynamic, fixture("report_dynamic/input3.txt"));
  read_input(s.run, s.model, s.points, s.sol, s.files);
  expect_file(s.files.output.pending(), "report_static/expected_output.txt");
  expect_file(dynamic->files.output.pending(), "report_dynamic/expected_output.txt");
  expect_file(dynamic->files.post.pending(), "report_dynamic/expected_post.out");
  EXPECT_TRUE(s.files.post.pending().empty());
  EXPECT_EQ(s.run.nout, 10);
  EXPECT_EQ(dynamic->run.nout, 1);
}

}  // namespace
