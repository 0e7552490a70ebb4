// The exit paths: a failure closes the files of the run in progress behind one diagnostic, a
// failing file does not cost the others their records, a harness's hook takes the failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "exit_paths.hpp"
#include "record_files.hpp"
#include "run_files.hpp"
#include "solver_test_support.hpp"

namespace {

using ExitPathDeathTest = solver_test::ScratchDirTest;
using solver_test::read_file;

TEST_F(ExitPathDeathTest, AFailureWritesWhatTheRunHeldAndClosesItsFiles) {
  auto files = std::make_unique<RunFiles>();
  EXPECT_EXIT(
      {
        const RunInProgress run(*files);
        for (RecordFile* f : {&files->output, &files->post, &files->eqs}) f->open();
        files->output.write_free({"report so far"});
        files->post.write_free({1});
        fail_io(exit_value_rejected, "input3.txt: a value outside its table");
      },
      ::testing::ExitedWithCode(exit_value_rejected),
      "^framesolver: input3\\.txt: a value outside its table\n$");
  EXPECT_EQ(read_file("output.txt"), " report so far\r\n");
  EXPECT_EQ(read_file("post.out"), "           1\r\n");
  EXPECT_EQ(read_file("eqs.out"), "");
}

// post.out closes first and fails: the diagnostic names it once, and the report still arrives.
TEST_F(ExitPathDeathTest, AFileThatFailsAtTheEndLeavesTheOthersWhole) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  std::filesystem::create_symlink("/dev/full", "post.out");
  auto files = std::make_unique<RunFiles>();
  EXPECT_EXIT(
      {
        const RunInProgress run(*files);
        for (RecordFile* f : {&files->output, &files->post, &files->eqs}) f->open();
        files->post.write_free({1});
        files->eqs.write_free({2});
        files->output.write_free({"report"});
        close_all_files(*files);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(exit_write_failure),
      "^framesolver: cannot write post\\.out: No space left on device\n$");
  EXPECT_EQ(read_file("eqs.out"), "           2\r\n");
  EXPECT_EQ(read_file("output.txt"), " report\r\n");
}

struct Failure {
  int status;
  std::string message;
};

// A harness that reads many inputs in one process takes each failure back from the hook of the
// run it registered; runs registered inside one another restore the outer one.
TEST(ExitPath, TheRunsHookTakesTheFailureAndRegistrationsNest) {
  auto outer = std::make_unique<RunFiles>();
  auto inner = std::make_unique<RunFiles>();
  EXPECT_EQ(run_in_progress(), nullptr);
  {
    const RunInProgress a(*outer);
    {
      const RunInProgress b(*inner, [](int status, const std::string& message) {
        throw Failure{status, message};
      });
      EXPECT_EQ(run_in_progress(), &b);
      try {
        fail_io(exit_bad_number, "input3.txt, line 2: \"x\" is not an integer");
        ADD_FAILURE() << "fail_io returned";
      } catch (const Failure& f) {
        EXPECT_EQ(f.status, exit_bad_number);
        EXPECT_EQ(f.message, "input3.txt, line 2: \"x\" is not an integer");
      }
    }
    EXPECT_EQ(run_in_progress(), &a);
  }
  EXPECT_EQ(run_in_progress(), nullptr);
}

}  // namespace
