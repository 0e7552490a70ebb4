// Tests of routines that write records while the result files are closed: the records stay in
// memory, where the test reads them, and are dropped between tests.
#pragma once

#include <gtest/gtest.h>

#include "records.hpp"

class PendingRecords : public ::testing::Test {
 protected:
  void SetUp() override { discard(); }
  void TearDown() override { discard(); }
  static void discard() {
    output_file().discard_pending();
    post_file().discard_pending();
    eqs_file().discard_pending();
  }
};
