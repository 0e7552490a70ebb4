// Strain and gradient operators of the two-node cubic beam, and its integration points.
#pragma once

#include <cstdint>

#include "element_matrices.hpp"
#include "state.hpp"

// Where an element's operator is formed: element e, its integration point pt (1 or 2), whose
// accumulated state the operator uses, and the natural coordinate xi (-1 at end I, +1 at end J)
// at which that point lies in the computation at hand.
struct ElementPoint {
  int32_t e;
  int32_t pt;
  double xi;
};

void gradient_operator(int32_t e, double xi, int32_t incremental_theory,
                       const ElementGeometry& geom, ElementOperator& G);
// strain_displacement_matrix: B, from the twelve global increments of the element's end nodes
// to the increments of curvature about local axes 1 and 2, axial strain and twist rate.
//   point   the element, its integration point and the natural coordinate.
//   run     deformation_theory and incremental_theory: finite deformation under the total
//           Lagrangian formulation adds the terms of the point's accumulated gradients.
//   model   the element's section row, for (Ix + Iy) / A.
//   geom    cur_length and elem_transform of the element.
//   points  point_gradient of the point, as the previous step left it.
//   B       out, written whole: 4 x 12, columns in the element's degree-of-freedom order.
void strain_displacement_matrix(const ElementPoint& point, const RunScalars& run,
                                const ModelTables& model, const ElementGeometry& geom,
                                const PointState& points, ElementOperator& B);
void init_integration_points(int32_t nelem, int32_t method, PointState& points);
