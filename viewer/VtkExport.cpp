// Export of every stage as a binary legacy VTK unstructured grid of two-node lines.
#include "VtkExport.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <locale>
#include <stdexcept>

namespace {

// The binary form of the format is big-endian whatever the machine.
template <class T>
void AppendBigEndian(std::vector<char>& vImage, T value) {
  static_assert(sizeof(T) == 4, "the export writes 4-byte values only");
  if constexpr (std::endian::native == std::endian::little) {
    swap_endian(value);
  }
  char by[sizeof(T)];
  std::memcpy(by, &value, sizeof(T));
  vImage.insert(vImage.end(), by, by + sizeof(T));
}

void AppendLine(std::vector<char>& vImage, const char* pszFormat, std::int32_t n1 = 0,
                std::int32_t n2 = 0) {
  char szLine[256];
  const int nLength = std::snprintf(szLine, sizeof(szLine), pszFormat, n1, n2);
  if (nLength > 0) {
    vImage.insert(vImage.end(), szLine, szLine + std::min<int>(nLength, sizeof(szLine) - 1));
  }
}

// From the first export on the viewer formats numbers in the user's own locale. A locale
// setting the system does not know leaves the current locale in place.
void UseUserLocale() {
  try {
    std::locale::global(std::locale(""));
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

std::string VtkFileName(std::int32_t iStage) {
  char szName[32];  // "ZEQ", at most 11 characters of the position, "_bin.vtk"
  std::snprintf(szName, sizeof szName, "ZEQ%04d_bin.vtk", static_cast<int>(iStage));
  return szName;
}

void BuildVtkImage(const KivModelStructure::StageData& stage, std::vector<char>& vImage) {
  const std::int32_t n = static_cast<std::int32_t>(stage.m_szNodeCount);
  const std::int32_t m = static_cast<std::int32_t>(stage.m_szElementCount);
  // A count beyond the arrays of the record would read past them: write only what is there.
  const std::int32_t nNodes = n <= 0 ? n
                                     : static_cast<std::int32_t>(std::min<std::uint64_t>(
                                           static_cast<std::uint64_t>(n), stage.m_vNode.size()));
  const std::int32_t nElements = m <= 0
                                     ? m
                                     : static_cast<std::int32_t>(std::min<std::uint64_t>(
                                           static_cast<std::uint64_t>(m), stage.m_vElement.size()));
  const std::size_t szNodes = nNodes > 0 ? static_cast<std::size_t>(nNodes) : 0;
  const std::size_t szElements = nElements > 0 ? static_cast<std::size_t>(nElements) : 0;

  vImage.clear();
  vImage.reserve(256 + 12 * szNodes + 16 * szElements);
  AppendLine(vImage, "# vtk DataFile Version 2.0\n");
  AppendLine(vImage, "Unstructured Grid Example 0\n");
  AppendLine(vImage, "BINARY\n");
  AppendLine(vImage, "DATASET UNSTRUCTURED_GRID\n");
  AppendLine(vImage, "FIELD FieldData 1\n");
  AppendLine(vImage, "TIME 1 1 float\n");
  AppendBigEndian(vImage, 0.0f);
  vImage.push_back('\n');

  AppendLine(vImage, "POINTS %d float\n", nNodes);
  for (std::size_t i = 0; i < szNodes; ++i) {
    const KivPoint& pt = stage.m_vNode[i];
    AppendBigEndian(vImage, static_cast<float>(pt.GetX()));
    AppendBigEndian(vImage, static_cast<float>(pt.GetY()));
    AppendBigEndian(vImage, static_cast<float>(pt.GetZ()));
  }
  vImage.push_back('\n');

  AppendLine(vImage, "CELLS %d %d\n", nElements,
             static_cast<std::int32_t>(3 * std::int64_t{nElements}));
  for (std::size_t i = 0; i < szElements; ++i) {
    const KivModelStructure::ElementData& elm = stage.m_vElement[i];
    AppendBigEndian(vImage, std::int32_t{2});
    AppendBigEndian(vImage, static_cast<std::int32_t>(elm.m_szNodeI));
    AppendBigEndian(vImage, static_cast<std::int32_t>(elm.m_szNodeJ));
  }
  vImage.push_back('\n');

  AppendLine(vImage, "CELL_TYPES %d\n", nElements);
  for (std::size_t i = 0; i < szElements; ++i) {
    AppendBigEndian(vImage, std::int32_t{3});  // the format's line cell
  }
  vImage.push_back('\n');
}

void write_vtk_file(std::int32_t iStage, const KivModelStructure::StageData& stage) {
  const std::string strName = VtkFileName(iStage);
  std::vector<char> vImage;
  BuildVtkImage(stage, vImage);
  UseUserLocale();

  std::FILE* pFile = std::fopen(strName.c_str(), "wb");
  if (pFile == nullptr) {
    return;  // the export goes on with the next stage
  }
  std::fwrite(vImage.data(), 1, vImage.size(), pFile);
  std::fclose(pFile);
}

void ExportVtkFiles(KivModelStructure& model) {
  // The position is a signed 32-bit number in the file name; the count is asked before every pass.
  for (std::int64_t i = 0; i <= INT32_MAX && static_cast<std::uint64_t>(i) < model.GetStageCount();
       ++i) {
    write_vtk_file(static_cast<std::int32_t>(i), model.GetStageData(static_cast<std::uint64_t>(i)));
  }
}
