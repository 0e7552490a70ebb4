// Element frames, transformations, frame rotation and the input-error trace.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "element_fixture.hpp"
#include "exit_paths.hpp"
#include "geometry.hpp"
#include "run_files.hpp"
#include "solver_test_support.hpp"

using element_fixture::one_member;
using element_fixture::Point;
using solver_test::read_file;
using solver_test::write_file;

namespace {

struct FrameCase {
  const char* name;
  Point i_end, j_end, ref;
  double length;
  double e1[3], e2[3], e3[3];
};

const FrameCase frame_cases[] = {
    {"along x, reference above",
     {0, 0, 0},
     {1000, 0, 0},
     {0, 0, 500},
     1000,
     {0, 0, 1},
     {0, -1, 0},
     {1, 0, 0}},
    {"along z, reference on x",
     {0, 0, 0},
     {0, 0, 1000},
     {500, 0, 0},
     1000,
     {1, 0, 0},
     {0, 1, 0},
     {0, 0, 1}},
    {"inclined in plan",
     {10, 20, 30},
     {310, 420, 30},
     {10, 20, 40},
     500,
     {0, 0, 1},
     {0.8, -0.6, 0},
     {0.6, 0.8, 0}},
    // The reference point beyond end J still fixes the plane; axis 1 points towards it.
    {"reference beyond end J",
     {0, 0, 0},
     {0, 2000, 0},
     {-300, 5000, 0},
     2000,
     {-1, 0, 0},
     {0, 0, 1},
     {0, 1, 0}},
};

TEST(ElementFrames, Step0FramesLengthsAndTransformation) {
  for (const FrameCase& c : frame_cases) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<SolverState>();
    s->run.nelem = 1;
    const Point* pts[3] = {&c.i_end, &c.j_end, &c.ref};
    for (int p = 1; p <= 3; ++p)
      for (int a = 1; a <= 3; ++a) s->model.input_xyz(p, a) = (*pts[p - 1])[a - 1];
    for (int k = 1; k <= 3; ++k) s->model.elem_table(1, k) = k;
    // Left-overs in the off-diagonal blocks must not survive the step-0 pass.
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) s->geom.elem_transform(1, i, j) = 7.0;

    compute_element_geometry(s->run, s->model, s->geom, s->files);

    EXPECT_DOUBLE_EQ(s->geom.init_length(1), c.length);
    EXPECT_DOUBLE_EQ(s->geom.cur_length(1), c.length);
    const double* axes[3] = {c.e1, c.e2, c.e3};
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b)
        EXPECT_NEAR(s->geom.dir_cos(1, a, b), axes[a - 1][b - 1], 1e-15) << a << "," << b;
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) {
        const bool same_block = (i - 1) / 3 == (j - 1) / 3;
        const double expected =
            same_block ? s->geom.dir_cos(1, (i - 1) % 3 + 1, (j - 1) % 3 + 1) : 0.0;
        EXPECT_EQ(s->geom.elem_transform(1, i, j), expected) << i << "," << j;
      }
  }
}

TEST(ElementFrames, FrameRotatesOnlyUnderUpdatedLagrangian) {
  struct Case {
    int32_t theory;
    bool rotates;
  };
  for (const Case c : {Case{theory_tlf, false}, Case{theory_ulf, true}, Case{3, false}}) {
    SCOPED_TRACE(c.theory);
    auto s = element_fixture::skew_member();
    // A turn of 0.3 rad about local axis 1 followed by 0.2 rad about axis 3.
    const double a = 0.3, b = 0.2;
    const double Rx[3][3] = {
        {1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
    const double Rz[3][3] = {
        {std::cos(b), std::sin(b), 0}, {-std::sin(b), std::cos(b), 0}, {0, 0, 1}};
    double R[3][3] = {};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) R[i][j] += Rz[i][k] * Rx[k][j];
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) s->geom.rot_increment(1, i, j) = R[i - 1][j - 1];
    ElementGeometry before = s->geom;

    s->run.incremental_theory = c.theory;
    s->run.istage = 1;
    compute_element_geometry(s->run, s->model, s->geom, s->files);

    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j) {
        double expected = before.dir_cos(1, i, j);
        if (c.rotates) {
          expected = 0.0;
          for (int k = 1; k <= 3; ++k) expected += R[i - 1][k - 1] * before.dir_cos(1, k, j);
        }
        EXPECT_NEAR(s->geom.dir_cos(1, i, j), expected, 1e-15) << i << "," << j;
        // The transformation follows the (rotated) frame in all four blocks.
        for (int blk = 0; blk < 4; ++blk)
          EXPECT_EQ(s->geom.elem_transform(1, 3 * blk + i, 3 * blk + j), s->geom.dir_cos(1, i, j));
      }
    // Lengths of step 0 are not recomputed by later passes.
    EXPECT_EQ(s->geom.init_length(1), before.init_length(1));
    EXPECT_EQ(s->geom.cur_length(1), before.cur_length(1));
  }
}

// Increments expressed in local components of the skew member, turned into global ones.
ElementVector global_increment(const ElementGeometry& geom, const double (&local)[12]) {
  ElementVector v{};
  for (int blk = 0; blk < 4; ++blk)
    for (int b = 1; b <= 3; ++b) {
      double sum = 0.0;
      for (int a = 1; a <= 3; ++a) sum += geom.dir_cos(1, a, b) * local[3 * blk + a - 1];
      v(3 * blk + b) = sum;
    }
  return v;
}

TEST(RotationIncrement, ClosedFormCases) {
  auto s = element_fixture::skew_member();
  const double L = s->geom.cur_length(1);
  // The chord of the step starts from the current length, not from that of step 0.
  s->geom.init_length(1) = 1.5 * L;
  const double th = 0.25;
  const double d = 0.05 * L;  // transverse offset of end J along local axis 2
  struct Case {
    const char* name;
    double local[12];
    double R[3][3];
  };
  const double ca = L / std::hypot(L, d), sa = d / std::hypot(L, d);
  const Case cases[] = {
      {"no increment", {}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"rigid translation and equal twist",
       {3, -4, 5, 0, 0, th, 3, -4, 5, 0, 0, th},
       {{std::cos(th), std::sin(th), 0}, {-std::sin(th), std::cos(th), 0}, {0, 0, 1}}},
      {"pure stretch", {0, 0, -2, 0, 0, 0, 0, 0, 7, 0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"end J moved along axis 2",
       {0, 0, 0, 0, 0, 0, 0, d, 0, 0, 0, 0},
       {{1, 0, 0}, {0, ca, -sa}, {0, sa, ca}}},
      // Opposite end twists cancel: the frame does not turn about the member.
      {"opposite twists",
       {0, 0, 0, 0, 0, th, 0, 0, 0, 0, 0, -th},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResultantMatrix rr;
    rr.fill(9.0);
    compute_rotation_increment(1, global_increment(s->geom, c.local), s->geom, rr);
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_NEAR(s->geom.rot_increment(1, i, j), c.R[i - 1][j - 1], 1e-14) << i << "," << j;
    // Resultant order Mx, My, N, Mt: moments turn with R, N takes R(3,3).
    const int slot[3] = {1, 2, 4};
    for (int i = 1; i <= 3; ++i)
      for (int j = 1; j <= 3; ++j)
        EXPECT_EQ(rr(slot[i - 1], slot[j - 1]), s->geom.rot_increment(1, i, j));
    EXPECT_EQ(rr(3, 3), s->geom.rot_increment(1, 3, 3));
    for (int k : {1, 2, 4}) {
      EXPECT_EQ(rr(3, k), 0.0);
      EXPECT_EQ(rr(k, 3), 0.0);
    }
  }
}

TEST(RotationIncrement, GeneralIncrementTurnsAxis3OntoTheNewChord) {
  auto s = element_fixture::skew_member();
  const double L = s->geom.cur_length(1);
  const double local[12] = {1.5, -2.0, 0.5, 0.01, -0.02, 0.03, 31.0, 17.0, -4.0, 0.02, 0.01, 0.05};
  ResultantMatrix rr;
  compute_rotation_increment(1, global_increment(s->geom, local), s->geom, rr);
  const double chord[3] = {local[6] - local[0], local[7] - local[1], L + local[8] - local[2]};
  const double len = std::sqrt(chord[0] * chord[0] + chord[1] * chord[1] + chord[2] * chord[2]);
  for (int j = 1; j <= 3; ++j)
    EXPECT_NEAR(s->geom.rot_increment(1, 3, j), chord[j - 1] / len, 1e-15);
  // R is a proper rotation: orthonormal rows.
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) {
      double dot = 0.0;
      for (int k = 1; k <= 3; ++k)
        dot += s->geom.rot_increment(1, i, k) * s->geom.rot_increment(1, j, k);
      EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-15) << i << "," << j;
    }
  // The frame turns about the new chord by the mean of the two end twists.
  const double phi = 0.04;
  EXPECT_NEAR(std::atan2(-s->geom.rot_increment(1, 2, 1), s->geom.rot_increment(1, 1, 1)), phi,
              1e-15);
}

// Runs the step-0 geometry in a working directory of its own, the trace going to output.txt.
using GeometryTrace = solver_test::ScratchDirTest;

// Two members of a portal corner, then a member whose input makes its frame undefined.
std::unique_ptr<SolverState> traced_model(int32_t nelem, Point bad_j_end, Point bad_ref) {
  auto s = std::make_unique<SolverState>();
  s->run.nelem = nelem;
  s->run.output_mode = output_error_messages;
  const Point pts[] = {{0, 0, 0},    {0, 0, 3000}, {4000, 0, 3000}, bad_j_end,
                       {1000, 0, 0}, {0, 0, 4000}, bad_ref};
  for (int p = 1; p <= 7; ++p)
    for (int a = 1; a <= 3; ++a) s->model.input_xyz(p, a) = pts[p - 1][a - 1];
  const int32_t elems[3][3] = {{1, 2, 5}, {2, 3, 6}, {3, 4, 7}};
  for (int e = 1; e <= 3; ++e)
    for (int k = 1; k <= 3; ++k) s->model.elem_table(e, k) = elems[e - 1][k - 1];
  return s;
}

const std::string heading = " -- Searching for input errors --\r\n";
std::string element_line(int e) {
  std::string n = std::to_string(e);
  return " Element No. = " + std::string(12 - n.size(), ' ') + n + "\r\n";
}
const std::string ok_line = "  O.K.\r\n";

TEST_F(GeometryTrace, TraceListsEveryElement) {
  auto s = traced_model(3, {4000, 0, 0}, {5000, 0, 3000});
  const RunInProgress run(s->files);
  s->files.output.open();
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  s->files.output.flush();
  EXPECT_EQ(read_file("output.txt"), heading + element_line(1) + ok_line + element_line(2) +
                                         ok_line + element_line(3) + ok_line);
  close_all_files(s->files);
}

TEST_F(GeometryTrace, NoElementsGiveTheHeadingOnly) {
  auto s = traced_model(0, {4000, 0, 0}, {5000, 0, 3000});
  const RunInProgress run(s->files);
  s->files.output.open();
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  s->files.output.flush();
  EXPECT_EQ(read_file("output.txt"), heading);
  close_all_files(s->files);
}

TEST_F(GeometryTrace, NormalModeWritesNothing) {
  auto s = traced_model(3, {4000, 0, 0}, {5000, 0, 3000});
  s->run.output_mode = output_normal;
  write_file("output.txt", "previous report");
  const RunInProgress run(s->files);
  s->files.output.open();
  compute_element_geometry(s->run, s->model, s->geom, s->files);
  close_all_files(s->files);
  EXPECT_EQ(read_file("output.txt"), "previous report");
}

// Input that leaves element 3's frame undefined stops the run naming that element; the trace
// shows the element and the reason in place of " O.K.".
TEST_F(GeometryTrace, UndefinedFrameStopsTheRun) {
  struct Case {
    const char* name;
    Point j_end, ref;
    int32_t mode;
    const char* reason;
  };
  const Case cases[] = {
      {"zero length", {4000, 0, 3000}, {5000, 0, 3000}, output_error_messages, "same point"},
      {"reference on the line", {4000, 0, 0}, {4000, 0, -1500}, output_error_messages, "line"},
      {"reference at end I", {4000, 0, 0}, {4000, 0, 3000}, output_error_messages, "line"},
      {"reference nearly on the line", {4000, 0, 0}, {4000, 1e-9, -1500}, output_normal, "line"},
      // Overflowing squares must not pass for a reference point on the line.
      {"member too long", {1e200, 0, 3000}, {5000, 0, 3000}, output_error_messages, "too large"},
      {"reference too far", {4000, 0, 0}, {4000, 1e200, 3000}, output_error_messages, "too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("output.txt");
    auto s = traced_model(3, c.j_end, c.ref);
    s->run.output_mode = c.mode;
    EXPECT_EXIT(
        {
          const RunInProgress run(s->files);
          s->files.output.open();
          compute_element_geometry(s->run, s->model, s->geom, s->files);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(exit_value_rejected), std::string("element 3: .*") + c.reason);
    const std::string out = read_file("output.txt");
    if (c.mode == output_error_messages) {
      const std::string prefix =
          heading + element_line(1) + ok_line + element_line(2) + ok_line + element_line(3);
      ASSERT_EQ(out.substr(0, prefix.size()), prefix);
      const std::string last = out.substr(prefix.size());
      EXPECT_NE(last.find("element 3"), std::string::npos) << last;
      EXPECT_EQ(last.find("O.K."), std::string::npos) << last;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

// A reference point well off the line, however short the member, is accepted.
TEST(ElementFrames, SmallButSoundMemberIsAccepted) {
  auto s = one_member({0, 0, 0}, {0.001, 0, 0}, {0, 0.001, 0});
  EXPECT_DOUBLE_EQ(s->geom.init_length(1), 0.001);
  EXPECT_NEAR(s->geom.dir_cos(1, 1, 2), 1.0, 1e-15);
}

}  // namespace

namespace {

// A two-member cantilever whose second member names a reference point on its own line: the
// run stops at the geometry of step 0, after the trace of the first member.
TEST(ElementFramesRun, ReferencePointOnTheLineStopsTheRun) {
  const solver_test::ProgramRun program;
  const solver_test::RunResult r = program.run_on(
      "2 3 1 1\n"
      "1 1 1 1 1 1 2 0 1 0\n"
      "0.25 0.5 1.0\n"
      "1 1\n"
      "3 0.0 0.0 -1000.0 0.0 0.0 0.0\n"
      "1\n"
      "205000.0 0.3 235.0 2050.0 7.85E-6 4678.0 7.21E7 5.08E6 1.15E5 5.42E5 1.04E5\n"
      "6\n"
      "1 1 1 2 1 3 1 4 1 5 1 6\n"
      "1 2 4 1\n"
      "2 3 5 1\n"
      "1 0 0 0\n"
      "2 1000 0 0\n"
      "3 2000 0 0\n"
      "4 0 500 0\n"
      "5 3000 0 0\n");
  EXPECT_EQ(r.status, exit_value_rejected);
  EXPECT_NE(r.diagnostic.find("element 2: reference point 5"), std::string::npos) << r.diagnostic;
  const std::string out = program.read("output.txt");
  const std::string trace = heading + element_line(1) + ok_line + element_line(2);
  const std::size_t at = out.find(trace);
  ASSERT_NE(at, std::string::npos) << out;
  const std::string tail = out.substr(at + trace.size());
  EXPECT_EQ(tail.find("O.K."), std::string::npos) << tail;
  EXPECT_NE(tail.find("reference point 5"), std::string::npos) << tail;
  // No step was solved: the stage files hold no step-0 stage.
  EXPECT_EQ(out.find("istage ="), std::string::npos);
}

}  // namespace
