// Small models, a scratch working directory and a fort.70 reader for the store's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "routines.hpp"

namespace store_test {

// A model given by its end-node pairs and its restraints (node, component) in list order.
struct ModelTopology {
  int32_t nnode = 0;
  std::vector<std::pair<int32_t, int32_t>> elements;
  std::vector<std::pair<int32_t, int32_t>> restraints;
};

inline std::unique_ptr<SolverState> make_state(const ModelTopology& m) {
  auto s = std::make_unique<SolverState>();
  s->run.nnode = m.nnode;
  s->run.ndof = 6 * m.nnode;
  s->run.nelem = static_cast<int32_t>(m.elements.size());
  s->run.nfix = static_cast<int32_t>(m.restraints.size());
  s->run.neq = s->run.ndof - s->run.nfix;
  for (int32_t e = 1; e <= s->run.nelem; ++e) {
    s->model.elem_table(e, 1) = m.elements[e - 1].first;
    s->model.elem_table(e, 2) = m.elements[e - 1].second;
  }
  for (int32_t i = 1; i <= s->run.nfix; ++i) {
    s->model.fixed_list(i, 1) = m.restraints[i - 1].first;
    s->model.fixed_list(i, 2) = m.restraints[i - 1].second;
  }
  return s;
}

// Numbering and pattern, as the run's preparation builds them.
inline std::unique_ptr<SolverState> build_store(const ModelTopology& m) {
  auto s = make_state(m);
  number_equations(s->run, s->model, s->store);
  setup_sparse_pattern(s->run, s->model, s->store, s->files);
  return s;
}

inline std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& name, const std::string& content) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
}

// The records of a sequential binary file with 4-byte little-endian length markers. A file
// that does not parse exactly gives a failure and what was read so far.
inline std::vector<std::vector<int32_t>> read_records(const std::string& name) {
  const std::string bytes = read_file(name);
  auto u32 = [&](std::size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
  };
  std::vector<std::vector<int32_t>> records;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (at + 4 > bytes.size()) {
      ADD_FAILURE() << name << ": torn length marker at byte " << at;
      break;
    }
    const uint32_t n = u32(at);
    if (n % 4 != 0 || at + 8 + n > bytes.size() || u32(at + 4 + n) != n) {
      ADD_FAILURE() << name << ": bad record at byte " << at;
      break;
    }
    std::vector<int32_t> rec;
    for (uint32_t i = 0; i < n / 4; ++i) rec.push_back(static_cast<int32_t>(u32(at + 4 + 4 * i)));
    records.push_back(std::move(rec));
    at += 8 + n;
  }
  return records;
}

// Runs each test in a fresh empty working directory, since the pattern writes fort.70 there.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::string templ = (std::filesystem::temp_directory_path() / "store_test_XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path old_;
  std::filesystem::path dir_;
};

}  // namespace store_test
