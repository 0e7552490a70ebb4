// The entries of the Newmark step's effective matrix, formed from the tangent stiffness and the
// mass entry by entry: the step forms them, and the stop after a failed solve forms its diagonal
// again to name the degrees of freedom that cannot carry a solve.
#pragma once

#include "state.hpp"

// K_eff = K + M / (beta dt^2) + delta / (beta dt) C, with the Rayleigh damping C = a_m M + a_k K.
struct NewmarkMatrix {
  double a_m;
  double a_k;
  double beta_dt2;              // beta dt^2
  double damping_to_stiffness;  // delta / (beta dt)

  explicit NewmarkMatrix(const RunScalars& run)
      : a_m(run.rayleigh_mass),
        a_k(run.rayleigh_stiffness),
        beta_dt2(run.beta * (run.time_increment * run.time_increment)),
        damping_to_stiffness(run.delta / (run.beta * run.time_increment)) {}

  // The damping entry of a stiffness entry k and a mass entry m.
  double damping(double k, double m) const { return a_m * m + a_k * k; }
  // The effective entry, with c = damping(k, m).
  double effective(double k, double m, double c) const {
    return k + m / beta_dt2 + damping_to_stiffness * c;
  }
};
