// Equation numbering, the sparse pattern with its scratch file fort.70, the capacity stops.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "equations.hpp"
#include "equations_internal.hpp"
#include "exit_paths.hpp"
#include "run_files.hpp"
#include "store_test_support.hpp"

namespace {

using solver_test::read_file;
using solver_test::write_file;
using store_test::build_store;
using store_test::input_text;
using store_test::make_state;
using store_test::ModelTopology;
using store_test::read_records;
using store_test::restrain;

// ---- Numbering -----------------------------------------------------------------------------

struct NumberingCase {
  const char* name;
  // The node count, then the elements as end-node pairs and the restraints as (node, component)
  // pairs, the same shape chain() below builds.
  ModelTopology model;
  std::vector<int32_t> dof_to_eq;  // for degrees of freedom 1..ndof
};

TEST(NumberEquations, FreeFirstInDofOrderThenRestrainedInListOrder) {
  // The expected lists take dof 6(n−1)+k as component k of node n. In the scattered case the
  // restrained dofs are 9, 1 and 7, in list order. The nine free dofs take equations 1..9 in dof
  // order, and 9, 1, 7 then take 10, 11, 12. So dof 1 maps to 11, dof 7 to 12 and dof 9 to 10.
  const NumberingCase cases[] = {
      {"no restraint", {2, {{1, 2}}, {}}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"node 1 restrained in order",
       {2, {{1, 2}}, restrain(1, {1, 2, 3, 4, 5, 6})},
       {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
      {"node 1 restrained in reverse order",
       {2, {{1, 2}}, restrain(1, {6, 5, 4, 3, 2, 1})},
       {12, 11, 10, 9, 8, 7, 1, 2, 3, 4, 5, 6}},
      {"scattered restraints",
       {2, {{1, 2}}, {{2, 3}, {1, 1}, {2, 1}}},
       {11, 1, 2, 3, 4, 5, 12, 6, 10, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = make_state(c.model);
    number_equations(s->run, s->model, s->store);
    for (int32_t d = 1; d <= s->run.ndof; ++d) {
      EXPECT_EQ(s->store.dof_to_eq(d), c.dof_to_eq[d - 1]) << "dof " << d;
      // Each equation must map back to the dof it came from, so the numbering is one-to-one over
      // 1..ndof.
      EXPECT_EQ(s->store.eq_to_dof(s->store.dof_to_eq(d)), d) << "dof " << d;
    }
  }
}

// ---- Pattern -------------------------------------------------------------------------------

using PatternTest = solver_test::ScratchDirTest;

TEST_F(PatternTest, OneFreeElementStoresTheWholeUpperTriangle) {
  auto s = build_store({2, {{1, 2}}, {}});
  const SparseStore& st = s->store;
  // With nothing restrained, all twelve dofs are free and every pair shares the element, so the
  // store holds the full upper triangle: 12·13/2 = 78 entries.
  EXPECT_EQ(st.lenk, 78);
  for (int32_t r = 1; r <= 12; ++r) {
    SCOPED_TRACE(r);
    // Row r holds columns r..12, which is 13 − r entries in column order. With no restrained
    // column, the free part runs to the end of the row.
    ASSERT_EQ(st.row_last(r) - st.row_first(r) + 1, 13 - r);
    EXPECT_EQ(st.row_free_last(r), st.row_last(r));
    for (int32_t p = st.row_first(r); p <= st.row_last(r); ++p)
      EXPECT_EQ(st.col_index(p), r + (p - st.row_first(r)));
  }
}

TEST_F(PatternTest, RestrainedNodeTakesTheLastRowsAndColumns) {
  auto s = build_store({2, {{1, 2}}, restrain(1, {1, 2, 3, 4, 5, 6})});
  const SparseStore& st = s->store;
  // neq counts only the free equations. Node 1's restrained dofs take equations 7..12 and node 2's
  // take 1..6, yet the count stays 78 because restrained rows are stored too.
  EXPECT_EQ(s->run.neq, 6);
  EXPECT_EQ(st.lenk, 78);
  // Row 1: free columns 1..6, then the restrained 7..12.
  EXPECT_EQ(st.row_first(1), 1);
  EXPECT_EQ(st.row_free_last(1), st.row_first(1) + 5);
  EXPECT_EQ(st.row_last(1), 12);
  // Row 7 (node 1, x): columns 7..12 and no free column.
  EXPECT_EQ(st.row_last(7) - st.row_first(7) + 1, 6);
  // A free part that ends one before the row's first entry is empty.
  EXPECT_EQ(st.row_free_last(7), st.row_first(7) - 1);
  EXPECT_EQ(st.col_index(st.row_first(7)), 7);
  // Records follow the nodes, not the equations: rows 7..12 (node 1), then 1..6 (node 2).
  const auto records = read_records("fort.70");
  // There is one record per dof, twelve in all, and each holds the column list of that dof's row.
  ASSERT_EQ(records.size(), 12u);
  const int32_t row_of_record[] = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
  for (int i = 0; i < 12; ++i) {
    std::vector<int32_t> expected;
    for (int32_t c = row_of_record[i]; c <= 12; ++c) expected.push_back(c);
    EXPECT_EQ(records[i], expected) << "record " << i + 1;
  }
}

struct PatternCase {
  const char* name;
  ModelTopology model;
  // The expected entry count is 21 per node on an element, for the upper triangle of its own 6×6
  // block, plus 36 per distinct pair of connected nodes.
  int32_t lenk;
};

// Checks every row against the columns found directly from the element connections, and the
// scratch file against the rows.
void expect_pattern_matches_connections(const SolverState& s) {
  const SparseStore& st = s.store;
  const int32_t nnode = s.run.nnode, neq = s.run.neq, rows = s.run.ndof;
  // A node on no element keeps an empty set, so its six rows come out empty.
  std::vector<std::set<int32_t>> touching(nnode + 1);  // nodes sharing an element, self included
  for (int32_t e = 1; e <= s.run.nelem; ++e) {
    const int32_t a = s.model.elem_table(e, 1), b = s.model.elem_table(e, 2);
    // Sets keep a repeated element, or a node met through several elements, from adding any column
    // twice.
    touching[a].insert({a, b});
    touching[b].insert({a, b});
  }
  std::vector<std::vector<int32_t>> row_cols(rows + 1);
  for (int32_t u = 1; u <= nnode; ++u) {
    for (int32_t k = 1; k <= 6; ++k) {
      // Row r is the equation of dof (u,k). A column is kept only if its equation is not below r,
      // so the upper triangle is judged in equation numbering, not dof numbering.
      const int32_t r = s.store.dof_to_eq(dof_index(u, k));
      for (int32_t v : touching[u])
        for (int32_t j = 1; j <= 6; ++j) {
          const int32_t c = s.store.dof_to_eq(dof_index(v, j));
          if (c >= r) row_cols[r].push_back(c);
        }
      // Columns arrive in node order, so they are sorted into the ascending order the store keeps.
      std::sort(row_cols[r].begin(), row_cols[r].end());
    }
  }
  int32_t next = 1;
  for (int32_t r = 1; r <= rows; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    // Rows must follow each other with no gap: each starts one past the end of the previous row,
    // and an empty row leaves next unchanged.
    ASSERT_EQ(st.row_first(r), next);
    std::vector<int32_t> got;
    for (int32_t p = st.row_first(r); p <= st.row_last(r); ++p) got.push_back(st.col_index(p));
    EXPECT_EQ(got, row_cols[r]);
    // Free equations are 1..neq, so in a sorted row the free columns come first and row_free_last
    // marks the last of them.
    const auto nfree =
        std::count_if(row_cols[r].begin(), row_cols[r].end(), [&](int32_t c) { return c <= neq; });
    EXPECT_EQ(st.row_free_last(r), st.row_first(r) + nfree - 1);
    next = st.row_last(r) + 1;
  }
  // lenk must equal the sum of all row lengths.
  EXPECT_EQ(st.lenk, next - 1);

  const auto records = read_records("fort.70");
  // The scratch file holds one record per dof, in node-then-component order. Each record equals
  // the columns of the row numbered by that dof's equation.
  ASSERT_EQ(records.size(), static_cast<std::size_t>(6 * nnode));
  for (int32_t u = 1; u <= nnode; ++u)
    for (int32_t k = 1; k <= 6; ++k)
      EXPECT_EQ(records[dof_index(u, k) - 1], row_cols[s.store.node_eqs(k, u)])
          << "record of node " << u << " component " << k;
}

TEST_F(PatternTest, RowsHoldExactlyTheConnectedColumnsAndFort70HoldsThemByNode) {
  // In the chain, two elements join nodes 1..3: 3·21 + 2·36 = 135. In the star, three distinct
  // pairs join four nodes: 4·21 + 3·36 = 192. Two elements on one pair count that pair once, and
  // an untouched node adds nothing, so both of those cases stay at 78.
  const PatternCase cases[] = {
      {"one free element", {2, {{1, 2}}, {}}, 78},
      {"node 1 restrained", {2, {{1, 2}}, restrain(1, {1, 2, 3, 4, 5, 6})}, 78},
      {"node 1 restrained in another order", {2, {{1, 2}}, restrain(1, {4, 1, 6, 2, 5, 3})}, 78},
      {"end J before end I in numbering", {2, {{2, 1}}, restrain(1, {2, 5})}, 78},
      {"chain with a partly restrained end",
       {3, {{1, 2}, {2, 3}}, {{3, 2}, {3, 1}, {1, 6}}},
       3 * 21 + 2 * 36},
      {"star with elements listed out of order",
       {4, {{2, 1}, {1, 3}, {4, 1}}, {{4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 5}, {4, 6}, {2, 5}}},
       4 * 21 + 3 * 36},
      {"two elements on the same pair of nodes", {2, {{1, 2}, {2, 1}}, {}}, 78},
      {"a node that no element touches", {3, {{1, 3}}, {}}, 78},
      {"no elements", {2, {}, {}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier, longer scratch file must be replaced, not overwritten in part.
    write_file("fort.70", std::string(100000, '\x7f'));
    auto s = build_store(c.model);
    EXPECT_EQ(s->store.lenk, c.lenk);
    expect_pattern_matches_connections(*s);
  }
}

TEST_F(PatternTest, NoNodesWritesNoRecordAndKeepsAnEarlierScratchFile) {
  write_file("fort.70", "earlier run");
  // With no nodes, no record is written, and the earlier fort.70 must read back exactly as it was
  // written.
  auto s = build_store({0, {}, {}});
  EXPECT_EQ(s->store.lenk, 0);
  EXPECT_EQ(read_file("fort.70"), "earlier run");
}

TEST(CollectAdjacentNodes, ListsDistinctEndNodesInTheOrderFirstMet) {
  auto s = std::make_unique<SolverState>();
  // Both ends of every element touching the node are listed, the node itself included, each once
  // and in first-met order. For example, node 2 meets elements 2, 3 and 5 and gets 2, 4, then 1,
  // then 5.
  const int32_t ends[][2] = {{3, 1}, {2, 4}, {1, 2}, {3, 1}, {5, 2}};
  for (int32_t e = 1; e <= 5; ++e) {
    s->store.elem_nodes(1, e) = ends[e - 1][0];
    s->store.elem_nodes(2, e) = ends[e - 1][1];
  }
  static Table<int32_t, max_nodes> adjacent;
  // Index 0 is unused, and node 6, which no element touches, expects an empty list.
  const std::vector<std::vector<int32_t>> expected = {
      {}, {3, 1, 2}, {2, 4, 1, 5}, {3, 1}, {2, 4}, {5, 2}, {}};
  for (int32_t node = 1; node <= 6; ++node) {
    // count starts at −1 so that a count left unset fails the check; for node 6 it must come back
    // as 0.
    int32_t count = -1;
    collect_adjacent_nodes(node, 5, s->store, count, adjacent);
    std::vector<int32_t> got(adjacent.data(), adjacent.data() + count);
    EXPECT_EQ(got, expected[node]) << "node " << node;
  }
}

TEST(SortAscending, SortsOnlyTheFirstNEntries) {
  struct Case {
    std::vector<int32_t> list;
    int32_t n;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {{}, 0, {}},
      {{5}, 1, {5}},
      {{2, 1}, 2, {1, 2}},
      {{1, 2, 3, 4}, 4, {1, 2, 3, 4}},
      {{12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {{9, 3, 7, 1, 0, -4}, 4, {1, 3, 7, 9, 0, -4}},
  };
  for (const auto& c : cases) {
    auto list = c.list;
    sort_ascending(list.data(), c.n);
    EXPECT_EQ(list, c.expected);
  }
}

// ---- Capacity stops ------------------------------------------------------------------------

constexpr int kReturned = 7;  // the child's own exit status when the routine returned

using CapacityDeathTest = solver_test::ScratchDirTest;

TEST_F(CapacityDeathTest, EquationLimitsStopBeforeFort70IsTouched) {
  struct Case {
    int32_t neq, nfix;
    bool stops;
    std::string diagnostic;  // what standard error says, as a pattern
  };
  // These are regex patterns: the dots are escaped, and each diagnostic ends with a newline.
  const std::string free_beyond =
      "framesolver: the model needs 5001 free equations, more than the 5000 the solver holds; "
      "the report is in output\\.txt\n";
  const std::string restrained_beyond =
      "framesolver: the model needs 2201 restrained equations, more than the 2200 the solver "
      "holds; the report is in output\\.txt\n";
  // Exactly 5000 free and 2200 restrained equations still pass, and one more of either stops. With
  // both over, both diagnostics appear, free first.
  const Case cases[] = {{5000, 2200, false, ""},
                        {5001, 0, true, free_beyond},
                        {0, 2201, true, restrained_beyond},
                        {5001, 2201, true, free_beyond + restrained_beyond}};
  for (const auto& c : cases) {
    SCOPED_TRACE("neq " + std::to_string(c.neq) + ", nfix " + std::to_string(c.nfix));
    // Removing output.txt first means only this case's child report is read back.
    std::filesystem::remove("output.txt");
    write_file("fort.70", "earlier run");
    // The body runs in a child process. If the routine returns, the child closes the files and
    // exits with status 7 through std::_Exit, which skips static destructors and atexit handlers,
    // so a return can be told apart from a stop.
    EXPECT_EXIT(
        {
          static SparseStore store;
          static RunFiles files;
          const RunInProgress run(files);
          files.output.open();
          build_sparse_pattern(0, 0, c.neq, c.nfix, store, files);
          close_all_files(files);
          std::_Exit(kReturned);
        },
        ::testing::ExitedWithCode(c.stops ? exit_capacity_stop : kReturned),
        "^" + c.diagnostic + "$");
    std::string expected;
    if (c.stops) {
      // Right-aligns a value in 12 columns: 5001 becomes eight spaces followed by 5001.
      auto i12 = [](int32_t v) {
        std::string t = std::to_string(v);
        return std::string(12 - t.size(), ' ') + t;
      };
      // A stop writes both limit lines even when only one is exceeded, then the shared over line,
      // each ending in CR LF.
      expected = " lena =" + i12(c.neq) + " /" + i12(5000) + "\r\n" + " lenb =" + i12(c.nfix) +
                 " /" + i12(2200) + "\r\n" + " maxlena or maxlenb over!!\r\n";
    }
    EXPECT_EQ(read_file("output.txt"), expected);
    // The scratch file must read back as written in every case, including the passing one.
    EXPECT_EQ(read_file("fort.70"), "earlier run");
  }

  // A stopped run does not create the scratch file either.
  std::filesystem::remove("fort.70");
  // A stopping child never reaches the end of its body, so no return status is needed here.
  EXPECT_EXIT(
      {
        static SparseStore store;
        static RunFiles files;
        const RunInProgress run(files);
        files.output.open();
        build_sparse_pattern(0, 0, 5001, 0, store, files);
      },
      ::testing::ExitedWithCode(exit_capacity_stop), "");
  EXPECT_FALSE(std::filesystem::exists("fort.70"));
}

TEST_F(CapacityDeathTest, StoredEntryLimitStopsAbove98000) {
  // Two rows whose counts add up to the entries the store would need.
  for (int32_t second : {49000, 49001}) {
    SCOPED_TRACE(second);
    std::filesystem::remove("output.txt");
    auto s = std::make_unique<SolverState>();
    s->store.row_last(1) = 49000;
    s->store.row_free_last(1) = 49000;
    s->store.row_last(2) = second;
    s->store.row_free_last(2) = 1;
    // 49000 + 49000 = 98000 fits exactly, while 49000 + 49001 = 98001 stops.
    const bool stops = 49000 + second > 98000;
    EXPECT_EXIT(
        {
          const RunInProgress run(s->files);
          s->files.output.open();
          build_row_pointers(2, 0, s->store, s->files.output);
          close_all_files(s->files);
          std::_Exit(kReturned);
        },
        ::testing::ExitedWithCode(stops ? exit_capacity_stop : kReturned),
        stops ? "^framesolver: the model needs 98001 stored matrix entries, more than the 98000 "
                "the solver holds; the report is in output\\.txt\n$"
              : "^$");
    EXPECT_EQ(read_file("output.txt"),
              stops ? " lenk =       98001 /       98000\r\n maxlenk over!!\r\n" : "");
    if (!stops) {
      // The death test ran in a child process whose changes to s never reach this one, so the call
      // is repeated here. The result: row 2 starts at 49001, its single free entry is at 49001,
      // and it ends at 98000.
      build_row_pointers(2, 0, s->store, s->files.output);
      EXPECT_EQ(s->store.row_first(2), 49001);
      EXPECT_EQ(s->store.row_free_last(2), 49001);
      EXPECT_EQ(s->store.row_last(2), 98000);
      EXPECT_EQ(s->store.lenk, 98000);
    }
  }
}

// Only a regular file keeps the pattern between writing it and reading it back: anything else
// in the place of fort.70 is refused before a record is written, a named pipe without waiting
// for a reader.
TEST_F(CapacityDeathTest, Fort70ThatIsNoRegularFileIsRefusedNamingTheUnit) {
  struct Case {
    const char* name;
    int (*make)();  // puts the obstacle in place of fort.70; 0 on success
    const char* diagnostic;
  };
  // Each obstacle is a different kind of non-regular file: a directory, symbolic links to two
  // character devices, and a FIFO.
  const Case cases[] = {
      {"a directory", [] { return ::mkdir("fort.70", 0755); },
       "cannot open fort\\.70 \\(unit 70\\): Is a directory"},
      {"a device that takes no data", [] { return ::symlink("/dev/full", "fort.70"); },
       "cannot open fort\\.70 \\(unit 70\\): not a regular file but a character device"},
      {"a device that keeps no data", [] { return ::symlink("/dev/null", "fort.70"); },
       "cannot open fort\\.70 \\(unit 70\\): not a regular file but a character device"},
      {"a named pipe", [] { return ::mkfifo("fort.70", 0644); },
       "cannot open fort\\.70 \\(unit 70\\): not a regular file but a named pipe \\(remove it; "
       "the run creates the file itself\\)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all is used because an earlier case may have left a directory here.
    std::filesystem::remove_all("fort.70");
    ASSERT_EQ(c.make(), 0);
    auto s = make_state({2, {{1, 2}}, {}});
    // The equations are numbered before the pattern is set up.
    number_equations(s->run, s->model, s->store);
    // The pattern is not anchored, so the message may appear anywhere in standard error.
    EXPECT_EXIT(setup_sparse_pattern(s->run, s->model, s->store, s->files),
                ::testing::ExitedWithCode(exit_open_failure), c.diagnostic);
  }
}

// ---- Whole runs ----------------------------------------------------------------------------

ModelTopology chain(int32_t nnode, int32_t restrained) {
  // A straight chain: element n joins nodes n and n+1.
  ModelTopology m{nnode, {}, {}};
  for (int32_t n = 1; n < nnode; ++n) m.elements.push_back({n, n + 1});
  // Restraints fill node 1's six components in order before moving to node 2, so four restraints
  // cover components 1..4 of node 1.
  for (int32_t i = 0; i < restrained; ++i) m.restraints.push_back({1 + i / 6, 1 + i % 6});
  return m;
}

TEST(StoreRunTest, FreeEquationLimitOf5000StopsARunWithStatusTwoBeforeTheFirstStage) {
  // The report in output.txt ends with a line of 94 asterisks and CR LF.
  const std::string report_end = std::string(94, '*') + "\r\n";
  // 834 nodes: 5004 degrees of freedom, so 4 restraints leave 5000 free and 3 leave 5001.
  // A check-only run (no step) that passes writes the undeformed model of error message
  // output mode; one that stops leaves the earlier results whole in both modes.
  const solver_test::ProgramRun program;
  for (int32_t output_mode : {0, 1}) {
    // With 5004 dofs, 5004 − 4 = 5000 free equations pass and 5004 − 3 = 5001 stop.
    for (int32_t restrained : {4, 3}) {
      SCOPED_TRACE(std::to_string(restrained) + " restrained, output mode " +
                   std::to_string(output_mode));
      const bool stops = restrained == 3;
      program.clear();
      // Earlier contents are seeded so that a run that writes neither file must leave them in
      // place.
      program.write("post.out", "earlier post");
      program.write("eqs.out", "earlier eqs");
      const solver_test::RunResult r =
          program.run_on(input_text(chain(834, restrained), -1, output_mode));
      EXPECT_EQ(r.status, stops ? exit_capacity_stop : 0);
      EXPECT_EQ(r.diagnostic, stops ? "framesolver: the model needs 5001 free equations, more "
                                      "than the 5000 the solver holds; the report is in "
                                      "output.txt\n"
                                    : "");
      const std::string output = program.read("output.txt");
      const std::string stop_records =
          " lena =        5001 /        5000\r\n lenb =           3 /        2200\r\n"
          " maxlena or maxlenb over!!\r\n";
      // A stopping run appends the limit records after the asterisk line, with lenb equal to 3 for
      // the three restraints.
      EXPECT_TRUE(output.ends_with(stops ? report_end + stop_records : report_end));
      EXPECT_EQ(r.console, "");
      if (output_mode == 1 && !stops) {
        // rfind from position 0 is a prefix test: the file must begin with this line.
        EXPECT_EQ(program.read("post.out").rfind("     833     834     -1.00000\r\n", 0), 0u);
        EXPECT_EQ(program.read("eqs.out").rfind("  0.0000000E+00  0.0000000E+00\r\n", 0), 0u);
      } else {
        EXPECT_EQ(program.read("post.out"), "earlier post");
        EXPECT_EQ(program.read("eqs.out"), "earlier eqs");
      }
      // A stopped run never creates fort.70. A passing run writes one record per dof, 6 · 834 =
      // 5004.
      if (stops) {
        EXPECT_FALSE(program.exists("fort.70"));
      } else {
        EXPECT_EQ(read_records(program.file("fort.70")).size(), 6u * 834u);
      }
    }
  }
}

}  // namespace
