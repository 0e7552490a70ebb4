// The record files: cut at their first record, large output whole, held blocks, failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "records.hpp"

namespace {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("records_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const char* name) const { return (dir_ / name).string(); }
  static std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path dir_;
};

TEST_F(ScratchDir, OpeningKeepsTheOldContentUntilTheFirstRecord) {
  const std::string p = path("post.out");
  std::ofstream(p, std::ios::binary) << "previous run, a long line of old content\r\n";
  {
    RecordFile f(p);
    f.open();
    f.flush();
    f.close();
  }
  EXPECT_EQ(slurp(p), "previous run, a long line of old content\r\n");
  {
    RecordFile f(p);
    f.open();
    f.write_free({1});
    f.close();
  }
  EXPECT_EQ(slurp(p), "           1\r\n");
}

TEST_F(ScratchDir, OpeningCreatesAMissingFileAndLargeOutputArrivesWhole) {
  const std::string p = path("eqs.out");
  RecordFile f(p);
  f.open();
  EXPECT_TRUE(std::filesystem::exists(p));
  Layout l("(I7,6E13.5)");
  for (int n = 1; n <= 50000; ++n) f.write(l, {n, 1.0, 2.0, 3.0});
  f.close();
  const std::string text = slurp(p);
  EXPECT_EQ(text.size(), 50000u * 48u);
  EXPECT_EQ(text.substr(text.size() - 48), "  50000  0.10000E+01  0.20000E+01  0.30000E+01\r\n");
}

// A held block, however large, stays off the file until it is released or withdrawn.
TEST_F(ScratchDir, HeldRecordsReachTheFileOnlyWhenReleased) {
  const std::string p = path("post.out");
  Layout l("(I7,6E13.5)");
  for (const bool withdrawn : {true, false}) {
    SCOPED_TRACE(withdrawn ? "withdrawn" : "released");
    std::ofstream(p, std::ios::binary) << "previous run\r\n";
    RecordFile f(p);
    f.open();
    f.hold();
    for (int n = 1; n <= 50000; ++n) f.write(l, {n, 1.0, 2.0, 3.0});
    EXPECT_EQ(slurp(p), "previous run\r\n");
    if (withdrawn) {
      f.discard_pending();
    } else {
      f.release();
      EXPECT_EQ(slurp(p).size(), 50000u * 48u);
    }
    f.close();
    EXPECT_EQ(slurp(p).size(), withdrawn ? 14u : 50000u * 48u);
  }
}

TEST(RecordFileMemory, AFileThatIsNotOpenKeepsItsRecords) {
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
