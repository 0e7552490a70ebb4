// Which passes of the step loop assemble the mass matrix: a pass that keeps the matrix of an
// earlier pass must hold exactly what a fresh assembly would give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assembly.hpp"
#include "solution_fixture.hpp"

namespace {

using namespace solution_fixture;

std::vector<double> mass_of(const SolverState& s) {
  return std::vector<double>(s.store.mass_values.data(), s.store.mass_values.data() + s.store.lenk);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

TEST(PassMass, KeptWhereItCannotChangeAndNeverFormedForAStaticAnalysis) {
  struct Case {
    std::string name;
    int static_or_dynamic, incremental_theory;
  };
  const std::vector<Case> cases = {
      {"Newmark, total Lagrangian: the matrix of step 0 throughout", analysis_dynamic, theory_tlf},
      {"Newmark, updated Lagrangian: the frames turn, so every step", analysis_dynamic, theory_ulf},
      {"static: nothing reads the mass", analysis_static, theory_tlf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A cantilever swinging under a sudden tip load, large enough to turn its members.
    Model m = cantilever(3000.0, 4);
    m.section.rho = 7.85e-6;
    m.static_or_dynamic = c.static_or_dynamic;
    m.incremental_theory = c.incremental_theory;
    m.deformation_theory = deformation_finite;
    m.loads = {{5, {0.0, 0.0, 2000.0, 0.0, 0.0, 0.0}}};
    m.nstep = m.nloadsteps = 4;
    m.dt = 0.01;
    m.precision = precision_medium_high;
    auto s = prepare(m);
    std::vector<double> first;
    for (int k = 0; k <= 3; ++k) {
      pass(*s);
      const std::vector<double> kept = mass_of(*s);
      if (c.static_or_dynamic == analysis_static) {
        for (double v : kept) ASSERT_EQ(v, 0.0) << "step " << k;
        continue;
      }
      // The frames of this pass are still in place: assemble afresh on them and compare.
      assemble_mass(s->run, s->model, s->geom, s->work, s->store);
      EXPECT_TRUE(same_bits(kept, mass_of(*s))) << "step " << k;
      if (k == 0) first = kept;
      if (k == 3 && c.incremental_theory == theory_ulf) {
        EXPECT_FALSE(same_bits(first, kept)) << "the members were meant to turn";
      }
    }
  }
}

}  // namespace
