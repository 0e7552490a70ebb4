// The solver tests' main. The solver's own stops end the process with status 0; a test that
// reaches one in process would otherwise pass without reaching its checks, so an exit while a
// test runs (outside a death test's child) fails the test program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

bool g_test_running = false;

class TestInProgress : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { g_test_running = true; }
  void OnTestEnd(const ::testing::TestInfo&) override { g_test_running = false; }
};

void exit_within_a_test() {
  if (!g_test_running || ::testing::internal::InDeathTestChild()) return;
  std::fputs("\nThe process ended through exit() in the middle of a test (a solver stop?)\n",
             stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new TestInProgress);
  std::atexit(exit_within_a_test);
  return RUN_ALL_TESTS();
}
