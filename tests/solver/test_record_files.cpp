// The record files: cut at their first record, large output whole, held blocks, failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "exit_paths.hpp"
#include "record_files.hpp"
#include "record_format.hpp"
#include "solver_test_support.hpp"

namespace {

using solver_test::read_file;
using solver_test::write_file;

// Each test in a working directory of its own: what a record file puts there, and what not.
using RecordFileOnDisk = solver_test::ScratchDirTest;
using RecordFileMemory = solver_test::ScratchDirTest;

TEST_F(RecordFileOnDisk, OpeningKeepsTheOldContentUntilTheFirstRecord) {
  const std::string p = "post.out";
  write_file(p, "previous run, a long line of old content\r\n");
  {
    RecordFile f(p);
    f.open();
    f.flush();
    f.close();
  }
  EXPECT_EQ(read_file(p), "previous run, a long line of old content\r\n");
  {
    RecordFile f(p);
    f.open();
    f.write_free({1});
    f.close();
  }
  EXPECT_EQ(read_file(p), "           1\r\n");
}

TEST_F(RecordFileOnDisk, OpeningCreatesAMissingFileAndLargeOutputArrivesWhole) {
  const std::string p = "eqs.out";
  RecordFile f(p);
  f.open();
  EXPECT_TRUE(std::filesystem::exists(p));
  Layout l("(I7,6E13.5)");
  for (int n = 1; n <= 50000; ++n) f.write(l, {n, 1.0, 2.0, 3.0});
  f.close();
  const std::string text = read_file(p);
  EXPECT_EQ(text.size(), 50000u * 48u);
  EXPECT_EQ(text.substr(text.size() - 48), "  50000  0.10000E+01  0.20000E+01  0.30000E+01\r\n");
}

// A held block, however large, stays off the file until it is released or withdrawn; a
// withdrawal takes only the records written since the hold.
TEST_F(RecordFileOnDisk, HeldRecordsReachTheFileOnlyWhenReleased) {
  const std::string p = "post.out";
  Layout l("(I7,6E13.5)");
  for (const bool withdrawn : {true, false}) {
    SCOPED_TRACE(withdrawn ? "withdrawn" : "released");
    write_file(p, "previous run\r\n");
    RecordFile f(p);
    f.open();
    f.write_free({"before"});
    f.hold();
    for (int n = 1; n <= 50000; ++n) f.write(l, {n, 1.0, 2.0, 3.0});
    EXPECT_EQ(read_file(p), "previous run\r\n");
    if (withdrawn) {
      f.drop_held();
      f.release();  // nothing is held any more
    } else {
      f.release();
      EXPECT_EQ(read_file(p).size(), 9u + 50000u * 48u);
    }
    f.close();
    EXPECT_EQ(read_file(p).size(), withdrawn ? 9u : 9u + 50000u * 48u);
    EXPECT_EQ(read_file(p).substr(0, 9), " before\r\n");
  }
}

TEST_F(RecordFileMemory, AFileThatIsNotOpenKeepsItsRecords) {
  RecordFile f("never-opened.txt");
  f.write_free({"maxlenk over!!"});
  f.flush();
  EXPECT_EQ(f.pending(), " maxlenk over!!\r\n");
  f.discard_pending();
  EXPECT_TRUE(f.pending().empty());
  EXPECT_FALSE(std::filesystem::exists("never-opened.txt"));
}

TEST(RecordFileFailure, AFailedWriteStopsWithTheFileNamed) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  EXPECT_EXIT(
      {
        RecordFile f("/dev/full");
        f.open();
        f.write_free({1});
        f.flush();
      },
      ::testing::ExitedWithCode(exit_write_failure), "cannot write /dev/full");
}

}  // namespace
