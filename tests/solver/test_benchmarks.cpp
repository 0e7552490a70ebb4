// Published benchmarks of nonlinear frame analysis, run as a user runs them: the 45-degree bend,
// the elastica and the plastic collapse of a portal. The bounds are the errors measured with
// bench/literature/run_benchmarks.py at the step counts used here, with a little margin.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "solver_test_support.hpp"

namespace {

using Point = std::array<double, 3>;

// A model as input3.txt holds it; the reference points are numbered after the nodes, one per
// member.
struct Frame {
  std::string options;  // group 2
  int steps = 1, outputs = 1;
  std::vector<std::array<double, 7>> loads;  // node, Fx, Fy, Fz, Mx, My, Mz
  std::string row;                           // the one material-section row
  std::vector<std::array<int, 2>> restraints;
  std::vector<Point> nodes;
  struct Member {
    int i, j;
    Point ref;
  };
  std::vector<Member> members;

  int node(const Point& p) {
    nodes.push_back(p);
    return static_cast<int>(nodes.size());
  }
  void clamp(int n) {
    for (int k = 1; k <= 6; ++k) restraints.push_back({n, k});
  }

  std::string text() const {
    std::ostringstream out;
    out.precision(17);
    const auto nn = nodes.size();
    out << members.size() << ' ' << nn << ' ' << steps << ' ' << outputs << '\n'
        << options << '\n'
        << "0.25 0.5 1.0\n"
        << steps << ' ' << loads.size() << '\n';
    for (const auto& l : loads) {
      out << static_cast<int>(l[0]);
      for (size_t k = 1; k < 7; ++k) out << ' ' << l[k];
      out << '\n';
    }
    out << "1\n" << row << '\n' << restraints.size() << '\n';
    for (const auto& r : restraints) out << r[0] << ' ' << r[1] << ' ';
    out << '\n';
    for (size_t e = 0; e < members.size(); ++e)
      out << members[e].i << ' ' << members[e].j << ' ' << nn + e + 1 << " 1\n";
    for (size_t n = 0; n < nn; ++n)
      out << n + 1 << ' ' << nodes[n][0] << ' ' << nodes[n][1] << ' ' << nodes[n][2] << '\n';
    for (size_t e = 0; e < members.size(); ++e) {
      const Point& r = members[e].ref;
      out << nn + e + 1 << ' ' << r[0] << ' ' << r[1] << ' ' << r[2] << '\n';
    }
    return out.str();
  }
};

// A number of post.out: an exponent beyond 99 stands without its letter (-0.28520+144), as a
// runaway displacement leaves it.
double result_number(std::string text) {
  const size_t sign = text.find_last_of("+-");
  if (sign != std::string::npos && sign > 0 && text[sign - 1] != 'E' && text[sign - 1] != 'e')
    text.insert(sign, "E");
  return std::strtod(text.c_str(), nullptr);
}

// The current coordinates of every node, stage by stage, as post.out holds them.
std::vector<std::vector<Point>> read_stages(const std::string& post) {
  std::vector<std::vector<Point>> stages;
  std::istringstream in(post);
  int elements = 0, nodes = 0;
  double time = 0.0;
  std::string line;
  while (in >> elements >> nodes >> time) {
    for (int k = 0; k < 2 * elements; ++k) in >> line;  // the connection pairs
    std::vector<Point> xyz(static_cast<size_t>(nodes));
    for (auto& p : xyz) {
      std::string number, x, y, z;
      in >> number >> x >> y >> z;
      p = {result_number(x), result_number(y), result_number(z)};
    }
    if (!in) break;
    stages.push_back(xyz);
  }
  return stages;
}

double distance(const Point& a, const Point& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// A solid square of side a as a material-section row: E, nu, sigma_y, Et, rho, A, Ix, Iy, J
// (0.1406 a^4), Zpx, Zpy. The yield stress of an elastic run only has to be above 0.
std::string square_row(double E, double nu, double a) {
  std::ostringstream out;
  out.precision(17);
  const double I = a * a * a * a / 12.0;
  out << E << ' ' << nu << ' ' << E / 100.0 << " 0 0 " << a * a << ' ' << I << ' ' << I << ' '
      << 0.1406 * a * a * a * a << ' ' << a * a * a / 4.0 << ' ' << a * a * a / 4.0;
  return out.str();
}

// ---- The 45-degree bend ----------------------------------------------------------------------

// An arc of radius 100 in the X-Y plane from the origin, tangent to X, centre (0, 100, 0), in 8
// straight elements; a 1 x 1 square, E = 1e7, nu = 0; clamped at the origin; 600 along +Z at the
// free end, which starts at (70.71, 29.29, 0). The published tip position under the whole load
// is (47.23, 15.79, 53.37). Its slender members need more conjugate-gradient iterations than
// 1.5 per free equation.
TEST(PublishedBenchmark, BendOf45DegreesReachesThePublishedTipPosition) {
  Frame f;
  f.options = "1 2 2 1 1 1 2 0 0 1";  // U.L.F., finite deformation, precision 1
  f.steps = 300;
  f.row = square_row(1e7, 0.0, 1.0);
  const int elements = 8;
  for (int i = 0; i <= elements; ++i) {
    const double a = std::numbers::pi / 4.0 * i / elements;
    f.node({100.0 * std::sin(a), 100.0 * (1.0 - std::cos(a)), 0.0});
  }
  for (int e = 0; e < elements; ++e) {
    const Point& p = f.nodes[static_cast<size_t>(e)];
    const Point& q = f.nodes[static_cast<size_t>(e + 1)];
    f.members.push_back({e + 1, e + 2, {(p[0] + q[0]) / 2.0, (p[1] + q[1]) / 2.0, 10.0}});
  }
  f.clamp(1);
  f.loads.push_back({elements + 1.0, 0, 0, 600.0, 0, 0, 0});

  const solver_test::ProgramRun program;
  const solver_test::RunResult r = program.run_on(f.text());
  ASSERT_EQ(r.status, 0) << r.diagnostic;
  const auto stages = read_stages(program.read("post.out"));
  ASSERT_EQ(stages.size(), 2u);
  const Point published = {47.23, 15.79, 53.37};
  const Point& start = stages.front()[elements];
  const Point& tip = stages.back()[elements];
  EXPECT_NEAR(start[0], 70.711, 1e-3);
  EXPECT_NEAR(start[1], 29.289, 1e-3);
  // Measured: 0.88 % of the tip's displacement (59.8) away, mostly in Z (53.78, 0.76 % high);
  // the error falls with the step count (0.79 % at 1000 steps).
  EXPECT_LT(distance(tip, published), 0.010 * distance(start, published))
      << tip[0] << ", " << tip[1] << ", " << tip[2];
  EXPECT_NEAR(tip[2], published[2], 0.009 * published[2]);
}

// ---- The elastica ----------------------------------------------------------------------------

// A cantilever of 2000 mm along X in 20 elements, a 20 x 20 mm steel square (as slender as the
// bend), under a tip load along -Z that grows to PL^2/EI = 10 in 200 steps; a stage at every
// tenth of the load. Mattiasson's table of the inextensible elastica gives the tip deflection
// w/L and the shortening u/L at PL^2/EI = 1, 2, 5 and 10. At precision 1 this model too needs
// more conjugate-gradient iterations than 1.5 per free equation.
TEST(PublishedBenchmark, ElasticaFollowsMattiassonsTable) {
  const double L = 2000.0, a = 20.0, E = 205000.0;
  const int elements = 20;
  Frame f;
  f.options = "1 2 2 1 1 1 2 0 0 1";  // U.L.F., finite deformation, precision 1
  f.steps = 200;
  f.outputs = 10;
  f.row = square_row(E, 0.3, a);
  for (int i = 0; i <= elements; ++i) f.node({L * i / elements, 0.0, 0.0});
  for (int e = 0; e < elements; ++e)
    f.members.push_back({e + 1, e + 2, {L * (e + 0.5) / elements, 100.0, 0.0}});
  f.clamp(1);
  const double EI = E * a * a * a * a / 12.0;
  f.loads.push_back({elements + 1.0, 0, 0, -10.0 * EI / (L * L), 0, 0, 0});

  const solver_test::ProgramRun program;
  const solver_test::RunResult r = program.run_on(f.text());
  ASSERT_EQ(r.status, 0) << r.diagnostic;
  const auto stages = read_stages(program.read("post.out"));
  ASSERT_EQ(stages.size(), 11u);
  struct Row {
    int stage;  // = PL^2/EI
    double w, u;
  };
  for (const Row& row : {Row{1, 0.30172, 0.05643}, Row{2, 0.49346, 0.16064},
                         Row{5, 0.71379, 0.38763}, Row{10, 0.81061, 0.55500}}) {
    const Point& tip = stages[static_cast<size_t>(row.stage)][elements];
    const double w = -tip[2] / L, u = 1.0 - tip[0] / L;
    // Measured: the tip 0.0032 L (PL^2/EI = 1) to 0.0062 L (10) from the table's position,
    // the deflection a little large, the shortening a little small; within 1 % of both at 1000
    // steps.
    EXPECT_LT(std::hypot(w - row.w, u - row.u), 0.007)
        << "PL2/EI = " << row.stage << ": w/L " << w << ", u/L " << u;
  }
}

// ---- The plastic collapse of a portal --------------------------------------------------------

struct PortalCase {
  const char* name;
  bool end_elements;  // 100 mm elements at the member ends and beside mid-span
  int method;
  bool vertical;        // a vertical load at mid-span as large as the horizontal one
  double lower, upper;  // bounds of the collapse load over the mechanism method's
};

void PrintTo(const PortalCase& c, std::ostream* os) { *os << c.name; }

class PortalCollapse : public ::testing::TestWithParam<PortalCase> {};

// A fixed-base portal, columns 3 m high and a beam 6 m wide in the X-Z plane, held out of it;
// the section of the examples, elastic-perfectly plastic (Et = 0, Mp = Zpx sigma_y); a
// horizontal load at the top of the left column grows in 300 equal steps to 1.5 times the
// collapse load of the mechanism method: 4 Mp / h for the sway mechanism, 6 Mp / (h + L / 2)
// for the combined one when a vertical load as large acts at mid-span. The collapse is the
// step whose solve stops or whose sway increment is more than 100 times the first one.
TEST_P(PortalCollapse, CollapsesAtTheLoadOfTheMechanismMethod) {
  const PortalCase& c = GetParam();
  const double h = 3000.0, span = 6000.0, mp = 5.42e5 * 235.0;
  const int steps = 300;
  Frame f;
  f.options = std::to_string(c.method) + " 1 1 2 1 1 2 0 0 1";  // T.L.F., elasto-plastic
  f.steps = f.outputs = steps;
  f.row = "205000.0 0.3 235.0 0.0 7.85E-6 4678.0 7.21E7 5.08E6 1.15E5 5.42E5 1.04E5";
  // Stations along a member, as fractions of its length.
  auto stations = [&](double length, bool mid) {
    if (!c.end_elements) return std::vector<double>{0.5, 1.0};
    const double e = 100.0 / length;
    return mid ? std::vector<double>{e, 0.5 - e, 0.5, 0.5 + e, 1.0 - e, 1.0}
               : std::vector<double>{e, 1.0 - e, 1.0};
  };
  auto line = [&](const Point& a, const Point& b, bool mid, int first) {
    std::vector<int> nodes = {first};
    for (double s : stations(distance(a, b), mid))
      nodes.push_back(f.node({a[0] + s * (b[0] - a[0]), 0.0, a[2] + s * (b[2] - a[2])}));
    for (size_t k = 1; k < nodes.size(); ++k) {
      const Point& p = f.nodes[static_cast<size_t>(nodes[k - 1] - 1)];
      const Point& q = f.nodes[static_cast<size_t>(nodes[k] - 1)];
      f.members.push_back({nodes[k - 1], nodes[k], {(p[0] + q[0]) / 2, 1000.0, (p[2] + q[2]) / 2}});
    }
    return nodes;
  };
  const int base_left = f.node({0, 0, 0});
  const std::vector<int> left = line({0, 0, 0}, {0, 0, h}, false, base_left);
  const std::vector<int> beam = line({0, 0, h}, {span, 0, h}, true, left.back());
  const std::vector<int> right = line({span, 0, h}, {span, 0, 0}, false, beam.back());
  f.clamp(base_left);
  f.clamp(right.back());
  for (int n = 1; n <= static_cast<int>(f.nodes.size()); ++n) {
    if (n == base_left || n == right.back()) continue;
    for (int k : {2, 4, 6}) f.restraints.push_back({n, k});
  }
  const double collapse = c.vertical ? 6.0 * mp / (h + span / 2.0) : 4.0 * mp / h;
  const double total = 1.5 * collapse;
  f.loads.push_back({static_cast<double>(left.back()), total, 0, 0, 0, 0, 0});
  if (c.vertical)
    f.loads.push_back({static_cast<double>(beam[beam.size() / 2]), 0, 0, -total, 0, 0, 0});

  const solver_test::ProgramRun program;
  const solver_test::RunResult r = program.run_on(f.text());
  // A mechanism: the run stops at a solve, or its sway runs away.
  const auto stages = read_stages(program.read("post.out"));
  ASSERT_GE(stages.size(), 3u) << r.diagnostic;
  const size_t top = static_cast<size_t>(left.back() - 1);
  const double first = stages[1][top][0] - stages[0][top][0];
  size_t step = stages.size();  // a stop: the step after the last stage written
  for (size_t s = 2; s < stages.size(); ++s) {
    if (stages[s][top][0] - stages[s - 1][top][0] > 100.0 * first) {
      step = s;
      break;
    }
  }
  ASSERT_TRUE(step < stages.size() || r.status != 0) << "no collapse up to 1.5 times";
  const double per_step = total / steps;
  // The last step carried, and the step that collapsed.
  EXPECT_GE((step - 1) * per_step, c.lower * collapse) << "collapse at step " << step;
  EXPECT_LE(step * per_step, c.upper * collapse) << "collapse at step " << step;
}

// Measured collapse over the mechanism load: method 2, two elements a member, 1.005 (sway) and
// 1.010 (combined); 100 mm end elements under method 1, 1.020 in both. Each step adds 0.005.
// The graded mesh of 100 mm elements beside 1400 mm ones needs more conjugate-gradient
// iterations than 1.5 per free equation.
INSTANTIATE_TEST_SUITE_P(
    MeshesAndMechanisms, PortalCollapse,
    ::testing::Values(PortalCase{"two_elements_method_2_sway", false, 2, false, 0.99, 1.015},
                      PortalCase{"two_elements_method_2_combined", false, 2, true, 0.99, 1.015},
                      PortalCase{"end_elements_method_1_sway", true, 1, false, 0.99, 1.025},
                      PortalCase{"end_elements_method_1_combined", true, 1, true, 0.99, 1.025}),
    [](const ::testing::TestParamInfo<PortalCase>& info) { return std::string(info.param.name); });

}  // namespace
