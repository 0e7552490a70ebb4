// The checks of the model as a whole: what the sparse store or the resultant law cannot take is
// rejected with its diagnostic, before any result file is touched; a sound model passes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "equations.hpp"
#include "exit_paths.hpp"
#include "model_checks.hpp"
#include "run_files.hpp"
#include "solver_test_support.hpp"
#include "store_test_support.hpp"

namespace {

using store_test::make_state;
using store_test::ModelTopology;
using store_test::restrain;

// A rejection handed back through the run's failure hook instead of ending the process.
struct Rejection {
  int status;
  std::string message;
};

// Runs a check with the run's failures handed back; the rejection it made, if any.
template <class Check>
std::optional<Rejection> rejection_of(RunFiles& files, Check check) {
  const RunInProgress run(files, [](int status, const std::string& message) {
    throw Rejection{status, message};
  });
  try {
    check();
  } catch (const Rejection& r) {
    return r;
  }
  return std::nullopt;
}

// ---- Topology --------------------------------------------------------------------------------

using ModelCheckDeathTest = solver_test::ScratchDirTest;

TEST_F(ModelCheckDeathTest, RejectsWhatTheStoreCannotHold) {
  struct Case {
    const char* name;
    ModelTopology model;
    const char* message;  // expected on standard error
    bool negative_nfix = false;
  };
  const Case cases[] = {
      {"restraint repeated",
       {2, {{1, 2}}, {{1, 3}, {2, 1}, {1, 3}}},
       "input3\\.txt: restraint 3 .*node 1, degree of freedom 3.* restrains the same degree of "
       "freedom as restraint 1"},
      {"restraint on node 0",
       {2, {{1, 2}}, {{0, 1}}},
       "input3\\.txt: restraint 1 .*node outside 1\\.\\.2"},
      {"restraint beyond the nodes",
       {2, {{1, 2}}, {{3, 1}}},
       "restraint 1 .*node outside 1\\.\\.2"},
      {"restraint component 7",
       {2, {{1, 2}}, {{2, 7}}},
       "restraint 1 .*degree of freedom outside 1\\.\\.6"},
      {"restraint component 0",
       {2, {{1, 2}}, {{2, 0}}},
       "restraint 1 .*degree of freedom outside 1\\.\\.6"},
      {"element with one node at both ends",
       {3, {{1, 2}, {3, 3}}, {}},
       "input3\\.txt: element 2 .*end nodes 3, 3.* has the same node at both ends"},
      {"element end node beyond the nodes",
       {3, {{1, 2}, {2, 4}}, {}},
       "input3\\.txt: element 2 .*end node outside 1\\.\\.3"},
      {"element end node 0", {2, {{0, 2}}, {}}, "element 1 .*end node outside 1\\.\\.2"},
      {"negative number of restraints",
       {2, {{1, 2}}, {}},
       "input3\\.txt: number of restrained degrees of freedom -1 is negative",
       true},
      {"free node that no element touches",
       {3, {{1, 2}}, restrain(3, {1, 2, 3, 4, 6})},
       "input3\\.txt: node 3 has free degree of freedom 5 but is no element's end node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_state(c.model);
    if (c.negative_nfix) {
      s->run.nfix = -1;
      s->run.neq = s->run.ndof + 1;
    }
    EXPECT_EXIT(check_model_topology(s->run, s->model, s->files.input),
                ::testing::ExitedWithCode(65), c.message);
  }
}

// A model that passes gives a store in which every free equation has stiffness of its own:
// each free row begins with its diagonal, and a node that no element touches has only
// restrained equations, numbered after the free ones in the order of the restraints.
using ModelCheck = solver_test::ScratchDirTest;

TEST_F(ModelCheck, AcceptsValidModelsIncludingAFullyRestrainedLooseNode) {
  struct Case {
    const char* name;
    ModelTopology model;
    int32_t neq, lenk;
    std::vector<int32_t> dof_to_eq;  // for degrees of freedom 1..ndof
  };
  const Case cases[] = {
      {"one member, one end restrained in reverse order",
       {2, {{1, 2}}, restrain(1, {6, 5, 4, 3, 2, 1})},
       6,
       78,
       {12, 11, 10, 9, 8, 7, 1, 2, 3, 4, 5, 6}},
      {"a fully restrained node that no element touches",
       {3, {{1, 2}}, restrain(3, {1, 2, 3, 4, 5, 6})},
       12,
       78,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
      {"no nodes at all", {0, {}, {}}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_state(c.model);
    const auto rejected =
        rejection_of(s->files, [&] { check_model_topology(s->run, s->model, s->files.input); });
    ASSERT_FALSE(rejected) << "status " << rejected->status << ": " << rejected->message;
    number_equations(s->run, s->model, s->store);
    setup_sparse_pattern(s->run, s->model, s->store, s->files);
    const SparseStore& st = s->store;
    EXPECT_EQ(s->run.neq, c.neq);
    EXPECT_EQ(st.lenk, c.lenk);
    ASSERT_EQ(static_cast<std::size_t>(s->run.ndof), c.dof_to_eq.size());
    for (int32_t d = 1; d <= s->run.ndof; ++d)
      EXPECT_EQ(st.dof_to_eq(d), c.dof_to_eq[d - 1]) << "dof " << d;
    for (int32_t r = 1; r <= s->run.neq; ++r) {
      ASSERT_LE(st.row_first(r), st.row_free_last(r)) << "free row " << r << " is empty";
      EXPECT_EQ(st.col_index(st.row_first(r)), r) << "free row " << r;
    }
  }
}

// A model whose topology the store cannot take stops the run after the report, before the
// pattern and before any stage: the scratch file is not made and the stage files of an earlier
// run stay, in error message output mode too, whose initial block would come first.
TEST(ModelCheckRun, RejectedModelStopsAfterTheReportWithoutTouchingResultFiles) {
  struct Case {
    const char* name;
    ModelTopology model;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"restraint repeated",
       {3, {{1, 2}, {2, 3}}, {{1, 1}, {1, 2}, {1, 1}}},
       "input3.txt: restraint 3 (node 1, degree of freedom 1) restrains the same degree of "
       "freedom as restraint 1"},
      {"element with one node at both ends",
       {3, {{1, 2}, {2, 2}, {2, 3}}, {}},
       "input3.txt: element 2 (end nodes 2, 2) has the same node at both ends"},
      {"free node that no element touches",
       {3, {{1, 2}}, {}},
       "input3.txt: node 3 has free degree of freedom 1 but is no element's end node"},
  };
  const std::string report_end = std::string(94, '*') + "\r\n";
  const solver_test::ProgramRun program;
  for (int32_t output_mode : {0, 1}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", output mode " + std::to_string(output_mode));
      program.clear();
      program.write("post.out", "earlier post");
      program.write("eqs.out", "earlier eqs");
      const solver_test::RunResult r =
          program.run_on(store_test::input_text(c.model, 2, output_mode));
      EXPECT_EQ(r.status, 65);
      EXPECT_NE(r.diagnostic.find(c.diagnostic), std::string::npos) << r.diagnostic;
      EXPECT_TRUE(program.read("output.txt").ends_with(report_end));
      EXPECT_EQ(program.read("post.out"), "earlier post");
      EXPECT_EQ(program.read("eqs.out"), "earlier eqs");
      EXPECT_FALSE(program.exists("fort.70"));
    }
  }
}

// ---- Material rows of an elasto-plastic analysis ---------------------------------------------

TEST(MaterialRows, TangentModulusEqualToYoungsModulusIsRejected) {
  struct Case {
    const char* name;
    int32_t elasto_plasticity;
    int32_t row_used;  // the row the elements use; row 2 has Et = E
    bool rejected;
  };
  const Case cases[] = {
      {"elasto-plastic, row used", plasticity_elasto_plastic, 2, true},
      {"other plasticity code, row used", 0, 2, true},
      {"elastic analysis", plasticity_elastic, 2, false},
      {"row not used by any element", plasticity_elasto_plastic, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<SolverState>();
    s->run.nelem = 3;
    s->run.nmat = 2;
    s->model.mat_table(1, mat_E) = 21000.0;
    s->model.mat_table(1, mat_Et) = 210.0;
    s->model.mat_table(2, mat_E) = 21000.0;
    s->model.mat_table(2, mat_Et) = 21000.0;
    s->model.elem_table(1, 4) = 1;
    s->model.elem_table(2, 4) = c.row_used;
    s->model.elem_table(3, 4) = 1;
    if (c.rejected) {
      EXPECT_EXIT(check_material_rows(c.elasto_plasticity, s->run, s->model, s->files.input),
                  ::testing::ExitedWithCode(exit_value_rejected),
                  "input3.txt: material-section row 2 .*element 2.*Et");
    } else {
      const auto rejected = rejection_of(s->files, [&] {
        check_material_rows(c.elasto_plasticity, s->run, s->model, s->files.input);
      });
      EXPECT_FALSE(rejected) << rejected->message;
    }
  }
}

// The material row is rejected while the input is read: the report so far stays, the stage
// files of an earlier run are not touched.
TEST(MaterialRowsRun, ElastoPlasticAnalysisWithEtEqualToE) {
  const solver_test::ProgramRun program;
  program.write("post.out", "earlier stages\r\n");
  program.write("eqs.out", "earlier yield values\r\n");
  const solver_test::RunResult r = program.run_on(
      "1 2 1 1\n"
      "1 1 1 2 1 1 2 0 0 0\n"
      "0.25 0.5 1.0\n"
      "1 1\n"
      "2 0.0 0.0 -1000.0 0.0 0.0 0.0\n"
      "1\n"
      "205000.0 0.3 235.0 205000.0 7.85E-6 4678.0 7.21E7 5.08E6 1.15E5 5.42E5 1.04E5\n"
      "6\n"
      "1 1 1 2 1 3 1 4 1 5 1 6\n"
      "1 2 3 1\n"
      "1 0 0 0\n"
      "2 1000 0 0\n"
      "3 0 500 0\n");
  EXPECT_EQ(r.status, exit_value_rejected);
  EXPECT_NE(r.diagnostic.find("material-section row 1"), std::string::npos) << r.diagnostic;
  EXPECT_NE(program.read("output.txt").find("Elasto-plasticity"), std::string::npos);
  EXPECT_EQ(program.read("post.out"), "earlier stages\r\n");
  EXPECT_EQ(program.read("eqs.out"), "earlier yield values\r\n");
}

}  // namespace
