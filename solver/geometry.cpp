// Element geometry: lengths and local frames of the members, their transformations, and the
// rotation of a member's frame over one step.
#include "geometry.hpp"

#include <cmath>
#include <string>

#include "model_checks.hpp"

namespace {

// A reference point this close to the member's line (the sine of the angle between the member
// and the line to the reference point) leaves axis 2 dominated by rounding, so the frame would
// be meaningless even though it is not exactly undefined.
constexpr double min_reference_sine = 1e-10;

// Stops the run for element e: the trace shows why in place of " O.K.", the console names it.
[[noreturn]] void reject_element(const RunScalars& run, RunFiles& files, int32_t e,
                                 const std::string& reason) {
  const std::string what = "element " + std::to_string(e) + ": " + reason;
  if (run.output_mode == output_error_messages) {
    const std::string message = rejection_message(files.input, RejectedAt::model, what);
    files.output.write_free({std::string_view(message)});
  }
  // The rejection drops the undeformed model held back since the report.
  reject_input(files.input, RejectedAt::model, what);
}

// Lengths and local frames from the input coordinates, with the transformation cleared.
void form_initial_frames(const RunScalars& run, const ModelTables& model, ElementGeometry& geom,
                         RunFiles& files) {
  RecordFile& output = files.output;
  const bool trace = run.output_mode == output_error_messages;
  if (trace) output.write_free({"-- Searching for input errors --"});

  for (int32_t e = 1; e <= run.nelem; ++e) {
    if (trace) output.write_free({"Element No. = ", e});

    const int32_t n1 = model.elem_table(e, 1);
    const int32_t n2 = model.elem_table(e, 2);
    const int32_t nr = model.elem_table(e, 3);
    double a[3], r[3];
    for (int k = 0; k < 3; ++k) {
      a[k] = model.input_xyz(n2, k + 1) - model.input_xyz(n1, k + 1);
      r[k] = model.input_xyz(nr, k + 1) - model.input_xyz(n1, k + 1);
    }

    const double L = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (!(L > 0.0)) {
      reject_element(run, files, e,
                     "end nodes " + std::to_string(n1) + " and " + std::to_string(n2) +
                         " lie at the same point (member length 0)");
    }
    // Squares of coordinates beyond about 1e154 mm overflow: such a frame cannot be formed.
    auto reject_out_of_range = [&] {
      reject_element(run, files, e,
                     "coordinates of nodes " + std::to_string(n1) + ", " + std::to_string(n2) +
                         " and reference point " + std::to_string(nr) +
                         " are too large to form the member's length and local axes");
    };
    if (!std::isfinite(L)) reject_out_of_range();
    geom.cur_length(e) = L;
    geom.init_length(e) = L;

    const double e3[3] = {a[0] / L, a[1] / L, a[2] / L};

    const double w[3] = {a[1] * r[2] - a[2] * r[1], a[2] * r[0] - a[0] * r[2],
                         a[0] * r[1] - a[1] * r[0]};
    const double wlen = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double rlen = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    if (!std::isfinite(wlen) || !std::isfinite(rlen)) reject_out_of_range();
    if (!(wlen > min_reference_sine * L * rlen)) {
      reject_element(run, files, e,
                     "reference point " + std::to_string(nr) +
                         " lies on the member's line, so its local axes are undefined");
    }
    const double e2[3] = {w[0] / wlen, w[1] / wlen, w[2] / wlen};

    const double e1[3] = {e2[1] * e3[2] - e2[2] * e3[1], e2[2] * e3[0] - e2[0] * e3[2],
                          e2[0] * e3[1] - e2[1] * e3[0]};

    for (int b = 1; b <= 3; ++b) {
      geom.dir_cos(e, 1, b) = e1[b - 1];
      geom.dir_cos(e, 2, b) = e2[b - 1];
      geom.dir_cos(e, 3, b) = e3[b - 1];
    }
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 12; ++j) geom.elem_transform(e, i, j) = 0.0;

    if (trace) output.write_free({" O.K."});
  }
  // Every member's frame is sound: the undeformed model may go to the stage files.
  files.post.release();
  files.eqs.release();
}

// Under the updated formulation each frame follows the member's rotation of the last step.
void rotate_frames(int32_t nelem, ElementGeometry& geom) {
  for (int32_t e = 1; e <= nelem; ++e) {
    double old[3][3];
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) old[a][b] = geom.dir_cos(e, a + 1, b + 1);
    for (int a = 1; a <= 3; ++a)
      for (int b = 1; b <= 3; ++b)
        geom.dir_cos(e, a, b) = geom.rot_increment(e, a, 1) * old[0][b - 1] +
                                geom.rot_increment(e, a, 2) * old[1][b - 1] +
                                geom.rot_increment(e, a, 3) * old[2][b - 1];
  }
}

}  // namespace

void compute_element_geometry(const RunScalars& run, const ModelTables& model,
                              ElementGeometry& geom, RunFiles& files) {
  if (run.istage == 0) {
    form_initial_frames(run, model, geom, files);
  } else if (run.incremental_theory == theory_ulf) {
    rotate_frames(run.nelem, geom);
  }

  // The same direction cosines turn the translations and the rotations of both ends.
  for (int32_t e = 1; e <= run.nelem; ++e)
    for (int k = 0; k < 4; ++k)
      for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 3; ++b)
          geom.elem_transform(e, 3 * k + a, 3 * k + b) = geom.dir_cos(e, a, b);
}

void compute_rotation_increment(int32_t e, const ElementVector& elem_increment,
                                ElementGeometry& geom, ResultantMatrix& resultant_rotation) {
  const double L = geom.cur_length(e);
  double e1[3], e2[3], e3[3], d[3], twist[3];
  for (int k = 0; k < 3; ++k) {
    e1[k] = geom.dir_cos(e, 1, k + 1);
    e2[k] = geom.dir_cos(e, 2, k + 1);
    e3[k] = geom.dir_cos(e, 3, k + 1);
    d[k] = elem_increment(7 + k) - elem_increment(1 + k);
    twist[k] = elem_increment(4 + k) + elem_increment(10 + k);
  }

  // The new chord, seen in the old local axes.
  const double c1 = d[0] * e1[0] + d[1] * e1[1] + d[2] * e1[2];
  const double c2 = d[0] * e2[0] + d[1] * e2[1] + d[2] * e2[2];
  const double c3 = L + (d[0] * e3[0] + d[1] * e3[1] + d[2] * e3[2]);

  const double rho = std::sqrt(c3 * c3 + c2 * c2);
  const double ell = std::sqrt(rho * rho + c1 * c1);
  const double cos_a = c3 / rho, sin_a = c2 / rho;
  const double cos_b = rho / ell, sin_b = c1 / ell;

  // Mean twist of the two ends about the old member axis.
  const double phi = 0.5 * (e3[0] * twist[0] + e3[1] * twist[1] + e3[2] * twist[2]);
  const double sin_p = std::sin(phi), cos_p = std::cos(phi);

  double R[3][3];
  R[0][0] = cos_p * cos_b;
  R[0][1] = sin_p * cos_a - cos_p * sin_a * sin_b;
  R[0][2] = -sin_p * sin_a - cos_p * cos_a * sin_b;
  R[1][0] = -sin_p * cos_b;
  R[1][1] = cos_p * cos_a + sin_p * sin_a * sin_b;
  R[1][2] = -cos_p * sin_a + sin_p * cos_a * sin_b;
  R[2][0] = sin_b;
  R[2][1] = sin_a * cos_b;
  R[2][2] = cos_a * cos_b;

  for (int a = 1; a <= 3; ++a)
    for (int b = 1; b <= 3; ++b) geom.rot_increment(e, a, b) = R[a - 1][b - 1];

  // Moments (Mx, My, Mt) turn with the frame; the axial force keeps its axis' stretch factor.
  resultant_rotation.fill(0.0);
  resultant_rotation(1, 1) = R[0][0];
  resultant_rotation(1, 2) = R[0][1];
  resultant_rotation(1, 4) = R[0][2];
  resultant_rotation(2, 1) = R[1][0];
  resultant_rotation(2, 2) = R[1][1];
  resultant_rotation(2, 4) = R[1][2];
  resultant_rotation(3, 3) = R[2][2];
  resultant_rotation(4, 1) = R[2][0];
  resultant_rotation(4, 2) = R[2][1];
  resultant_rotation(4, 4) = R[2][2];
}
