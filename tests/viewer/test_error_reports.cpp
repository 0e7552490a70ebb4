// The console error report: its block, the assertion message and the 1023-character limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "KivFunc.h"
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
