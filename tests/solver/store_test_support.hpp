// Small models given by their topology, their store, their input file, and a fort.70 reader for
// the store's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "equations.hpp"
#include "solver_test_support.hpp"

namespace store_test {

// A model given by its end-node pairs and its restraints (node, component) in list order.
struct ModelTopology {
  int32_t nnode = 0;
  std::vector<std::pair<int32_t, int32_t>> elements;
  std::vector<std::pair<int32_t, int32_t>> restraints;
};

// Restraints of one node, in the order given.
inline std::vector<std::pair<int32_t, int32_t>> restrain(int32_t node, std::vector<int32_t> comps) {
  std::vector<std::pair<int32_t, int32_t>> list;
  for (int32_t k : comps) list.push_back({node, k});
  return list;
}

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

// input3.txt of a static elastic frame: nodes along x at 1 m spacing, each element's
// reference point 1 m above its end I, one material-section row, no loads.
inline std::string input_text(const ModelTopology& m, int32_t nstep, int32_t output_mode = 0) {
  std::ostringstream in;
  const auto nelem = static_cast<int32_t>(m.elements.size());
  in << nelem << ' ' << m.nnode << ' ' << nstep << " 1\n";
  in << "1 1 1 1 1 1 2 0 " << output_mode << " 0\n0.25 0.5 1.0\n0 0\n1\n";
  in << "205000 0.3 235 2050 7.85e-6 100 2000 5000 3000 400 700\n";
  in << m.restraints.size() << '\n';
  for (const auto& [node, comp] : m.restraints) in << node << ' ' << comp << ' ';
  in << '\n';
  for (int32_t e = 1; e <= nelem; ++e)
    in << m.elements[e - 1].first << ' ' << m.elements[e - 1].second << ' ' << m.nnode + e
       << " 1\n";
  if (nelem == 0) in << '\n';
  for (int32_t n = 1; n <= m.nnode; ++n) in << n << ' ' << 1000.0 * (n - 1) << " 0 0\n";
  for (int32_t e = 1; e <= nelem; ++e)
    in << m.nnode + e << ' ' << 1000.0 * (m.elements[e - 1].first - 1) << " 0 1000\n";
  return in.str();
}

// The records of a sequential binary file with 4-byte little-endian length markers. A file
// that does not parse exactly gives a failure and what was read so far.
inline std::vector<std::vector<int32_t>> read_records(const std::filesystem::path& name) {
  const std::string bytes = solver_test::read_file(name);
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

}  // namespace store_test
