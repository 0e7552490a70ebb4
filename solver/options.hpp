// The option codes of the input: the analysis, the element scheme and the solve it asks for.
#pragma once

#include <cstdint>

// Nothing checks that a code is one of these.
enum method_option : int32_t { method_conventional = 1, method_zeq = 2 };
enum incremental_theory_option : int32_t { theory_tlf = 1, theory_ulf = 2 };
enum deformation_theory_option : int32_t { deformation_infinitesimal = 1, deformation_finite = 2 };
enum elasto_plasticity_option : int32_t { plasticity_elastic = 1, plasticity_elasto_plastic = 2 };
enum mass_matrix_option : int32_t { mass_consistent = 1, mass_lumped = 2 };
enum static_or_dynamic_option : int32_t { analysis_static = 1, analysis_dynamic = 2 };
enum structure_option : int32_t { structure_truss = 1, structure_rahmen = 2 };
enum gravity_option : int32_t { gravity_none = 0, gravity_considered = 1 };
enum output_mode_option : int32_t { output_normal = 0, output_error_messages = 1 };
enum precision_option : int32_t {
  precision_high = 0,
  precision_medium_high = 1,
  precision_medium = 2,
  precision_low = 3
};
