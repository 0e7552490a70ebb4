// The viewer in a real window: F8 and F9 through the file dialogs, and F10 read back by the VTK
// library's own legacy reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "window_session.h"

namespace {

namespace fs = std::filesystem;
using gui_test::Picture;
using gui_test::ReadText;
using gui_test::WindowId;
using gui_test::WindowSession;

const char* const kSaveTitle = "視点情報を保存します。";
const char* const kOpenTitle = "視点情報を読み込みます。";
const char* const kFilterLabel = "Lumetra視点ファイル(*.cmrbin)";

// Three stages of a 3D frame: four columns and a floor, swaying further in x at every stage.
// The start view hides fractured elements.
void WriteFrameResults(const fs::path& dir) {
  const int nNodes = 8;
  const int nodeI[] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int nodeJ[] = {5, 6, 7, 8, 6, 7, 8, 5};
  const int nElements = 8;
  std::ofstream post(dir / "post.out", std::ios::binary);
  std::ofstream eqs(dir / "eqs.out", std::ios::binary);
  char szLine[256];
  for (int k = 0; k < 3; ++k) {
    std::snprintf(szLine, sizeof(szLine), "%8d%8d %12.5f\r\n", nElements, nNodes, 0.5 * k);
    post << szLine;
    for (int e = 0; e < nElements; ++e) {
      std::snprintf(szLine, sizeof(szLine), "%7d%7d", nodeI[e], nodeJ[e]);
      post << szLine << ((e % 6 == 5 || e == nElements - 1) ? "\r\n" : "");
    }
    for (int n = 0; n < nNodes; ++n) {
      const bool bTop = n >= 4;
      const double x = ((n % 4 == 1 || n % 4 == 2) ? 200000.0 : 0.0) + (bTop ? 20000.0 * k : 0.0);
      const double y = (n % 4 >= 2) ? 150000.0 : 0.0;
      const double z = bTop ? 120000.0 : 0.0;
      std::snprintf(szLine, sizeof(szLine), "%7d%13.5E%13.5E%13.5E\r\n", n + 1, x, y, z);
      post << szLine;
    }
    for (int e = 0; e < nElements; ++e) {
      // The last floor beam breaks at the last stage: hidden on screen, still exported.
      eqs << ((k == 2 && e == nElements - 1)
                  ? "  -1.00000000000000       0.200000000000000     \r\n"
                  : "  0.200000000000000       0.700000000000000     \r\n");
    }
  }
  std::ofstream color(dir / "color_range.txt");
  color << "0.0 0.5 0 0 255\n0.5 1.0 0 160 0\n1.0 100.0 255 0 0\n";
}

// Node coordinates of stage k of the frame above, as the VTK reader prints them.
std::string ExpectedVtkReading(int k) {
  std::ostringstream oss;
  oss << "8 8\n";
  for (int n = 0; n < 8; ++n) {
    const bool bTop = n >= 4;
    const int x = ((n % 4 == 1 || n % 4 == 2) ? 200000 : 0) + (bTop ? 20000 * k : 0);
    const int y = (n % 4 >= 2) ? 150000 : 0;
    const int z = bTop ? 120000 : 0;
    oss << "P " << x << " " << y << " " << z << "\n";
  }
  const int nodeI[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int nodeJ[] = {4, 5, 6, 7, 5, 6, 7, 4};
  for (int e = 0; e < 8; ++e) {
    oss << "C 3 " << nodeI[e] << " " << nodeJ[e] << "\n";
  }
  oss << "T 1 0\n";
  return oss.str();
}

// The viewer on the frame above, in a scratch directory of its own.
class ViewFilesWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_session.ServerUp()) << "no X server";
    WriteFrameResults(m_session.Dir());
    ASSERT_TRUE(StartViewer());
  }

  bool StartViewer(const std::vector<std::string>& args = {},
                   const gui_test::Environment& env = {}) {
    m_session.StartViewer(args, env);
    const bool bStarted = m_session.WaitForWindow();
    EXPECT_TRUE(bStarted) << m_session.Console() << m_session.Errors();
    return bStarted;
  }

  // The view after two turns about x, once drawn.
  Picture Turned() { return m_session.Keys("x x") ? m_session.Frame() : Picture(); }

  bool HasViewPointFile() {
    for (const auto& entry : fs::directory_iterator(m_session.Dir()))
      if (entry.path().extension() == ".cmrbin") return true;
    return false;
  }

  WindowSession m_session;
};

TEST_F(ViewFilesWindow, SavedViewIsRestoredThroughTheDialogs) {
  const Picture start = m_session.Frame();
  ASSERT_FALSE(start.empty());

  // A view of its own: wider lines, turned about x and y, zoomed in.
  ASSERT_TRUE(m_session.Keys("plus x x x Y Y i i"));
  const Picture turned = m_session.Frame();
  ASSERT_FALSE(turned.empty());
  ASSERT_FALSE(turned == start);

  WindowId dialog = m_session.OpenChooser("F8", kSaveTitle);
  ASSERT_NE(dialog, 0u) << "no save dialog";
  ASSERT_TRUE(m_session.TypeIntoDialog(dialog, "turned"));  // the dialog adds the extension
  ASSERT_TRUE(m_session.WaitForDialogCount(kSaveTitle, 0)) << "the save dialog stayed open";
  // Once the viewer has drawn again, the command that wrote the file has ended.
  ASSERT_TRUE(m_session.Sync());
  const fs::path file = m_session.Dir() / "turned.cmrbin";
  ASSERT_TRUE(fs::exists(file)) << "the dialog starts in the current directory";
  const std::string strSaved = ReadText(file);
  ASSERT_EQ(strSaved.size(), 144u);
  EXPECT_EQ(strSaved.substr(0, 8), std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));

  // Back to the start view with the start line width: the start picture again.
  ASSERT_TRUE(m_session.FocusViewer());
  ASSERT_TRUE(m_session.Keys("S minus"));
  ASSERT_TRUE(m_session.Frame() == start);

  dialog = m_session.OpenChooser("F9", kOpenTitle);
  ASSERT_NE(dialog, 0u) << "no open dialog";
  ASSERT_TRUE(m_session.TypeIntoDialog(dialog, "turned"));
  ASSERT_TRUE(m_session.WaitForDialogCount(kOpenTitle, 0)) << "the open dialog stayed open";
  EXPECT_TRUE(m_session.Frame() == turned) << "the loaded view differs from the saved one";

  // The start view is still below the loaded one: S returns to it and to zoom 1; the loaded
  // line width stays.
  ASSERT_TRUE(m_session.FocusViewer());
  ASSERT_TRUE(m_session.Keys("S minus"));
  EXPECT_TRUE(m_session.Frame() == start);

  EXPECT_EQ(m_session.Errors(), "");  // the dialogs print nothing
}

TEST_F(ViewFilesWindow, CancelledDialogsChangeNothing) {
  const Picture turned = Turned();
  ASSERT_FALSE(turned.empty());

  WindowId dialog = m_session.OpenChooser("F8", kSaveTitle);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(m_session.CloseDialog(dialog, kSaveTitle));

  dialog = m_session.OpenChooser("F9", kOpenTitle);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(m_session.CloseDialog(dialog, kOpenTitle));

  ASSERT_TRUE(m_session.FocusViewer());
  EXPECT_TRUE(m_session.Frame() == turned);
  EXPECT_FALSE(HasViewPointFile());
}

TEST_F(ViewFilesWindow, OpenDialogAcceptsOnlyExistingFiles) {
  const Picture turned = Turned();
  ASSERT_FALSE(turned.empty());

  const WindowId dialog = m_session.OpenChooser("F9", kOpenTitle);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(m_session.TypeIntoDialog(dialog, "missing"));
  const WindowId notice = m_session.WaitForDialog(kOpenTitle, dialog);
  ASSERT_NE(notice, 0u) << "a missing file was accepted";
  ASSERT_TRUE(m_session.AnswerDialog(notice, "Return"));
  ASSERT_TRUE(m_session.WaitForDialogCount(kOpenTitle, 1));
  ASSERT_EQ(m_session.Windows(kOpenTitle), std::vector<WindowId>{dialog})
      << "the chooser should stay for another name";
  ASSERT_TRUE(m_session.CloseDialog(dialog, kOpenTitle));

  ASSERT_TRUE(m_session.FocusViewer());
  EXPECT_TRUE(m_session.Frame() == turned);
}

// A view-point file whose modelview has a zero camera axis would end the viewer at the next drag;
// one whose zoom divisor is 1e-40 would blank the window at the next view key. Both are refused:
// the view stays, a drag afterwards still turns the model, and a view key shows it as before.
TEST_F(ViewFilesWindow, UnusableViewPointFilesAreRefused) {
  auto image = [](float fModelViewDiagonal, float fZoomDivisor) {
    std::string str("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
    auto put = [&str](float f) { str.append(reinterpret_cast<const char*>(&f), sizeof f); };
    for (int nMatrix = 0; nMatrix < 2; ++nMatrix)
      for (int i = 0; i < 16; ++i) put(i % 5 == 0 ? fModelViewDiagonal : 0.0f);
    put(2.0f);
    put(fZoomDivisor);
    return str;
  };
  const struct {
    const char* pszName;
    std::string strImage;
  } cases[] = {{"zero camera axis", image(0.0f, 1.0f)},
               {"zoom divisor 1e-40", image(1.0f, 1e-40f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    // One file at a time, each in a viewer of its own: its chooser starts without a name in it.
    std::ofstream(m_session.Dir() / "view.cmrbin", std::ios::binary) << c.strImage;
    if (&c != cases) {
      m_session.StopViewer();
      ASSERT_TRUE(StartViewer());
    }
    ASSERT_TRUE(m_session.Keys("5"));
    const Picture front = m_session.Frame();
    const Picture turned = Turned();
    ASSERT_FALSE(front.empty() || turned.empty() || front == turned);
    const WindowId dialog = m_session.OpenChooser("F9", kOpenTitle);
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(m_session.TypeIntoDialog(dialog, "view.cmrbin"));
    ASSERT_TRUE(m_session.WaitForDialogCount(kOpenTitle, 0));
    ASSERT_TRUE(m_session.FocusViewer());
    EXPECT_TRUE(m_session.Frame() == turned);

    ASSERT_TRUE(m_session.Xdotool(
        "mousemove 350 350 mousedown 1 mousemove 380 360 mousemove 420 370 mouseup 1"));
    const Picture dragged = m_session.Frame();
    EXPECT_FALSE(dragged.empty() || dragged == turned);
    EXPECT_TRUE(m_session.ViewerRunning()) << "the viewer ended: " << m_session.Console();
    ASSERT_TRUE(m_session.Keys("5"));
    EXPECT_TRUE(m_session.Frame() == front);
  }
}

// When no dialog can be shown (here: GTK pointed at a display server that is not there) the
// commands count as cancelled: nothing is written, the view stays, the viewer goes on.
TEST_F(ViewFilesWindow, WithoutDialogsTheCommandsCountAsCancelled) {
  m_session.StopViewer();
  ASSERT_TRUE(StartViewer(
      {}, {{"GDK_BACKEND", "wayland"}, {"WAYLAND_DISPLAY", "no-such-wayland-display"}}));

  const Picture turned = Turned();
  ASSERT_FALSE(turned.empty());
  ASSERT_TRUE(m_session.Keys("F8 F9 y"));
  const Picture after = m_session.Frame();
  EXPECT_FALSE(after.empty() || after == turned) << "keys after the dialogs were not handled";
  EXPECT_TRUE(m_session.Windows(kSaveTitle).empty());
  EXPECT_TRUE(m_session.Windows(kOpenTitle).empty());
  EXPECT_TRUE(m_session.ViewerRunning()) << "the viewer ended";
  EXPECT_EQ(m_session.Errors(), "");
  EXPECT_FALSE(HasViewPointFile());
}

// A display chosen on the command line holds for the dialogs as it does for the window.
TEST_F(ViewFilesWindow, DialogsOpenOnTheDisplayOfTheCommandLine) {
  m_session.StopViewer();
  ASSERT_TRUE(StartViewer({"-display", m_session.DisplayName()}, {{"DISPLAY", ":65000"}}));

  const WindowId dialog = m_session.OpenChooser("F9", kOpenTitle);
  ASSERT_NE(dialog, 0u) << "no open dialog on the viewer's display";
  ASSERT_TRUE(m_session.CloseDialog(dialog, kOpenTitle));
  EXPECT_TRUE(m_session.ViewerRunning()) << "the viewer ended";
}

TEST_F(ViewFilesWindow, SavingOverAnExistingFileAsksFirst) {
  const fs::path file = m_session.Dir() / "view.cmrbin";
  {
    std::ofstream old(file, std::ios::binary);
    old << "kept unless the user agrees";
  }
  ASSERT_TRUE(m_session.Keys("x"));

  // Declined: the chooser comes back, is cancelled, and the old file stays.
  WindowId dialog = m_session.OpenChooser("F8", kSaveTitle);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(m_session.TypeIntoDialog(dialog, "view"));
  WindowId question = m_session.WaitForDialog(kSaveTitle, dialog);
  ASSERT_NE(question, 0u) << "no question before replacing";
  ASSERT_TRUE(m_session.AnswerDialog(question, "alt+n"));
  ASSERT_TRUE(m_session.WaitForDialogCount(kSaveTitle, 1));
  ASSERT_EQ(m_session.Windows(kSaveTitle), std::vector<WindowId>{dialog});
  ASSERT_TRUE(m_session.CloseDialog(dialog, kSaveTitle));
  ASSERT_TRUE(m_session.Sync());
  EXPECT_EQ(ReadText(file), "kept unless the user agrees");

  // Agreed: the file is replaced by the view.
  ASSERT_TRUE(m_session.FocusViewer());
  dialog = m_session.OpenChooser("F8", kSaveTitle);
  ASSERT_NE(dialog, 0u);
  ASSERT_TRUE(m_session.TypeIntoDialog(dialog, "view.cmrbin"));
  question = m_session.WaitForDialog(kSaveTitle, dialog);
  ASSERT_NE(question, 0u) << "no question before replacing";
  ASSERT_TRUE(m_session.AnswerDialog(question, "alt+y"));
  ASSERT_TRUE(m_session.WaitForDialogCount(kSaveTitle, 0));
  ASSERT_TRUE(m_session.Sync());
  EXPECT_EQ(ReadText(file).size(), 144u);
}

// The code points of a UTF-8 text in hexadecimal, blank-separated: a character set as fontconfig
// reads it.
std::string CharacterSet(const std::string& strText) {
  std::string strSet;
  for (std::size_t i = 0; i < strText.size();) {
    const auto byLead = static_cast<unsigned char>(strText[i]);
    const int nLength = byLead < 0x80 ? 1 : byLead < 0xE0 ? 2 : byLead < 0xF0 ? 3 : 4;
    unsigned long nCode = nLength == 1 ? byLead : byLead & (0x7Fu >> nLength);
    for (int k = 1; k < nLength && i + k < strText.size(); ++k)
      nCode = (nCode << 6) | (static_cast<unsigned char>(strText[i + k]) & 0x3Fu);
    char szCode[16];
    std::snprintf(szCode, sizeof(szCode), "%s%lx", strSet.empty() ? "" : " ", nCode);
    strSet += szCode;
    i += static_cast<std::size_t>(nLength);
  }
  return strSet;
}

// On a screen of 1024 x 768 pixels each chooser lies wholly on the screen, its Save or Open button
// within reach (the chooser's own size, taken from its font, is 1096 x 822); and a font of the
// machine has every letter of the filter label and of the titles, which would otherwise show as
// boxes.
TEST(ViewPointDialogs, FitASmallScreenWithReadableTexts) {
  const gui_test::ToolRun fonts = gui_test::RunTool(
      {"fc-list", ":charset=" + CharacterSet(std::string(kFilterLabel) + kSaveTitle + kOpenTitle),
       "family"});
  EXPECT_EQ(fonts.nStatus, 0);
  EXPECT_NE(fonts.strOut, "") << "no font has the letters of the dialogs' texts";

  WindowSession session("", "", "1024x768");
  ASSERT_TRUE(session.ServerUp()) << "no X server";
  WriteFrameResults(session.Dir());
  session.StartViewer();
  ASSERT_TRUE(session.WaitForWindow()) << session.Console();
  const struct {
    const char* pszKey;
    const char* pszTitle;
  } choosers[] = {{"F8", kSaveTitle}, {"F9", kOpenTitle}};
  for (const auto& c : choosers) {
    SCOPED_TRACE(c.pszKey);
    ASSERT_TRUE(session.FocusViewer());
    const WindowId dialog = session.OpenChooser(c.pszKey, c.pszTitle);
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(session.DialogSettled(dialog));
    int x = -1, y = -1, nWidth = 0, nHeight = 0;
    ASSERT_TRUE(session.Geometry(dialog, x, y, nWidth, nHeight));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + nWidth, 1024) << nWidth << " x " << nHeight;
    EXPECT_LE(y + nHeight, 768) << nWidth << " x " << nHeight;
    ASSERT_TRUE(session.CloseDialog(dialog, c.pszTitle));
  }
  ASSERT_TRUE(session.FocusViewer());
  ASSERT_TRUE(session.Keys("q"));
  EXPECT_EQ(session.WaitForExit(), 0);
}

TEST_F(ViewFilesWindow, ExportedStagesReadBackWithTheVtkReader) {
  if (gui_test::RunTool({"/usr/bin/python3", "-c", "import vtk"}).nStatus != 0) {
    GTEST_SKIP() << "the VTK library for Python is not installed";
  }
  // A stale export from an earlier run is overwritten whole.
  {
    std::ofstream old(m_session.Dir() / "ZEQ0001_bin.vtk", std::ios::binary);
    old << std::string(10000, '#');
  }
  // The key q ends the viewer after every earlier key has been handled: the files are complete.
  ASSERT_TRUE(m_session.Keys("F10 q"));
  EXPECT_EQ(m_session.WaitForExit(), 0);
  EXPECT_FALSE(fs::exists(m_session.Dir() / "ZEQ0003_bin.vtk"));

  const fs::path script = m_session.Dir() / "read_vtk.py";
  {
    std::ofstream py(script);
    py << "import sys, vtk\n"
          "r = vtk.vtkUnstructuredGridReader()\n"
          "r.SetFileName(sys.argv[1])\n"
          "r.Update()\n"
          "g = r.GetOutput()\n"
          "print(g.GetNumberOfPoints(), g.GetNumberOfCells())\n"
          "for i in range(g.GetNumberOfPoints()):\n"
          "    print('P', *('%.9g' % v for v in g.GetPoint(i)))\n"
          "for c in range(g.GetNumberOfCells()):\n"
          "    cell = g.GetCell(c)\n"
          "    print('C', g.GetCellType(c), *[cell.GetPointId(k) for k in "
          "range(cell.GetNumberOfPoints())])\n"
          "t = g.GetFieldData().GetArray('TIME')\n"
          "print('T', t.GetNumberOfTuples(), '%g' % t.GetValue(0))\n";
  }
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    char szName[32];
    std::snprintf(szName, sizeof(szName), "ZEQ%04d_bin.vtk", k);
    const gui_test::ToolRun reading = gui_test::RunTool(
        {"/usr/bin/python3", script.string(), (m_session.Dir() / szName).string()});
    EXPECT_EQ(reading.nStatus, 0);
    EXPECT_EQ(reading.strOut, ExpectedVtkReading(k));
  }
}

}  // namespace
