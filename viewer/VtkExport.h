// Export of every stage as a binary legacy VTK unstructured grid of two-node lines.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KivModelStructure.h"

// Writes ZEQ0000_bin.vtk, ZEQ0001_bin.vtk, ... in the current directory, one per stored stage of
// the model, fetched through its page buffer: what F10 does.
void ExportVtkFiles(KivModelStructure& model);

// Writes the file of the stage at 0-based position iStage; a file that cannot be created is
// skipped.
void write_vtk_file(std::int32_t iStage, const KivModelStructure::StageData& stage);

// Name of the file of a stage: "ZEQ" and the position in at least four digits, then "_bin.vtk".
std::string VtkFileName(std::int32_t iStage);

// The whole file image of one stage, as write_vtk_file writes it.
void BuildVtkImage(const KivModelStructure::StageData& stage, std::vector<char>& vImage);

// Reverses the byte order of a value in place, whatever its width.
template <class T>
bool swap_endian(T& value) {
  unsigned char* p = reinterpret_cast<unsigned char*>(&value);
  std::reverse(p, p + sizeof(T));
  return true;
}
