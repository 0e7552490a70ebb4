// The console error report: its block, the block of every site, the assertion message and the
// 1023-character limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "KivFunc.h"
#include "KivReportSites.h"
#include "report_blocks.h"
#include "viewer_test_support.h"

namespace {

// The condition is printed between "(EXPR: " and " )", with a space before the closing
// parenthesis, and the caller's own message gets a line of its own, followed by a blank line.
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

// Every site prints its block of the fixture, the text a user sees of its report. A check prints
// through Verify; a plain report (no condition) prints its heading and message, both shown by its
// real failure in the tests of the conversion, at the site's source name, function and line.
TEST(ErrorReport, EverySitePrintsItsBlockOfTheFixture) {
// Stringizing the member name makes the fixture key and the Kiv::Site member the same identifier,
// so a rename on one side fails this test.
#define SITE(name) \
  { #name, Kiv::Site::name }
  const struct {
    const char* pszName;
    // A reference member binds straight to each Kiv::Site object, so the check runs against the
    // live site data and not a copy.
    const Kiv::ReportSite& site;
  } sites[] = {
      SITE(kFileSizeOpen),       SITE(kCreateBands),     SITE(kCreatePostFail),
      SITE(kCreatePostOpen),     SITE(kCreateEqsFail),   SITE(kCreateEqsOpen),
      SITE(kCreateTmpFail),      SITE(kCreateTmpOpen),   SITE(kCreateStageSize),
      SITE(kCreateElementCount), SITE(kCreateNodeCount), SITE(kCreateTime),
      SITE(kCreateResultsStop),  SITE(kCreateInputFail), SITE(kCreateInputOpen),
      SITE(kBandTokens),         SITE(kBandsFail),       SITE(kBandsOpen),
      SITE(kBuffSlots),          SITE(kStageNoBuffer),   SITE(kStageLoad),
      SITE(kColorBand),          SITE(kColorComponent),  SITE(kTmpDelete),
      SITE(kInitConvert),        SITE(kInitBuffer),      SITE(kInitFirstPage),
      SITE(kInitOutOfMemory),    SITE(kTmpSizeFail),     SITE(kTmpSizeOpen),
      SITE(kArcOpposite),        SITE(kAngleAbove),      SITE(kAngleBelow),
      SITE(kPointDivide),        SITE(kPointUnit),       SITE(kMouseButton),
  };
#undef SITE
  std::vector<std::string> vNames;
  for (const auto& s : sites) {
    SCOPED_TRACE(s.pszName);
    // Names are collected in table order, so the fixture's blocks must appear in this same order
    // for the final comparison to pass.
    vNames.push_back(s.pszName);
    const std::string strBlock = viewer_test::Block(s.pszName);
    testing::internal::CaptureStdout();
    if (s.site.pszExpr != nullptr) {
      // Verify returns its condition and prints only when it is false, so the captured text holds
      // exactly one block.
      EXPECT_TRUE(Kiv::Verify(true, s.site));
      EXPECT_FALSE(Kiv::Verify(false, s.site));
    } else {
      const std::string strHeading = strBlock.substr(0, strBlock.find('\n'));
      // Adding 11 skips the whole "MESSAGE  : " prefix (seven letters, two spaces, colon, space),
      // and the message runs to the next newline.
      const std::size_t nMessage = strBlock.find("MESSAGE  : ") + 11;
      const std::string strMessage =
          strBlock.substr(nMessage, strBlock.find('\n', nMessage) - nMessage);
      // Any heading other than WARNING is sent through FatalError.
      if (strHeading == "WARNING")
        Kiv::Warning(s.site.pszFile, s.site.pszFunction, s.site.nLine, "%s", strMessage.c_str());
      else
        Kiv::FatalError(s.site.pszFile, s.site.pszFunction, s.site.nLine, "%s", strMessage.c_str());
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), strBlock);
  }
  // No block of the fixture stands for a site that is gone.
  std::vector<std::string> vFixture;
  // Comparing whole ordered lists catches an extra fixture block, a missing one and a reordering
  // alike.
  for (const auto& block : viewer_test::FixtureBlocks()) vFixture.push_back(block.first);
  EXPECT_EQ(vFixture, vNames);
}

TEST(ErrorReport, MessageLimits) {
  // A 1023-character message still fits, so it is printed whole.
  const std::string str1023(1023, 'm');
  testing::internal::CaptureStdout();
  Kiv::FatalError("f", "g", 7, "%s", str1023.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FATAL ERROR\n  FILE     : f\n  FUNCTION : g\n  LINE     : 7\n  MESSAGE  : " + str1023 +
                "\n\n");

  // An assertion's own message that does not fit is dropped; the report goes on.
  const std::string str1024(1024, 'm');
  testing::internal::CaptureStdout();
  // A 1024-character assertion message is dropped, leaving the empty message line and the closing
  // blank line: three newlines after the MESSAGE line.
  Kiv::AssertionFailed("f", "g", 7, "x > 0", "%s", str1024.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "FATAL ERROR\n  FILE     : f\n  FUNCTION : g\n  LINE     : 7\n"
            "  MESSAGE  : Assertion failed.(EXPR: x > 0 )\n\n\n");
}

TEST(ErrorReportDeathTest, OversizedReportStopsWithStatusOne) {
  const std::string str1024(1024, 'm');
  // EXPECT_EXIT matches its regex against stderr, so stdout is pointed at stderr. A FatalError
  // whose message is too long then prints only the size notice and exits with status 1.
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
  // A drive is split off only before a colon. The directory keeps its trailing separator, either /
  // or \. A dot inside the directory, as in "x.y/", does not start an extension.
  const Case cases[] = {
      {"post.out", "", "", "post", ".out"},
      {"run/a/post.out", "", "run/a/", "post", ".out"},
      {"/tmp/x.y/ZEQ", "", "/tmp/x.y/", "ZEQ", ""},
      {"C:\\runs\\post.out", "C:", "\\runs\\", "post", ".out"},
  };
  for (const Case& c : cases) {
    // Seeding each output with "?" proves that every output is overwritten, even when the result
    // is empty.
    std::string strDrive = "?", strDir = "?", strName = "?", strExt = "?";
    ASSERT_TRUE(Kiv::SplitPath(c.pszPath, strDrive, strDir, strName, strExt)) << c.pszPath;
    EXPECT_EQ(strDrive, c.pszDrive) << c.pszPath;
    EXPECT_EQ(strDir, c.pszDir) << c.pszPath;
    EXPECT_EQ(strName, c.pszName) << c.pszPath;
    EXPECT_EQ(strExt, c.pszExt) << c.pszPath;
  }
  std::string strDrive = "d", strDir = "dir", strName = "n", strExt = "e";
  // A 260-character path makes SplitPath return false. The next check shows that the directory,
  // name and extension keep their old values.
  EXPECT_FALSE(Kiv::SplitPath(std::string(256, 'a') + ".out", strDrive, strDir, strName, strExt));
  EXPECT_EQ(strDir + strName + strExt, "dirne");
}

TEST(GetFileSize, SizeOrReportedZero) {
  viewer_test::ScratchDir dir;
  viewer_test::WriteFile(dir / "a.txt", std::string(1234, 'x'));
  EXPECT_EQ(Kiv::GetFileSize(dir / "a.txt"), 1234u);
  testing::internal::CaptureStdout();
  // A missing file yields 0 and prints the kFileSizeOpen block, while an existing file prints
  // nothing.
  EXPECT_EQ(Kiv::GetFileSize(dir / "missing"), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), viewer_test::Block("kFileSizeOpen"));
}

}  // namespace
