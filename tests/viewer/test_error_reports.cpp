// The console error report: its block, the assertion message and the 1023-character limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "KivFunc.h"
#include "KivReportSites.h"
#include "viewer_test_support.h"

namespace {

TEST(ErrorReport, AssertionBlockCarriesFileFunctionLineAndCondition) {
  testing::internal::CaptureStdout();
  Kiv::AssertionFailed("KivModelStructure.h", "KivModelStructure::Init", 181, "bState",
                       "SYSTEM ERROR");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FATAL ERROR\n"
            "  FILE     : KivModelStructure.h\n"
            "  FUNCTION : KivModelStructure::Init\n"
            "  LINE     : 181\n"
            "  MESSAGE  : Assertion failed.(EXPR: bState )\n"
            "SYSTEM ERROR\n"
            "\n");
}

// The reports are what the user sees of a failed check: each site keeps its source name,
// function, line and condition text wherever its code lives.
TEST(ErrorReport, EveryCheckSiteReportsItsSourceFunctionLineAndCondition) {
  namespace Site = Kiv::Site;
  const std::string kModel = "KivModelStructure.cpp";
  const std::string kModelHeader = "KivModelStructure.h";
  const std::string kCreate = "KivModelStructure::createBinaryFile";
  struct Row {
    const Kiv::ReportSite& site;
    std::string strFile;
    std::string strFunction;
    int nLine;
    std::string strExpr;
  };
  const Row rows[] = {
      {Site::kFileSizeOpen, "KivFunc.h", "Kiv::GetFileSize", 38, "ifs.is_open()"},
      {Site::kCreateBands, kModel, kCreate, 56, "bState"},
      {Site::kCreatePostFail, kModel, kCreate, 79, "!filePostOut.fail()"},
      {Site::kCreatePostOpen, kModel, kCreate, 80, "filePostOut.is_open()"},
      {Site::kCreateEqsFail, kModel, kCreate, 95, "!fileEqsOut.fail()"},
      {Site::kCreateEqsOpen, kModel, kCreate, 96, "fileEqsOut.is_open()"},
      {Site::kCreateTmpFail, kModel, kCreate, 97, "!filePostTmp.fail()"},
      {Site::kCreateTmpOpen, kModel, kCreate, 98, "filePostTmp.is_open()"},
      {Site::kCreateElementCount, kModel, kCreate, 127, "token != nullptr"},
      {Site::kCreateNodeCount, kModel, kCreate, 133, "token != nullptr"},
      {Site::kCreateTime, kModel, kCreate, 139, "token != nullptr"},
      {Site::kCreateInputFail, kModel, kCreate, 302, "!m_fInput.fail()"},
      {Site::kCreateInputOpen, kModel, kCreate, 303, "m_fInput.is_open()"},
      {Site::kBuffSlots, kModel, "KivModelStructure::initializeBuff", 327,
       "m_szStageCountInBuff > 0"},
      {Site::kStageLoad, kModel, "KivModelStructure::GetStageData", 387, "bState"},
      {Site::kBandsFail, kModel, "KivModelStructure::readColorRange", 433, "!fileColor.fail()"},
      {Site::kBandsOpen, kModel, "KivModelStructure::readColorRange", 434, "fileColor.is_open()"},
      {Site::kColorBand, kModelHeader, "KivModelStructure::GetColorRange", 100,
       "icolor >= 0 && icolor < m_clr.size()"},
      {Site::kColorComponent, kModelHeader, "KivModelStructure::GetColorRange", 101,
       "iRgb >= 0 && iRgb < 3"},
      {Site::kTmpDelete, kModelHeader, "KivModelStructure::~KivModelStructure", 155, "nState == 0"},
      {Site::kInitConvert, kModelHeader, "KivModelStructure::Init", 181, "bState"},
      {Site::kInitBuffer, kModelHeader, "KivModelStructure::Init", 187, "bState"},
      {Site::kInitFirstPage, kModelHeader, "KivModelStructure::Init", 193, "bState"},
      {Site::kTmpSizeFail, kModelHeader, "KivModelStructure::GetTmpFileSize", 251,
       "!m_fInput.fail()"},
      {Site::kTmpSizeOpen, kModelHeader, "KivModelStructure::GetTmpFileSize", 252,
       "m_fInput.is_open()"},
      {Site::kArcOpposite, "KivQuaternion.h", "KivQuaternion::SetArc", 305, "rTmp1"},
      {Site::kAngleAbove, "KivQuaternion.h", "KivQuaternion::GetAngleRad", 453, "m_rW <= 1.0"},
      {Site::kAngleBelow, "KivQuaternion.h", "KivQuaternion::GetAngleRad", 454, "m_rW >= - 1.0"},
      {Site::kPointDivide, "KivPoint.cpp", "KivPoint::operator /=", 99, "rDiv != 0.0"},
      {Site::kPointUnit, "KivPoint.cpp", "KivPoint::Unit", 117, "rLength"},
      {Site::kMouseButton, "Pelmarond.cpp", "mouse_click", 410, "button == 0x0001"},
      // The checks the viewer adds: a band line without its five fields, a stage larger than the
      // page buffer, a stage asked for without a page buffer.
      {Site::kBandTokens, kModel, "KivModelStructure::readColorRange", 55, "nToken == 5"},
      {Site::kCreateStageSize, kModel, kCreate, 122, "stage record size <= m_szBuffSize"},
      {Site::kStageNoBuffer, kModel, "KivModelStructure::GetStageData", 387, "bState"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.strFunction + " " + std::to_string(row.nLine));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Kiv::Verify(true, row.site));
    EXPECT_FALSE(Kiv::Verify(false, row.site));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              viewer_test::Report(row.strFile, row.strFunction, row.nLine, row.strExpr));
  }
}

TEST(ErrorReport, MessageLimits) {
  const std::string str1023(1023, 'm');
  testing::internal::CaptureStdout();
  Kiv::FatalError("f", "g", 7, "%s", str1023.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FATAL ERROR\n  FILE     : f\n  FUNCTION : g\n  LINE     : 7\n  MESSAGE  : " + str1023 +
                "\n\n");

  // An assertion's own message that does not fit is dropped; the report goes on.
  const std::string str1024(1024, 'm');
  testing::internal::CaptureStdout();
  Kiv::AssertionFailed("f", "g", 7, "x > 0", "%s", str1024.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FATAL ERROR\n  FILE     : f\n  FUNCTION : g\n  LINE     : 7\n"
            "  MESSAGE  : Assertion failed.(EXPR: x > 0 )\n\n\n");
}

TEST(ErrorReportDeathTest, OversizedReportStopsWithStatusOne) {
  const std::string str1024(1024, 'm');
  EXPECT_EXIT(
      {
        dup2(2, 1);
        Kiv::FatalError("f", "g", 7, "%s", str1024.c_str());
      },
      testing::ExitedWithCode(1), "^buffer size is too small\n$");
}

TEST(SplitPath, DriveDirectoryNameExtension) {
  struct Case {
    const char* pszPath;
    const char* pszDrive;
    const char* pszDir;
    const char* pszName;
    const char* pszExt;
  };
  const Case cases[] = {
      {"post.out", "", "", "post", ".out"},
      {"run/a/post.out", "", "run/a/", "post", ".out"},
      {"/tmp/x.y/ZEQ", "", "/tmp/x.y/", "ZEQ", ""},
      {"C:\\runs\\post.out", "C:", "\\runs\\", "post", ".out"},
  };
  for (const Case& c : cases) {
    std::string strDrive = "?", strDir = "?", strName = "?", strExt = "?";
    ASSERT_TRUE(Kiv::SplitPath(c.pszPath, strDrive, strDir, strName, strExt)) << c.pszPath;
    EXPECT_EQ(strDrive, c.pszDrive) << c.pszPath;
    EXPECT_EQ(strDir, c.pszDir) << c.pszPath;
    EXPECT_EQ(strName, c.pszName) << c.pszPath;
    EXPECT_EQ(strExt, c.pszExt) << c.pszPath;
  }
  std::string strDrive = "d", strDir = "dir", strName = "n", strExt = "e";
  EXPECT_FALSE(Kiv::SplitPath(std::string(256, 'a') + ".out", strDrive, strDir, strName, strExt));
  EXPECT_EQ(strDir + strName + strExt, "dirne");
}

TEST(GetFileSize, SizeOrReportedZero) {
  viewer_test::ScratchDir dir;
  viewer_test::WriteFile(dir / "a.txt", std::string(1234, 'x'));
  EXPECT_EQ(Kiv::GetFileSize(dir / "a.txt"), 1234u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Kiv::GetFileSize(dir / "missing"), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            viewer_test::Report("KivFunc.h", "Kiv::GetFileSize", 38, "ifs.is_open()"));
}

}  // namespace
