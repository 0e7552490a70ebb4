// Element tangent stiffness, and the elasto-plastic law of the stress resultants.
#pragma once

#include <cstdint>

#include "element_matrices.hpp"
#include "state.hpp"

// The plastic flow of a point on the yield surface f = (Mx/Mpx)^2 + (My/Mpy)^2 + (N/Np)^2, from
// which the stress update takes the plastic multiplier.
struct PlasticFlow {
  Table<double, 3> yield_gradient;  // a = (2 Mx / Mpx^2, 2 My / Mpy^2, 2 N / Np^2)
  Table<double, 3> flow_vector;     // the first three components of D_e a
  double flow_denominator;          // h = E Et / (E - Et) / A + a . D_e a
};
// elastoplastic_matrix: the resultant law D of integration point pt of element e, rows and
// columns in resultant order Mx, My, N, Mt.
//   e, pt   the element and its point.
//   model   the element's material-section row and plastic capacities.
//   points  plastic_state and point_stress of the point, before this step's update.
//   D       out, written whole: the elastic D_e = diag(E Ix, E Iy, E A, G J) at a point in a
//           state below state_yielded; at a yielded or plastic point D_e less the plastic flow
//           term over (Mx, My, N), torsion staying elastic.
//   flow    out, written only at a yielded or plastic point; elsewhere it keeps what an
//           earlier call left.
void elastoplastic_matrix(int32_t e, int32_t pt, const ModelTables& model, const PointState& points,
                          ResultantMatrix& D, PlasticFlow& flow);
// compute_element_stiffness: the tangent stiffness of element e in global axes, every entry;
// with `entries`, only the entries listed, each to the same bits, the others left as they were.
void compute_element_stiffness(int32_t e, const RunScalars& run, const ModelTables& model,
                               const ElementGeometry& geom, const PointState& points,
                               ElementMatrix& elem_stiffness);
void compute_element_stiffness(int32_t e, const RunScalars& run, const ModelTables& model,
                               const ElementGeometry& geom, const PointState& points,
                               const StoredEntries& entries, ElementMatrix& elem_stiffness);
