// Checks of the model as read from the input: values outside what the tables hold or mean, and
// models the sparse store or the resultant law cannot take. Every rejection goes through one
// routine, which names the input file as its reader knows it.
#pragma once

#include <cstdint>
#include <string>

#include "free_form_reader.hpp"
#include "state.hpp"

// Where a rejection points: at the value just read (its line, group and text), or at the model
// as a whole once it is read.
enum class RejectedAt { value_read, model };

// The diagnostic of a rejection.
std::string rejection_message(const FreeFormReader& in, RejectedAt at, const std::string& what);
// Ends the run with exit_value_rejected and that diagnostic.
[[noreturn]] void reject_input(const FreeFormReader& in, RejectedAt at, const std::string& what);

// ---- Values, checked as they are read ------------------------------------------------------
// A node, point, row or degree-of-freedom number must name an entry of its table.
int32_t check_range(const FreeFormReader& in, int32_t value, int32_t low, int32_t high,
                    const char* what);
// A count of entries must fit its table and cannot be below zero: elements and nodes are
// counted in every stage header of the result files, which no reader accepts with a count
// below zero, and a negative count of load lines, rows or restraints leaves the lines meant
// for its group to be misread as the next one.
int32_t check_count(const FreeFormReader& in, int32_t value, int32_t capacity, const char* what);
// An element value is read as a real and truncated toward zero.
int32_t truncated(const FreeFormReader& in, double v, int32_t low, int32_t high, const char* what);
// A negative number of outputs is taken by its size, which must leave a whole output interval.
void check_output_count(const FreeFormReader& in, int32_t nstep, int32_t nout);
// A Newmark step needs beta and the time increment above zero.
void check_positive(const FreeFormReader& in, bool needed, double value, const char* what);

// ---- The model as a whole ------------------------------------------------------------------
// Rejects, before anything is numbered, a model the sparse store cannot represent: restraints
// outside the model or repeated, elements outside the model or with one node at both ends,
// nodes with a free degree of freedom that no element touches.
void check_model_topology(const RunScalars& run, const ModelTables& model,
                          const FreeFormReader& in);
// Rejects, in an elasto-plastic analysis, a material-section row used by an element whose
// tangent modulus equals its Young's modulus (the hardening term would divide by zero).
// Called by read_input once the elements are read, while elasto_plasticity is known.
void check_material_rows(int32_t elasto_plasticity, const RunScalars& run, const ModelTables& model,
                         const FreeFormReader& in);
