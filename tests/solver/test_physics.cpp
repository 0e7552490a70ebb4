// Physical checks: answers from structural mechanics for small frames analysed in-process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "solution_fixture.hpp"
#include "solver_test_support.hpp"

namespace {

using namespace solution_fixture;

// ---- Elastic cantilever under a tip load --------------------------------------------------

struct TipLoadCase {
  int elements;
  int method;
};

class CantileverTipLoad : public ::testing::TestWithParam<TipLoadCase> {};

TEST_P(CantileverTipLoad, DeflectsByPL3Over3EIAndCarriesPLAtTheSupport) {
  const double L = 2000.0, P = 150.0;  // mm, kgf (load in +z: bending about local axis 2)
  Model m = cantilever(L, GetParam().elements);
  m.method = GetParam().method;
  const int tip = GetParam().elements + 1;
  m.loads.push_back({tip, {0, 0, P, 0, 0, 0}});
  auto s = prepare(m);
  pass(*s);  // step 0: nothing loads the frame
  pass(*s);  // step 1: the whole tip load

  const Section& c = m.section;
  const double w = P * L * L * L / (3.0 * c.E * c.Iy);
  const double slope = P * L * L / (2.0 * c.E * c.Iy);
  // Cubic elements are exact for a tip load: only the solver's rounding remains.
  EXPECT_NEAR(disp(*s, tip, 3), w, 1e-10 * w);
  EXPECT_NEAR(std::abs(disp(*s, tip, 5)), slope, 1e-10 * slope);
  EXPECT_NEAR(disp(*s, tip, 1), 0.0, 1e-12 * w);

  // The bending moment is P times the lever arm to the tip at every stress point.
  const double le = L / GetParam().elements;
  for (int e = 1; e <= GetParam().elements; ++e) {
    for (int pt = 1; pt <= 2; ++pt) {
      double xi = (pt == 1 ? -1.0 : 1.0) / std::sqrt(3.0);
      if (m.method == method_zeq) xi = pt == 1 ? -1.0 : 1.0;
      const double x = (e - 1) * le + le * (1.0 + xi) / 2.0;
      const double moment = P * (L - x);
      EXPECT_NEAR(std::abs(s->points.point_stress(e, 2, pt)), moment, 1e-9 * P * L)
          << "element " << e << " point " << pt;
      EXPECT_NEAR(s->points.point_stress(e, 1, pt), 0.0, 1e-9 * P * L);
      EXPECT_NEAR(s->points.point_stress(e, 3, pt), 0.0, 1e-9 * P);
    }
  }
  if (m.method == method_zeq) {  // the stress point of the first element sits on the support
    EXPECT_NEAR(std::abs(s->points.point_stress(1, 2, 1)), P * L, 1e-9 * P * L);
  }
}

INSTANTIATE_TEST_SUITE_P(ElementsAndMethods, CantileverTipLoad,
                         ::testing::Values(TipLoadCase{1, method_conventional},
                                           TipLoadCase{4, method_conventional},
                                           TipLoadCase{1, method_zeq}, TipLoadCase{5, method_zeq}),
                         [](const ::testing::TestParamInfo<TipLoadCase>& info) {
                           return std::to_string(info.param.elements) + "_elements_" +
                                  (info.param.method == method_zeq ? "zeq" : "conventional");
                         });

// ---- Statically determinate plane truss ----------------------------------------------------

// Two bars from pinned supports meet at an apex loaded in their plane (x-z).
TEST(PlaneTruss, AxialForcesAreTheStaticallyDeterminateBarForces) {
  const double half_span = 1500.0, rise = 2000.0;
  const double len = std::hypot(half_span, rise);
  const double c = half_span / len, sn = rise / len;
  struct Row {
    double fx, fz;
  } rows[] = {{0.0, -500.0}, {300.0, 0.0}, {-200.0, 400.0}};
  for (const Row& row : rows) {
    Model m;
    m.nodes = {{0, 0, 0}, {2 * half_span, 0, 0}, {half_span, 0, rise}};
    m.refs = {{0, 800, 0}, {2 * half_span, 800, 0}};  // local axis 1 across the plane
    m.members = {{1, 3, 4}, {2, 3, 5}};
    m.structure = structure_truss;
    // Pinned in the plane: translations and the out-of-plane rotations held, the in-plane
    // rotation free; the apex is held against swaying out of the plane.
    for (int node : {1, 2})
      for (int k : {1, 2, 3, 4, 6}) m.restraints.push_back({node, k});
    m.restraints.push_back({3, 2});
    m.loads.push_back({3, {row.fx, 0, row.fz, 0, 0, 0}});
    auto s = prepare(m);
    pass(*s);
    pass(*s);
    // Joint equilibrium at the apex, tension positive.
    const double n1 = (row.fz / sn + row.fx / c) / 2.0;
    const double n2 = (row.fz / sn - row.fx / c) / 2.0;
    // The members keep their bending stiffness, so the joints are not ideal pins: the bar
    // forces differ from the pin-jointed ones by the order of I / (A L^2), here 4e-5.
    const double tol = 2e-4 * std::max(std::abs(n1), std::abs(n2));
    for (int pt = 1; pt <= 2; ++pt) {
      EXPECT_NEAR(s->points.point_stress(1, 3, pt), n1, tol) << row.fx << ", " << row.fz;
      EXPECT_NEAR(s->points.point_stress(2, 3, pt), n2, tol) << row.fx << ", " << row.fz;
      for (int e = 1; e <= 2; ++e)
        for (int k : {1, 2, 4}) EXPECT_EQ(s->points.point_stress(e, k, pt), 0.0);
    }
  }
}

// ---- Suddenly applied tip load, Newmark average acceleration --------------------------------

TEST(CantileverDynamics, SuddenTipLoadOscillatesAboutTheStaticDeflectionAtTheFirstPeriod) {
  const double L = 2000.0, P = 50.0;
  const int elements = 8, tip = elements + 1;
  Model m = cantilever(L, elements);
  m.section.rho = 7.85e-6;
  m.static_or_dynamic = analysis_dynamic;
  m.beta = 0.25;
  m.delta = 0.5;
  m.loads.push_back({tip, {0, 0, P, 0, 0, 0}});
  const Section& c = m.section;
  const double mass_per_length = c.rho * c.A / 9800.0;  // kgf.s2/mm2
  const double omega =
      1.8751040687 * 1.8751040687 * std::sqrt(c.E * c.Iy / (mass_per_length * L * L * L * L));
  const double period = 2.0 * std::numbers::pi / omega;
  m.dt = period / 200.0;
  m.nstep = 500;
  auto s = prepare(m);

  const double w_static = P * L * L * L / (3.0 * c.E * c.Iy);
  std::vector<double> t, w;
  pass(*s);
  for (int step = 1; step <= m.nstep; ++step) {
    pass(*s);
    t.push_back(step * m.dt);
    w.push_back(disp(*s, tip, 3));
  }
  // Times at which the tip passes its static position moving up (linear interpolation).
  std::vector<double> crossings;
  for (size_t i = 1; i < w.size(); ++i)
    if (w[i - 1] < w_static && w[i] >= w_static)
      crossings.push_back(t[i - 1] + (w_static - w[i - 1]) / (w[i] - w[i - 1]) * m.dt);
  ASSERT_GE(crossings.size(), 2u);
  // Higher modes ride on the first one and shift single crossings a little (0.4 % here);
  // the average acceleration rule itself lengthens the period by only ~1e-4 at T / 200.
  const double measured = (crossings.back() - crossings.front()) / (crossings.size() - 1);
  EXPECT_NEAR(measured, period, 0.01 * period);
  // The first mode carries most of the static deflection: the peak is close to twice it.
  const double peak = *std::max_element(w.begin(), w.end());
  EXPECT_NEAR(peak / w_static, 2.0, 0.03);
  // Mean over whole periods: the static deflection.
  const size_t whole = static_cast<size_t>(2.0 * period / m.dt);
  double mean = 0.0;
  for (size_t i = 0; i < whole; ++i) mean += w[i];
  mean /= static_cast<double>(whole);
  EXPECT_NEAR(mean / w_static, 1.0, 0.01);
}

// ---- Finite deformation: lateral deflection amplified by the axial compression -------------

struct ColumnCase {
  int incremental_theory;
};

class ColumnUnderCompression : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnUnderCompression, LateralDeflectionGrowsByOneOverOneMinusPOverPcr) {
  const double L = 2000.0, H = 1.0;
  const int elements = 8, tip = elements + 1;
  Model m;
  for (int i = 0; i <= elements; ++i) m.nodes.push_back({0.0, 0.0, L * i / elements});
  for (int i = 0; i < elements; ++i) {
    m.refs.push_back({500.0, 0.0, L * (i + 0.5) / elements});  // local axis 1 along x
    m.members.push_back({i + 1, i + 2, elements + 2 + i});
  }
  for (int k = 1; k <= 6; ++k) m.restraints.push_back({1, k});
  const Section& c = m.section;
  const double p_cr = std::numbers::pi * std::numbers::pi * c.E * c.Iy / (4.0 * L * L);
  const double P = 0.5 * p_cr;
  m.deformation_theory = deformation_finite;
  m.incremental_theory = GetParam().incremental_theory;
  m.loads.push_back({tip, {H, 0, -P, 0, 0, 0}});
  m.nloadsteps = 20;
  m.nstep = 60;  // steps without increment carry the unbalanced force into equilibrium
  auto s = prepare(m);
  for (int step = 0; step <= m.nstep; ++step) pass(*s);

  const double linear = H * L * L * L / (3.0 * c.E * c.Iy);
  const double amplification = disp(*s, tip, 1) / linear;
  // The beam-column solution (tan kL - kL) / ((kL)^3 / 3) gives 1.9863 for P = Pcr / 2 (the
  // estimate 1 / (1 - P/Pcr): 2). Without equilibrium iteration the result depends on the
  // steps taken; after 40 settling steps both formulations lie within 0.4 % of it.
  EXPECT_NEAR(amplification, 1.9863, 0.015) << "amplification " << amplification;
}

INSTANTIATE_TEST_SUITE_P(Formulations, ColumnUnderCompression,
                         ::testing::Values(ColumnCase{theory_tlf}, ColumnCase{theory_ulf}),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) {
                           return std::string(info.param.incremental_theory == theory_ulf ? "ulf"
                                                                                          : "tlf");
                         });

// ---- First yield at the support of an elasto-plastic cantilever -----------------------------

class CantileverFirstYield : public ::testing::TestWithParam<int> {};

TEST_P(CantileverFirstYield, PointNearestTheSupportYieldsAtZpSigmaYAndStaysOnTheSurface) {
  const double L = 2000.0;
  const int elements = 4, tip = elements + 1;
  Model m = cantilever(L, elements);
  m.method = GetParam();
  m.elastic = false;
  m.section.Et = m.section.E / 50.0;  // some hardening keeps the frame stable past yield
  const Section& c = m.section;
  const double le = L / elements;
  // Lever arm from the first stress point to the tip.
  const double xi = m.method == method_zeq ? -1.0 : -1.0 / std::sqrt(3.0);
  const double arm = L - le * (1.0 + xi) / 2.0;
  const double p_yield = c.Zpy * c.sigma_y / arm;
  // Steps of p_yield / 20.5: the moment passes Zp sigma_y during step 21.
  const double dp = p_yield / 20.5;
  m.nloadsteps = 30;
  m.nstep = 30;
  m.loads.push_back({tip, {0, 0, dp * m.nloadsteps, 0, 0, 0}});
  auto s = prepare(m);
  pass(*s);
  for (int step = 1; step <= m.nstep; ++step) {
    pass(*s);
    const double f = s->points.yield_value(1, 1);
    const int state = s->points.plastic_state(1, 1);
    if (step <= 20) {
      // Elastic so far: f = (M / Mp)^2. The element lengths follow the deflected shape even
      // under infinitesimal deformation, which moves the moment by about 1e-4 here.
      const double ratio = step / 20.5;
      EXPECT_NEAR(f, ratio * ratio, 1e-3 * ratio * ratio) << "step " << step;
      EXPECT_EQ(state, state_elastic) << "step " << step;
    } else {
      EXPECT_EQ(f, 1.0) << "step " << step;
      EXPECT_EQ(state, step == 21 ? state_yielded : state_plastic) << "step " << step;
      EXPECT_NEAR(std::abs(s->points.point_stress(1, 2, 1)), c.Zpy * c.sigma_y,
                  1e-9 * c.Zpy * c.sigma_y);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, CantileverFirstYield,
                         ::testing::Values(method_conventional, method_zeq),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == method_zeq ? "zeq" : "conventional");
                         });

// ---- Whole runs: the printed results of the program ------------------------------------------

// A result block of a report: displacements by node (x, y, z) and resultants by element and
// point (Mx, My, N, Mt), as printed (N, mm).
struct ResultBlock {
  std::vector<std::array<double, 3>> disp;
  std::vector<std::array<double, 4>> resultants;  // element 1 point 1, element 1 point 2, ...
};

// The block whose displacements start at `start`, up to the next step line.
ResultBlock block_from(const std::string& report, size_t start) {
  ResultBlock block;
  if (start == std::string::npos) return block;
  std::istringstream in(report.substr(start));
  std::string line;
  enum { none, disp, forces } section = none;
  while (std::getline(in, line)) {
    if (line.find("istage =") != std::string::npos) break;
    if (line.find("-- Displacements --") != std::string::npos) section = disp;
    if (line.find("-- Resultant forces --") != std::string::npos) section = forces;
    std::replace(line.begin(), line.end(), 'D', 'E');
    std::istringstream fields(line);
    int number = 0, point = 0;
    if (section == disp) {
      std::array<double, 3> v{};
      if (fields >> number >> v[0] >> v[1] >> v[2]) block.disp.push_back(v);
    } else if (section == forces) {
      std::array<double, 4> v{};
      if (fields >> number >> point >> v[0] >> v[1] >> v[2] >> v[3]) block.resultants.push_back(v);
    }
  }
  return block;
}

ResultBlock last_block(const std::string& report) {
  return block_from(report, report.rfind(" -- Displacements --"));
}

// The block of one output step.
ResultBlock stage_block(const std::string& report, int istage) {
  char step_line[32];
  std::snprintf(step_line, sizeof step_line, "  istage =%10d ", istage);
  const size_t at = report.find(step_line);
  if (at == std::string::npos) return {};
  return block_from(report, report.find(" -- Displacements --", at));
}

// A value as the report prints it in its D16.4 fields: four significant digits.
double printed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3E", v);
  return std::stod(text);
}

// A cantilever of two members along x, fixed at node 1, a tip load of 1470 N in z; the
// resultants under the ZEQ scheme lie at the member ends. E = 205800 MPa, I = 2e5 mm4.
TEST(WholeRun, CantileverReportShowsPL3Over3EIAndTheFixedEndMomentPL) {
  const std::string input =
      "2 3 1 1\n"
      "2 1 1 1 1 1 2 0 0 0\n"
      "0.25 0.5 1.0\n"
      "1 1\n"
      "3 0 0 1470 0 0 0\n"
      "1\n"
      "205800 0.3 235.2 0 0 1000 2e5 2e5 4e5 3000 3000\n"
      "6\n"
      "1 1 1 2 1 3 1 4 1 5 1 6\n"
      "1 2 4 1\n"
      "2 3 5 1\n"
      "1 0 0 0\n2 1000 0 0\n3 2000 0 0\n4 500 0 500\n5 1500 0 500\n";
  const solver_test::ProgramRun program;
  EXPECT_EQ(program.run_on(input).status, 0);
  const ResultBlock block = last_block(program.read("output.txt"));
  ASSERT_EQ(block.disp.size(), 3u);
  ASSERT_EQ(block.resultants.size(), 4u);
  const double P = 1470.0, L = 2000.0, EI = 205800.0 * 2e5;
  const double w = P * L * L * L / (3.0 * EI);  // 95.24 mm
  // Four significant digits are printed.
  EXPECT_NEAR(block.disp[2][2], w, 0.01);
  EXPECT_NEAR(block.disp[1][2], P * 1000.0 * 1000.0 * (3.0 * L - 1000.0) / (6.0 * EI), 0.01);
  EXPECT_NEAR(std::abs(block.resultants[0][1]), P * L, 1e-4 * P * L);        // at the support
  EXPECT_NEAR(std::abs(block.resultants[1][1]), P * L / 2.0, 1e-4 * P * L);  // mid-span
  EXPECT_NEAR(std::abs(block.resultants[3][1]), 0.0, 1e-4 * P * L);          // free end
}

// The cantilever of examples/ as a user runs it, with the hand results that its walk-through
// derives: 2 m in two elements along X, fixed at node 1, 10 kN downwards at the tip over four
// loading steps. Its reference points lie beside the members, so the load bends them about
// local axis 1 (Mx, Ix). The moments are printed at the integration points, a fraction
// (1 -+ 1/sqrt 3) / 2 of each element's length from its end I, not at the support.
TEST(WholeRun, CantileverExamplePrintsItsHandResults) {
  const solver_test::ProgramRun program;
  program.write("input3.txt", solver_test::read_file(EXAMPLES_DIR "/cantilever/input3.txt"));
  const solver_test::RunResult r = program.run();
  ASSERT_EQ(r.status, 0) << r.diagnostic;
  // Stages at steps 0, 2 and 4: every (steps div outputs) = 2 steps.
  EXPECT_EQ(r.console,
            "      0        0.000       1\n"
            "      2        2.000       2\n"
            "      4        4.000       3\n");
  const std::string report = program.read("output.txt");
  const double P = 10000.0, L = 2000.0, a = 1000.0, EI = 205000.0 * 7.21e7;
  // Each loading step adds a quarter of the load line's force.
  for (const auto& [istage, share] : {std::pair{2, 0.5}, std::pair{4, 1.0}}) {
    SCOPED_TRACE("istage " + std::to_string(istage));
    const ResultBlock block = stage_block(report, istage);
    ASSERT_EQ(block.disp.size(), 3u);
    ASSERT_EQ(block.resultants.size(), 4u);
    const double p = share * P;
    for (const auto& node : block.disp) {
      EXPECT_EQ(node[0], 0.0);
      EXPECT_EQ(node[1], 0.0);
    }
    EXPECT_EQ(block.disp[0][2], 0.0);
    EXPECT_EQ(block.disp[1][2], printed(-p * a * a * (3.0 * L - a) / (6.0 * EI)));
    EXPECT_EQ(block.disp[2][2], printed(-p * L * L * L / (3.0 * EI)));
    for (int e = 0; e < 2; ++e) {
      for (int pt = 0; pt < 2; ++pt) {
        const double x = e * a + a * (1.0 + (pt == 0 ? -1.0 : 1.0) / std::sqrt(3.0)) / 2.0;
        const std::array<double, 4>& m = block.resultants[static_cast<size_t>(2 * e + pt)];
        // The member curves downwards, against local axis 2 (+Z): Mx is negative.
        EXPECT_EQ(m[0], printed(-p * (L - x))) << "element " << e + 1 << " point " << pt + 1;
        EXPECT_EQ(m[1], 0.0);
        EXPECT_EQ(m[2], 0.0);
        EXPECT_EQ(m[3], 0.0);
      }
    }
  }
}

// The two-bar truss of the in-process check, loaded through the input file in newtons.
TEST(WholeRun, TrussReportShowsTheStaticallyDeterminateBarForces) {
  struct Row {
    double fx, fz;
  } rows[] = {{0.0, -4900.0}, {2940.0, 0.0}};
  const double c = 0.6, sn = 0.8;  // bars of 2500 mm over a half span of 1500 mm
  for (const Row& row : rows) {
    std::ostringstream input;
    input << "2 3 1 1\n"
          << "1 1 1 1 1 1 1 0 0 0\n"
          << "0.25 0.5 1.0\n"
          << "1 1\n"
          << "3 " << row.fx << " 0 " << row.fz << " 0 0 0\n"
          << "1\n"
          << "205800 0.3 235.2 0 0 1000 2e5 2e5 4e5 3000 3000\n"
          << "11\n"
          << "1 1 1 2 1 3 1 4 1 6 2 1 2 2 2 3 2 4 2 6 3 2\n"
          << "1 3 4 1\n"
          << "2 3 5 1\n"
          << "1 0 0 0\n2 3000 0 0\n3 1500 0 2000\n4 0 800 0\n5 3000 800 0\n";
    const solver_test::ProgramRun program;
    EXPECT_EQ(program.run_on(input.str()).status, 0);
    const ResultBlock block = last_block(program.read("output.txt"));
    ASSERT_EQ(block.resultants.size(), 4u);
    const double n1 = (row.fz / sn + row.fx / c) / 2.0;
    const double n2 = (row.fz / sn - row.fx / c) / 2.0;
    // Four printed digits (1.6e-4 at worst) and the stiffness of the joints (5e-5).
    const double tol = 3e-4 * std::max(std::abs(n1), std::abs(n2));
    for (int pt = 0; pt < 2; ++pt) {
      EXPECT_NEAR(block.resultants[pt][2], n1, tol) << row.fx << ", " << row.fz;
      EXPECT_NEAR(block.resultants[2 + pt][2], n2, tol) << row.fx << ", " << row.fz;
      EXPECT_EQ(block.resultants[pt][1], 0.0);
    }
  }
}

}  // namespace
