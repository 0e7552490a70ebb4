// Lumetrax in a real window: the first stage in its band colours, the overlays, stage keys,
// view keys, mouse drags and the wheel, and the ways the run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "report_blocks.h"
#include "window_session.h"

using gui_test::kBlack;
using gui_test::kBlue;
using gui_test::kGreen;
using gui_test::kGround;
using gui_test::kRed;
using gui_test::kWhite;
using gui_test::Rgb;
using gui_test::WindowSession;

namespace {

// The fixture "frame" is a square of four elements seen in plan: element 1 on the left
// (x = 212 on the screen), element 2 on top (y = 272), element 3 on the right (x = 452), the
// fractured element 4 at the bottom (y = 512). Stage 0 colours them blue, green, red; stage 1
// red, red, blue; stage 2 green, blue, green. The axes meet at (572, 152).
// The key manual as the console shows it, arrows in the terminal's encoding.
const char* const kManual =
    "\n------------------MANUAL-------------------- \n\n"
    "  [x]        [X]        rotate X axis\n"
    "  [y]        [Y]        rotate Y axis\n"
    "  [z]        [Z]        rotate Z axis\n\n"
    "  [\u2190]       [\u2192]       translate X direction\n"
    "  [\u2191]       [\u2193]       translate Y direction\n"
    "[PageUp]   [PageDown]   translate Z direction\n\n"
    "  [i]        [I]        magnify model size\n"
    "  [o]        [O]        reduce  model size\n\n"
    "  [g]        [G]        forward   1 or   2 steps\n"
    "  [f]        [F]        forward   5 or  10 steps\n"
    "  [h]        [H]        forward  50 or 100 steps\n"
    "  [b]        [B]        backward  1 or   2 steps\n"
    "  [r]        [R]        backward  5 or  10 steps\n\n"
    "  [s]  return to first step\n"
    "  [S]  return to initial condition\n"
    "  [+]  spread line width     [-]  reduce line width\n"
    "  [F1] display or erase information\n"
    "  [F2] display or erase axes\n"
    "  [F3] display or erase ground\n"
    "  [F4] display or erase element information\n"
    "  [F5] display or erase fractured elements\n"
    "  [F6] display or erase gap elements\n"
    "  [F7] display or erase rigid floor braces\n"
    "  \nNew\u2193 \n\n"
    "  [|]  fit Z axis to vertical line\n"
    "  [F8] save view point\n"
    "  [F9] load view point\n"
    "  [F10] output vtk files!!\n";

constexpr int kLeftX = 212, kRightX = 452, kTopY = 272, kBottomY = 512, kMidX = 332, kMidY = 392;

// Starts the viewer on the fixture and widens the lines so that their colours are easy to read.
class ViewerWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_session.ServerUp()) << "no X server";
    m_session.StartViewer();
    ASSERT_TRUE(m_session.WaitForWindow()) << m_session.Console();
    ASSERT_TRUE(m_session.Keys("plus plus plus plus"));
    ASSERT_TRUE(m_session.WaitFor([&] { return LeftColumnIs(kBlue, kLeftX); }))
        << "first stage not drawn";
  }

  // Element 1 (a vertical line) shows the colour near the screen column x.
  bool LeftColumnIs(const Rgb& c, int x) { return m_session.RowHas(x - 6, x + 6, kMidY, c, 30); }
  bool ExitsCleanly() {
    const int nStatus = m_session.WaitForExit();
    EXPECT_EQ(nStatus, 0) << m_session.Console();
    EXPECT_FALSE(std::filesystem::exists(m_session.Dir() / "zeq.tmp"));
    return nStatus == 0;
  }

  WindowSession m_session{"frame"};
};

TEST_F(ViewerWindow, FirstStageInBandColoursWithGroundAndAxes) {
  EXPECT_TRUE(m_session.ColumnHas(kMidX, kTopY - 6, kTopY + 6, kGreen, 30));
  EXPECT_TRUE(m_session.RowHas(kRightX - 6, kRightX + 6, kMidY, kRed, 30));
  EXPECT_TRUE(m_session.Pixel(100, 600).Near(kGround, 2));
  EXPECT_TRUE(m_session.ColumnHas(650, 150, 154, kBlack, 60));  // X axis
  EXPECT_TRUE(m_session.RowHas(570, 574, 50, kBlack, 60));      // Y axis
  // Fractured elements are hidden at start; F5 shows them.
  EXPECT_EQ(m_session.CountOther(kMidX - 3, kBottomY - 8, kMidX + 3, kBottomY + 8, kGround), 0);
  ASSERT_TRUE(m_session.Keys("F5"));
  EXPECT_TRUE(m_session.WaitFor([&] {
    return m_session.CountOther(kMidX - 3, kBottomY - 8, kMidX + 3, kBottomY + 8, kGround) > 0;
  }));

  ASSERT_TRUE(m_session.Keys("q"));
  ExitsCleanly();
  // The viewer's whole console: the memory lines (their figures vary), the reading lines and the
  // manual, and nothing else.
  const std::string strConsole = m_session.Console();
  std::smatch match;
  ASSERT_TRUE(std::regex_search(strConsole, match,
                                std::regex("Available memory is ([0-9]+\\.[0-9]{3})\\[GB\\]\n"
                                           "Buffer size is ([0-9]+\\.[0-9]{3})\\[GB\\]\n"
                                           "\n Reading data \\.\\.\\.\n"
                                           "Temporary file size is 0\\.000\\[GB\\]\n"),
                                std::regex_constants::match_continuous))
      << strConsole;
  EXPECT_NEAR(std::stod(match[2]), std::max(std::stod(match[1]) / 2, 0.098), 0.0011) << strConsole;
  EXPECT_EQ(match.suffix().str(), kManual);
}

TEST_F(ViewerWindow, ClosingTheWindowEndsTheRun) {
  m_session.Close();
  ExitsCleanly();
}

TEST_F(ViewerWindow, StageKeysStepAndWrap) {
  // The time: the third line of the information text.
  const auto info = [&] { return m_session.Region(600, 165, 660, 181); };
  const auto infoStage0 = info();
  const struct {
    const char* pszKey;
    int iStage;
    Rgb colour;
  } steps[] = {{"g", 1, kRed},   {"g", 2, kGreen}, {"g", 0, kBlue},
               {"b", 2, kGreen}, {"s", 0, kBlue},  {"G", 2, kGreen},
               {"B", 0, kBlue},  {"R", 2, kGreen}, {"c", 0, kBlue}};
  for (const auto& s : steps) {
    ASSERT_TRUE(m_session.Keys(s.pszKey));
    EXPECT_TRUE(m_session.WaitFor([&] { return LeftColumnIs(s.colour, kLeftX); })) << s.pszKey;
    // The information text (its time) follows the stage.
    EXPECT_EQ(info() == infoStage0, s.iStage == 0) << s.pszKey;
  }
}

TEST_F(ViewerWindow, TogglesHideAndShowTheOverlays) {
  const auto infoInk = [&] { return m_session.CountOther(550, 140, 571, 150, kGround); };
  const auto numberInk = [&] {
    return m_session.CountOther(kLeftX + 4, kMidY - 14, kLeftX + 16, kMidY - 1, kGround);
  };
  // The number of the hidden fractured element at the bottom: numbers are shown for every kind.
  const auto hiddenNumberInk = [&] {
    return m_session.CountOther(kMidX + 4, kBottomY - 14, kMidX + 16, kBottomY - 1, kGround);
  };
  ASSERT_GT(infoInk(), 0);
  ASSERT_EQ(numberInk(), 0);
  ASSERT_EQ(hiddenNumberInk(), 0);

  ASSERT_TRUE(m_session.Keys("F1 F2 F4"));
  // The three keys may reach the window in separate frames: wait for the last one's effect.
  EXPECT_TRUE(m_session.WaitFor([&] { return infoInk() == 0 && numberInk() > 0; }));
  EXPECT_TRUE(m_session.Pixel(650, 152).Near(kGround, 2));
  EXPECT_GT(numberInk(), 0);
  EXPECT_GT(hiddenNumberInk(), 0);

  ASSERT_TRUE(m_session.Keys("F3"));
  EXPECT_TRUE(m_session.WaitFor([&] { return m_session.Pixel(100, 600).Near(kWhite, 2); }));
  ASSERT_TRUE(m_session.Keys("F1 F2 F3 F4"));
  EXPECT_TRUE(m_session.WaitFor([&] {
    return m_session.Pixel(100, 600).Near(kGround, 2) && infoInk() > 0 && numberInk() == 0;
  }));
  EXPECT_TRUE(m_session.ColumnHas(650, 150, 154, kBlack, 60));
}

// Rows of the window that hold black pixels, as bands of neighbouring rows (first, last).
std::vector<std::pair<int, int>> BlackRowBands(const gui_test::Picture& frame) {
  std::vector<std::pair<int, int>> bands;
  constexpr int kWidth = 700;
  for (int y = 0; y * kWidth < static_cast<int>(frame.size()); ++y) {
    bool bBlack = false;
    for (int x = 0; x < kWidth && !bBlack; ++x) {
      const unsigned long p = frame[static_cast<std::size_t>(y * kWidth + x)];
      bBlack = Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                   static_cast<int>(p & 0xFF)}
                   .Near(kBlack, 60);
    }
    if (!bBlack) continue;
    if (!bands.empty() && bands.back().second == y - 1)
      bands.back().second = y;
    else
      bands.emplace_back(y, y);
  }
  return bands;
}

// With the axes and the ground hidden, the only black in the window is the information text:
// three lines, each about a line of the 8 x 13 font high and 13 rows below the one before, the
// first (nelm) from row 143 as it always stood, beside the origin. They stay so when the model is
// magnified and after turns (which move the first line's point by a pixel or so: it stands in the
// model, above its origin).
TEST_F(ViewerWindow, InformationLinesStandOneLineOfTheFontApart) {
  ASSERT_TRUE(m_session.Keys("F2 F3"));
  ASSERT_TRUE(m_session.WaitFor([&] { return m_session.Pixel(100, 600).Near(kWhite, 2); }));
  const struct {
    const char* pszKeys;
    int nFirstTop;
    int nTolerance;
  } views[] = {{"", 143, 0}, {"I I I I I I I I I I", 143, 0}, {"x", 143, 1}, {"x x x x x", 143, 2}};
  for (const auto& view : views) {
    SCOPED_TRACE(std::string("after \"") + view.pszKeys + "\"");
    if (*view.pszKeys != '\0') {
      ASSERT_TRUE(m_session.Keys(view.pszKeys));
    }
    const std::vector<std::pair<int, int>> bands = BlackRowBands(m_session.Frame());
    ASSERT_EQ(bands.size(), 3u) << testing::PrintToString(bands);
    EXPECT_NEAR(bands[0].first, view.nFirstTop, view.nTolerance);
    for (std::size_t i = 0; i < bands.size(); ++i) {
      const int nHeight = bands[i].second - bands[i].first + 1;
      EXPECT_GE(nHeight, 8) << i;
      EXPECT_LE(nHeight, 13) << i;
      if (i > 0) {
        EXPECT_EQ(bands[i].first - bands[i - 1].first, 13) << i;
      }
    }
  }
}

TEST_F(ViewerWindow, ZoomPanAndViewDirectionKeys) {
  // I magnifies about the model origin by 1.05^5: the left element moves to x = 572 - 360 * 1.276.
  // The information text beside the origin keeps its place and size on the screen (its first
  // line above the X axis, the other two below it; the Y axis left of both).
  const auto info = [&] {
    gui_test::Picture picture = m_session.Region(580, 139, 690, 149);
    const gui_test::Picture below = m_session.Region(580, 155, 690, 181);
    picture.insert(picture.end(), below.begin(), below.end());
    return picture;
  };
  const auto infoStart = info();
  ASSERT_TRUE(m_session.Keys("I"));
  EXPECT_TRUE(m_session.WaitFor([&] { return m_session.RowHas(105, 121, 458, kBlue, 30); }));
  EXPECT_EQ(info(), infoStart);
  ASSERT_TRUE(m_session.Keys("O"));
  EXPECT_TRUE(m_session.WaitFor([&] { return LeftColumnIs(kBlue, kLeftX); }));

  // Forty steps of 500 mm to the right: 24 pixels.
  ASSERT_TRUE(m_session.Xdotool("key --delay 5 --repeat 40 Right"));
  EXPECT_TRUE(m_session.WaitFor(
      [&] { return LeftColumnIs(kBlue, kLeftX + 24) && !LeftColumnIs(kBlue, kLeftX - 4); }));
  ASSERT_TRUE(m_session.Keys("S"));
  EXPECT_TRUE(m_session.WaitFor([&] { return LeftColumnIs(kBlue, kLeftX); }));

  // Seen from -Y the ground is edge-on and the square collapses onto the X axis.
  ASSERT_TRUE(m_session.Keys("2"));
  EXPECT_TRUE(m_session.WaitFor([&] { return m_session.Pixel(100, 600).Near(kWhite, 2); }));
  EXPECT_FALSE(LeftColumnIs(kBlue, kLeftX));
  // The vertical bar with Z already up the screen leaves the view as it is.
  ASSERT_TRUE(m_session.Keys("bar"));
  ASSERT_TRUE(m_session.Keys("5"));
  EXPECT_TRUE(m_session.WaitFor(
      [&] { return LeftColumnIs(kBlue, kLeftX) && m_session.Pixel(100, 600).Near(kGround, 2); }));
  // In plan view Z lies along the viewing direction: the bar changes nothing, and the run goes on.
  ASSERT_TRUE(m_session.Keys("bar g"));
  EXPECT_TRUE(m_session.WaitFor([&] { return LeftColumnIs(kRed, kLeftX); }));
}

TEST_F(ViewerWindow, RotationKeysAndTheUprightRoll) {
  // Twelve presses of x turn the model by -60° about its X axis: the left element, seen in plan,
  // keeps its x and shrinks to half its height towards the X axis (middle at y = 272).
  ASSERT_TRUE(m_session.Xdotool("key --delay 5 --repeat 12 x"));
  EXPECT_TRUE(m_session.WaitFor([&] {
    return m_session.RowHas(kLeftX - 6, kLeftX + 6, 272, kBlue, 30) && !LeftColumnIs(kBlue, kLeftX);
  }));
  ASSERT_TRUE(m_session.Xdotool("key --delay 5 --repeat 12 X"));
  EXPECT_TRUE(m_session.WaitFor([&] { return LeftColumnIs(kBlue, kLeftX); }));

  // Seen from -Y the square lies on one horizontal screen line; three presses of y roll it by
  // 15°, and the vertical bar rolls the model's Z axis upright again: the line is level.
  const auto lineRow = [&](int x) {
    for (int y = 0; y < 700; ++y) {
      const Rgb c = m_session.Pixel(x, y);
      if (std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 100) return y;
    }
    return -1;
  };
  ASSERT_TRUE(m_session.Keys("2 y y y"));
  EXPECT_TRUE(m_session.WaitFor([&] {
    return lineRow(260) >= 0 && lineRow(420) >= 0 && std::abs(lineRow(260) - lineRow(420)) > 30;
  }));
  ASSERT_TRUE(m_session.Keys("bar"));
  EXPECT_TRUE(m_session.WaitFor([&] {
    return lineRow(260) >= 0 && std::abs(lineRow(260) - lineRow(420)) <= 2;
  })) << lineRow(260)
      << " " << lineRow(420);
}

TEST_F(ViewerWindow, MouseDragsAndWheel) {
  // A 100-pixel horizontal left drag turns the model by about 35 degrees about the screen's up
  // axis through the middle of the first stage's box (x = -150000): the left element comes to
  // x = -150000 - 150000 cos 35°, on the screen about 244.
  ASSERT_TRUE(m_session.Xdotool(
      "mousemove 350 620 mousedown 1 mousemove 400 620 mousemove 450 620 mouseup 1"));
  EXPECT_TRUE(m_session.WaitFor(
      [&] { return LeftColumnIs(kBlue, 245) && !LeftColumnIs(kBlue, kLeftX - 3); }));

  // A 50-pixel right drag pans the model by 50 pixels.
  ASSERT_TRUE(m_session.Keys("5"));
  EXPECT_TRUE(m_session.WaitFor([&] { return LeftColumnIs(kBlue, kLeftX); }));
  ASSERT_TRUE(m_session.Xdotool(
      "mousemove 350 620 mousedown 3 mousemove 375 620 mousemove 400 620 mouseup 3"));
  EXPECT_TRUE(m_session.WaitFor(
      [&] { return LeftColumnIs(kBlue, kLeftX + 50) && !LeftColumnIs(kBlue, kLeftX - 4); }));

  // Five wheel steps forward zoom in as five presses of i.
  ASSERT_TRUE(m_session.Keys("5"));
  ASSERT_TRUE(m_session.Xdotool("mousemove 350 620 click --repeat 5 --delay 20 4"));
  EXPECT_TRUE(m_session.WaitFor([&] { return m_session.RowHas(105, 121, 458, kBlue, 30); }));
  ASSERT_TRUE(m_session.Keys("5"));

  // With the right button held the wheel steps through the stages instead.
  ASSERT_TRUE(m_session.Xdotool("mousemove 350 620 mousedown 3 click 4 mouseup 3"));
  EXPECT_TRUE(m_session.WaitFor([&] { return m_session.RowHas(105, 121, 458, kRed, 30); }));
  ASSERT_TRUE(m_session.Xdotool("mousemove 350 620 mousedown 3 click 5 mouseup 3"));
  EXPECT_TRUE(m_session.WaitFor([&] { return m_session.RowHas(105, 121, 458, kBlue, 30); }));

  // The middle button only redraws; so do the tilted wheel and the thumb buttons, which X
  // passes on as further buttons: the run goes on, and q still ends it with status 0.
  ASSERT_TRUE(m_session.Xdotool("click 2 click 6 click 7 click 8 click 9"));
  ASSERT_TRUE(m_session.Keys("q"));
  ExitsCleanly();
}

// The fixture "kinds": a normal element (y = 272 on the screen), a gap element (y = 392) and a
// rigid floor brace (y = 512), each horizontal from x = 212 to 452.
TEST(ViewerKinds, GapElementsAndFloorBracesToggle) {
  WindowSession session("kinds");
  ASSERT_TRUE(session.ServerUp());
  session.StartViewer();
  ASSERT_TRUE(session.WaitForWindow()) << session.Console();
  const auto drawn = [&](int y) { return session.CountOther(330, y - 6, 334, y + 6, kGround) > 0; };
  EXPECT_TRUE(session.WaitFor([&] { return drawn(272) && drawn(392) && drawn(512); }));
  ASSERT_TRUE(session.Keys("F6"));
  EXPECT_TRUE(session.WaitFor([&] { return drawn(272) && !drawn(392) && drawn(512); }));
  ASSERT_TRUE(session.Keys("F7"));
  EXPECT_TRUE(session.WaitFor([&] { return drawn(272) && !drawn(392) && !drawn(512); }));
  ASSERT_TRUE(session.Keys("F6 F7"));
  EXPECT_TRUE(session.WaitFor([&] { return drawn(272) && drawn(392) && drawn(512); }));
  ASSERT_TRUE(session.Keys("q"));
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST(ViewerStart, WindowGeometryOnTheCommandLineHasNoEffect) {
  WindowSession session("frame");
  ASSERT_TRUE(session.ServerUp());
  session.StartViewer({"-geometry", "300x200+40+60"});
  ASSERT_TRUE(session.WaitForWindow()) << session.Console();
  int x = -1, y = -1, nWidth = 0, nHeight = 0;
  ASSERT_TRUE(session.Geometry(x, y, nWidth, nHeight));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(nWidth, 700);
  EXPECT_EQ(nHeight, 700);
  ASSERT_TRUE(session.Keys("q"));
  EXPECT_EQ(session.WaitForExit(), 0);
}

// freeglut's other options pass the viewer's check of its command line and act as freeglut's:
// the window comes and takes its keys.
TEST(ViewerStart, FreeglutOptionsWork) {
  WindowSession session("frame");
  ASSERT_TRUE(session.ServerUp());
  session.StartViewer({"-sync", "-gldebug", "-direct", "-iconic"});
  ASSERT_TRUE(session.WaitForWindow()) << session.Console() << session.Errors();
  ASSERT_TRUE(session.Keys("g"));
  EXPECT_TRUE(session.WaitFor([&] { return session.RowHas(206, 218, kMidY, kRed, 30); }));
  ASSERT_TRUE(session.Keys("q"));
  EXPECT_EQ(session.WaitForExit(), 0) << session.Errors();
}

// Started where a file it needs is missing (before the solver has run, or without the colour
// bands), the viewer names the file, the system's reason and what to do on one console line
// before its reports, and ends with status 1 leaving no zeq.tmp behind.
TEST(ViewerStart, MissingFilesAreNamedBeforeTheReports) {
  const struct {
    const char* pszFile;
    std::string strLine;
    std::string strReports;  // the reports of the set-up, ending with Init's
  } cases[] = {
      {"color_range.txt",
       "color_range.txt cannot be opened: No such file or directory; copy it from "
       "examples/portal_frame\n",
       viewer_test::Blocks("kBandsFail", "kCreateBands", "kInitConvert")},
      {"post.out",
       "post.out cannot be opened: No such file or directory; run framesolver in this directory "
       "first\n",
       viewer_test::Blocks("kFileSizeOpen", "kCreatePostFail", "kInitConvert")},
      {"eqs.out",
       "eqs.out cannot be opened: No such file or directory; run framesolver in this directory "
       "first\n",
       viewer_test::Blocks("kCreateEqsFail", "kInitConvert")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszFile);
    WindowSession session("frame", c.pszFile);
    ASSERT_TRUE(session.ServerUp());
    session.StartViewer();
    EXPECT_EQ(session.WaitForExit(), 1);
    const std::string strConsole = session.Console();
    EXPECT_NE(strConsole.find("\n Reading data ...\n" + c.strLine + c.strReports),
              std::string::npos)
        << strConsole;
    EXPECT_FALSE(std::filesystem::exists(session.Dir() / "zeq.tmp"));
  }
}

}  // namespace
