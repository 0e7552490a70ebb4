// VTK export: the exact big-endian bytes of a stage, file names, and the export of every stage.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KivModelStructure.h"
#include "VtkExport.h"
#include "viewer_test_support.h"

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

// Appends the characters of a std::string. A const char* such as kHeader converts to a string that
// stops at its first zero byte, so binary values containing 0x00 must go through the
// initializer-list overload below.
void Append(Bytes& v, const std::string& str) { v.insert(v.end(), str.begin(), str.end()); }
void Append(Bytes& v, std::initializer_list<unsigned char> by) { v.insert(v.end(), by); }

// Fixed text every expected image starts with; the four bytes of the TIME value and a line feed
// follow it directly.
const char* const kHeader =
    "# vtk DataFile Version 2.0\n"
    "Unstructured Grid Example 0\n"
    "BINARY\n"
    "DATASET UNSTRUCTURED_GRID\n"
    "FIELD FieldData 1\n"
    "TIME 1 1 float\n";

// Sets only the two node indices and the kind; every other element field keeps its default.
KivModelStructure::ElementData Element(std::uint64_t szNodeI, std::uint64_t szNodeJ,
                                       std::int32_t nKind) {
  KivModelStructure::ElementData elm;
  elm.m_szNodeI = szNodeI;
  elm.m_szNodeJ = szNodeJ;
  elm.m_nKind = nKind;
  return elm;
}

// A page-buffer slot: its arrays are longer than the stage it holds, as after a larger stage.
KivModelStructure::StageData TwoNodeStage() {
  // The counts say two nodes and one element while the vectors hold three and two, so the expected
  // bytes show that export stops at the counts and ignores the leftover entries.
  KivModelStructure::StageData stage;
  stage.m_fTime = 1.5f;
  stage.m_szNodeCount = 2;
  stage.m_szElementCount = 1;
  // 0.1 is not exact as a single, 1.0e6 needs a large exponent and -0.0 checks that the sign bit
  // survives the narrowing to float.
  stage.m_vNode = {KivPoint(0.1, -2.5, 1.0e6), KivPoint(3.0, 0.0, -0.0), KivPoint(9.0, 9.0, 9.0)};
  stage.m_vElement = {Element(1, 0, 1 /* fractured: hidden on screen, still exported */),
                      Element(7, 7, 0)};
  return stage;
}

// BuildVtkImage fills chars; copying them into unsigned bytes lets the images compare directly
// with the byte lists written in hex.
Bytes Image(const KivModelStructure::StageData& stage) {
  std::vector<char> vImage;
  BuildVtkImage(stage, vImage);
  return Bytes(vImage.begin(), vImage.end());
}

Bytes ReadFile(const fs::path& path) {
  const std::string strBytes = viewer_test::ReadFile(path);
  return Bytes(strBytes.begin(), strBytes.end());
}

TEST(VtkImage, TwoNodesOneElementGiveTheExactBytes) {
  Bytes expected;
  Append(expected, kHeader);
  Append(expected, {0x00, 0x00, 0x00, 0x00, '\n'});  // TIME is 0.0 whatever the stage's time
  Append(expected, "POINTS 2 float\n");
  Append(expected, {0x3D, 0xCC, 0xCC, 0xCD});  // 0.1 rounded to the nearest single
  Append(expected, {0xC0, 0x20, 0x00, 0x00});  // -2.5
  Append(expected, {0x49, 0x74, 0x24, 0x00});  // 1.0e6
  Append(expected, {0x40, 0x40, 0x00, 0x00});  // 3.0
  Append(expected, {0x00, 0x00, 0x00, 0x00});  // 0.0
  Append(expected, {0x80, 0x00, 0x00, 0x00});  // -0.0 keeps its sign
  Append(expected, "\n");
  // One cell and three integers in all: the cell's node count followed by its two node indices.
  Append(expected, "CELLS 1 3\n");
  Append(expected, {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, '\n'});
  Append(expected, "CELL_TYPES 1\n");
  // Cell type 3 is the VTK line cell; the element's kind does not change it.
  Append(expected, {0x00, 0x00, 0x00, 0x03, '\n'});

  EXPECT_EQ(Image(TwoNodeStage()), expected);
}

// Each record that has no data still writes the line feed that closes it.
TEST(VtkImage, EmptyRecordsKeepOnlyTheirClosingLineFeed) {
  Bytes coordinates;
  Append(coordinates, {0x3D, 0xCC, 0xCC, 0xCD, 0xC0, 0x20, 0x00, 0x00, 0x49, 0x74, 0x24, 0x00,
                       0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00});
  struct Case {
    const char* pszName;
    std::uint64_t szNodes;
    std::uint64_t szElements;
    const char* pszPoints;
    const Bytes* pCoordinates;
  };
  const Bytes none;
  const Case cases[] = {
      {"no elements", 2, 0, "POINTS 2 float\n", &coordinates},
      {"nothing at all", 0, 0, "POINTS 0 float\n", &none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    KivModelStructure::StageData stage = TwoNodeStage();
    // Only the counts change; the vectors still hold TwoNodeStage's data, which must not appear
    // beyond the counts.
    stage.m_szNodeCount = c.szNodes;
    stage.m_szElementCount = c.szElements;
    Bytes expected;
    Append(expected, kHeader);
    Append(expected, {0x00, 0x00, 0x00, 0x00, '\n'});
    Append(expected, c.pszPoints);
    expected.insert(expected.end(), c.pCoordinates->begin(), c.pCoordinates->end());
    // The line feed closing the points data, then each empty record's header followed by its own
    // closing line feed.
    Append(expected, "\nCELLS 0 0\n\nCELL_TYPES 0\n\n");
    EXPECT_EQ(Image(stage), expected);
  }
}

TEST(VtkImage, FileNameCarriesThePositionInAtLeastFourDigits) {
  // The position is zero-padded to four digits; 12345 takes five digits and is not cut.
  const std::pair<std::int32_t, const char*> cases[] = {{0, "ZEQ0000_bin.vtk"},
                                                        {7, "ZEQ0007_bin.vtk"},
                                                        {1234, "ZEQ1234_bin.vtk"},
                                                        {12345, "ZEQ12345_bin.vtk"}};
  for (const auto& [iStage, pszName] : cases) {
    EXPECT_EQ(VtkFileName(iStage), pszName);
  }
}

// swap_endian reverses the bytes in place for 2-, 4- and 8-byte values and reports true for each.
TEST(VtkImage, SwapEndianReversesAnyWidth) {
  std::uint16_t u16 = 0x1234;
  std::uint32_t u32 = 0x01020304;
  std::uint64_t u64 = 0x0102030405060708ull;
  EXPECT_TRUE(swap_endian(u16));
  EXPECT_TRUE(swap_endian(u32));
  EXPECT_TRUE(swap_endian(u64));
  EXPECT_EQ(u16, 0x3412);
  EXPECT_EQ(u32, 0x04030201u);
  EXPECT_EQ(u64, 0x0807060504030201ull);
}

// Each case runs in a child process: it changes the directory or the locale.
class VtkExportFiles : public ::testing::Test {
 protected:
  // Declared before m_dir so it is constructed first: members initialise in declaration order, and
  // m_dir reads its path.
  viewer_test::ScratchDir m_scratch;
  const fs::path m_dir = m_scratch.path();
};

// The 4000-byte old file is longer than the image, so an equal read-back proves the export
// truncates. chdir happens in the death-test child, so the parent's directory is untouched, and
// exit code 2 marks a chdir failure rather than an export failure.
TEST_F(VtkExportFiles, WritesIntoTheCurrentDirectoryAndCutsAnOldFile) {
  viewer_test::WriteFile(m_dir / "ZEQ0003_bin.vtk", std::string(4000, 'x'));
  EXPECT_EXIT(
      {
        if (::chdir(m_dir.c_str()) != 0) std::_Exit(2);
        write_vtk_file(3, TwoNodeStage());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(m_dir / "ZEQ0003_bin.vtk"), Image(TwoNodeStage()));
}

TEST_F(VtkExportFiles, UnwritableFileIsSkippedSilently) {
  // A directory named like file 0 makes that open fail. The "^$" pattern requires the child's
  // stderr to be empty, and file 1 must still be written afterwards.
  fs::create_directories(m_dir / "ZEQ0000_bin.vtk");  // a directory where the file should go
  EXPECT_EXIT(
      {
        if (::chdir(m_dir.c_str()) != 0) std::_Exit(2);
        write_vtk_file(0, TwoNodeStage());
        write_vtk_file(1, TwoNodeStage());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^$");
  EXPECT_EQ(ReadFile(m_dir / "ZEQ0001_bin.vtk"), Image(TwoNodeStage()));
}

// After the first export numbers are formatted in the user's locale; the files never change.
TEST_F(VtkExportFiles, ExportSwitchesToTheUserLocaleAndKeepsTheBytes) {
  const fs::path locales = m_dir / "locales";
  fs::create_directories(locales);
  // Builds a German locale inside the scratch directory so the test depends on no installed
  // locale; when localedef is missing or fails, the test is skipped.
  const std::string strCommand =
      "localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  if (std::system(strCommand.c_str()) != 0 || !fs::exists(locales / "de_DE.UTF-8")) {
    GTEST_SKIP() << "no German locale can be built here";
  }
  // Before the export, printf still uses the C locale and prints "1.50000". After it, LC_ALL is in
  // force and the comma in "1,50000" shows the switch; exit 3 marks either mismatch.
  EXPECT_EXIT(
      {
        if (::chdir(m_dir.c_str()) != 0) std::_Exit(2);
        ::setenv("LOCPATH", locales.c_str(), 1);
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        char szBefore[32];
        std::snprintf(szBefore, sizeof(szBefore), "%.5f", 1.5);
        write_vtk_file(0, TwoNodeStage());
        char szAfter[32];
        std::snprintf(szAfter, sizeof(szAfter), "%.5f", 1.5);
        std::_Exit(std::string(szBefore) == "1.50000" && std::string(szAfter) == "1,50000" ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  // The bytes match the image built in the parent's C locale, so the binary data does not depend
  // on the locale.
  EXPECT_EQ(ReadFile(m_dir / "ZEQ0000_bin.vtk"), Image(TwoNodeStage()));
}

// A locale setting the system does not know must not end the viewer; the export goes on.
TEST_F(VtkExportFiles, UnknownUserLocaleKeepsTheCurrentOne) {
  // An unknown LC_ALL must not end the child; both exports still run and printf keeps the point,
  // exit 3 otherwise.
  EXPECT_EXIT(
      {
        if (::chdir(m_dir.c_str()) != 0) std::_Exit(2);
        ::setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);
        write_vtk_file(0, TwoNodeStage());
        write_vtk_file(1, TwoNodeStage());
        char szAfter[32];
        std::snprintf(szAfter, sizeof(szAfter), "%.1f", 1.5);
        std::_Exit(std::string(szAfter) == "1.5" ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(m_dir / "ZEQ0000_bin.vtk"), Image(TwoNodeStage()));
  EXPECT_EQ(ReadFile(m_dir / "ZEQ0001_bin.vtk"), Image(TwoNodeStage()));
}

// Three stages whose second node moves to x = 1, 2, 3, paged through a buffer of one stage.
TEST_F(VtkExportFiles, EveryStageIsExportedThroughThePageBuffer) {
  {
    std::ofstream post(m_dir / "post.out", std::ios::binary);
    std::ofstream eqs(m_dir / "eqs.out", std::ios::binary);
    // Each stage's header line carries a time of 0.0, 0.5 or 1.0; node 2's x is written as
    // 0.k0000E+01, which is k, and its z is 2.5.
    for (int k = 1; k <= 3; ++k) {
      char szLine[128];
      std::snprintf(szLine, sizeof(szLine), "%8d%8d %12.5f\r\n", 1, 2, 0.5 * (k - 1));
      post << szLine << "      1      2\r\n"
           << "      1  0.00000E+00  0.00000E+00  0.00000E+00\r\n";
      std::snprintf(szLine, sizeof(szLine), "      2  0.%d0000E+01  0.00000E+00  0.25000E+01\r\n",
                    k);
      post << szLine;
      eqs << "  0.200000000000000       0.200000000000000     \r\n";
    }
    std::ofstream color(m_dir / "color_range.txt");
    color << "0.0 1.0 0 0 255\n1.0 100.0 255 0 0\n";
  }
  EXPECT_EXIT(
      {
        if (::chdir(m_dir.c_str()) != 0) std::_Exit(2);
        KivModelStructure model;
        // A budget of one stage record: every stage reloads the page.
        if (!model.Init("post.out", "zeq.tmp", 68 + 40 + 2 * 24)) std::_Exit(4);
        if (model.GetStageCountInBuff() != 1) std::_Exit(5);
        ExportVtkFiles(model);
        std::_Exit(model.GetFirstStageInBuff() == 2 ? 0 : 6);  // the last stage's page
      },
      ::testing::ExitedWithCode(0), "");
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    KivModelStructure::StageData stage;
    stage.m_szNodeCount = 2;
    stage.m_szElementCount = 1;
    // The expected stage leaves m_fTime at its default because the image always writes TIME as
    // 0.0. The file's one-based element nodes 1 and 2 appear as zero-based 0 and 1.
    stage.m_vNode = {KivPoint(0.0, 0.0, 0.0), KivPoint(k, 0.0, 2.5)};
    stage.m_vElement = {Element(0, 1, 0)};
    EXPECT_EQ(ReadFile(m_dir / VtkFileName(k - 1)), Image(stage));
  }
  // Three stages give exactly three files; none is written past the last stage.
  EXPECT_FALSE(fs::exists(m_dir / "ZEQ0003_bin.vtk"));
}

}  // namespace
