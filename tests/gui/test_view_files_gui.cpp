// The viewer in a real window under a private X server: F8 and F9 through the file dialogs,
// and F10 read back by the VTK library's own legacy reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const kSaveTitle = "視点情報を保存します。";
const char* const kOpenTitle = "視点情報を読み込みます。";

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

std::string Shell(const std::string& strCommand, int* pnStatus = nullptr) {
  std::string strOut;
  FILE* pPipe = ::popen(strCommand.c_str(), "r");
  if (pPipe == nullptr) {
    return strOut;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), pPipe)) > 0) {
    strOut.append(buf, n);
  }
  const int nStatus = ::pclose(pPipe);
  if (pnStatus != nullptr) {
    *pnStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
  }
  return strOut;
}

std::string ReadText(const fs::path& path) {
  std::ifstream ifs(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(ifs)), std::istreambuf_iterator<char>());
}

// The window's picture as raw RGB rows.
struct Picture {
  std::string strRgb;
  bool operator==(const Picture& other) const { return strRgb == other.strRgb; }
};

// A private X server with the viewer started in a directory of its own.
class ViewFilesWindow : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef LUMETRAX_PATH
    GTEST_SKIP() << "the viewer program is not known to this build";
#else
    for (const char* pszTool : {"Xvfb", "xdotool", "import"}) {
      if (Shell(std::string("command -v ") + pszTool).empty()) {
        GTEST_SKIP() << pszTool << " is not installed";
      }
    }
    m_dir = fs::temp_directory_path() /
            ("viewfiles_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_dir);
    fs::create_directories(m_dir);
    WriteFrameResults(m_dir);
    ASSERT_TRUE(StartServer());
    ASSERT_TRUE(StartViewer());
#endif
  }

  void TearDown() override {
    if (m_pidViewer > 0) {
      ::kill(m_pidViewer, SIGKILL);
      ::waitpid(m_pidViewer, nullptr, 0);
    }
    if (m_pidServer > 0) {
      ::kill(m_pidServer, SIGTERM);
      ::waitpid(m_pidServer, nullptr, 0);
    }
    if (!m_dir.empty() && !HasFailure()) {
      fs::remove_all(m_dir);
    }
  }

  // Xvfb picks a free display number itself and tells it through a pipe.
  bool StartServer() {
    int fds[2];
    if (::pipe(fds) != 0) {
      return false;
    }
    m_pidServer = ::fork();
    if (m_pidServer == 0) {
      ::close(fds[0]);
      const int nNull = ::open("/dev/null", O_WRONLY);
      ::dup2(nNull, 1);
      ::dup2(nNull, 2);
      const std::string strFd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", strFd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string strNumber;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') {
      strNumber += c;
    }
    ::close(fds[0]);
    if (strNumber.empty()) {
      return false;
    }
    m_strDisplay = ":" + strNumber;
    ::setenv("DISPLAY", m_strDisplay.c_str(), 1);
    return true;
  }

  // With bDisplayOption the viewer learns its display from the command line (-display) while
  // DISPLAY names a server that is not there.
  bool StartViewer(bool bDisplayOption = false) {
    m_pidViewer = ::fork();
    if (m_pidViewer == 0) {
      if (::chdir(m_dir.c_str()) != 0) {
        ::_exit(127);
      }
      if (bDisplayOption) {
        ::setenv("DISPLAY", ":65000", 1);
      }
      const int nOut = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int nErr = ::open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(nOut, 1);
      ::dup2(nErr, 2);
#ifdef LUMETRAX_PATH
      if (bDisplayOption) {
        ::execl(LUMETRAX_PATH, "Lumetrax", "-display", m_strDisplay.c_str(),
                static_cast<char*>(nullptr));
      }
      ::execl(LUMETRAX_PATH, "Lumetrax", static_cast<char*>(nullptr));
#endif
      ::_exit(127);
    }
    int nStatus = 0;
    const std::string strWindow =
        Shell("timeout 20 xdotool search --sync --name '^Display$' 2>/dev/null", &nStatus);
    if (nStatus != 0 || strWindow.empty()) {
      return false;
    }
    m_strWindow = strWindow.substr(0, strWindow.find('\n'));
    FocusViewer();
    return true;
  }

  // Ends the viewer and waits until the server has dropped its window, so that the search for
  // the next viewer's window meets no window that is going away.
  void StopViewer() {
    ::kill(m_pidViewer, SIGKILL);
    ::waitpid(m_pidViewer, nullptr, 0);
    m_pidViewer = -1;
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < 10s;) {
      if (Shell("xdotool search --name '^Display$' 2>/dev/null").empty()) {
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
  }

  void FocusViewer() { Shell("xdotool windowfocus --sync " + m_strWindow); }

  void Keys(const std::string& strKeys) { Shell("xdotool key --delay 30 " + strKeys); }

  Picture Shot() {
    Picture pic;
    const std::string strPpm =
        Shell("import -window " + m_strWindow + " -depth 8 ppm:- 2>/dev/null");
    // P6 header: magic, width, height, maximum, each followed by white space.
    std::size_t szPos = 0;
    for (int nField = 0; nField < 4 && szPos < strPpm.size(); ++nField) {
      szPos = strPpm.find_first_of(" \n", szPos);
      if (szPos == std::string::npos) {
        return pic;
      }
      ++szPos;
    }
    pic.strRgb = strPpm.substr(szPos);
    return pic;
  }

  // The picture once the window has redrawn after a command: it has left `before` (when given)
  // and holds still over two looks.
  Picture SettledShot(const Picture* pBefore = nullptr) {
    Picture last = Shot();
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < 10s;) {
      std::this_thread::sleep_for(150ms);
      Picture now = Shot();
      if (now == last && !now.strRgb.empty() && (pBefore == nullptr || !(now == *pBefore))) {
        return now;
      }
      last = now;
    }
    return last;
  }

  // Waits until the picture equals `expected`; false when it never does.
  bool WaitForPicture(const Picture& expected) {
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < 10s;) {
      if (Shot() == expected) {
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Visible toplevel windows of the viewer's dialogs that carry the given title.
  std::vector<std::string> DialogWindows(const std::string& strTitle) {
    std::vector<std::string> vIds;
    std::istringstream iss(Shell("xdotool search --onlyvisible --class Lumetrax 2>/dev/null"));
    std::string strId;
    while (iss >> strId) {
      std::string strName = Shell("xdotool getwindowname " + strId + " 2>/dev/null");
      if (!strName.empty() && strName.back() == '\n') {
        strName.pop_back();
      }
      if (strName == strTitle) {
        vIds.push_back(strId);
      }
    }
    return vIds;
  }

  // Waits until exactly `nCount` windows carry the title; returns the newest one.
  std::string WaitForDialogs(const std::string& strTitle, std::size_t nCount) {
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < 15s;) {
      const std::vector<std::string> vIds = DialogWindows(strTitle);
      if (vIds.size() == nCount) {
        return vIds.empty() ? std::string("none") : vIds.back();
      }
      std::this_thread::sleep_for(100ms);
    }
    return std::string();
  }

  // Types a name into a dialog, whose name field has the focus, and confirms it with Return.
  void TypeIntoDialog(const std::string& strDialog, const std::string& strName) {
    Shell("xdotool windowfocus --sync " + strDialog);
    std::this_thread::sleep_for(300ms);
    Shell("xdotool type --delay 40 '" + strName + "'");
    std::this_thread::sleep_for(500ms);
    Shell("xdotool key Return");
  }

  // Cancels a chooser with Escape; a name field still open takes the first Escape itself.
  bool CancelDialog(const std::string& strDialog, const std::string& strTitle) {
    for (int nTry = 0; nTry < 3; ++nTry) {
      Shell("xdotool windowfocus --sync " + strDialog + " key Escape");
      for (auto start = std::chrono::steady_clock::now();
           std::chrono::steady_clock::now() - start < 2s;) {
        if (DialogWindows(strTitle).empty()) {
          return true;
        }
        std::this_thread::sleep_for(100ms);
      }
    }
    return false;
  }

  std::string Console() { return ReadText(m_dir / "console.txt"); }
  std::string Errors() { return ReadText(m_dir / "errors.txt"); }

  fs::path m_dir;
  std::string m_strDisplay;
  std::string m_strWindow;
  pid_t m_pidServer = -1;
  pid_t m_pidViewer = -1;
};

std::string FileBytes(const fs::path& path) { return ReadText(path); }

// The viewer writes a view point once its dialog has gone: the file's bytes when it has reached
// the size of a view point, else what it holds after a wait.
std::string SavedViewPoint(const fs::path& path) {
  for (auto start = std::chrono::steady_clock::now();
       std::chrono::steady_clock::now() - start < 10s;) {
    std::error_code ec;
    if (fs::file_size(path, ec) == 144u) {
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return FileBytes(path);
}

TEST_F(ViewFilesWindow, SavedViewIsRestoredThroughTheDialogs) {
  const Picture start = SettledShot();
  ASSERT_FALSE(start.strRgb.empty());

  // A view of its own: wider lines, turned about x and y, zoomed in.
  Keys("plus x x x Y Y i i");
  const Picture turned = SettledShot(&start);
  ASSERT_FALSE(turned == start);

  Keys("F8");
  std::string strDialog = WaitForDialogs(kSaveTitle, 1);
  ASSERT_FALSE(strDialog.empty()) << "no save dialog";
  TypeIntoDialog(strDialog, "turned");  // the dialog adds the extension
  ASSERT_EQ(WaitForDialogs(kSaveTitle, 0), "none") << "the save dialog stayed open";
  const fs::path file = m_dir / "turned.cmrbin";
  const std::string strSaved = SavedViewPoint(file);
  ASSERT_TRUE(fs::exists(file)) << "the dialog starts in the current directory";
  ASSERT_EQ(strSaved.size(), 144u);
  EXPECT_EQ(strSaved.substr(0, 8), std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8));

  // Back to the start view with the start line width: the start picture again.
  FocusViewer();
  Keys("S minus");
  ASSERT_TRUE(WaitForPicture(start));

  Keys("F9");
  strDialog = WaitForDialogs(kOpenTitle, 1);
  ASSERT_FALSE(strDialog.empty()) << "no open dialog";
  TypeIntoDialog(strDialog, "turned");
  ASSERT_EQ(WaitForDialogs(kOpenTitle, 0), "none") << "the open dialog stayed open";
  EXPECT_TRUE(WaitForPicture(turned)) << "the loaded view differs from the saved one";

  // The start view is still below the loaded one: S returns to it and to zoom 1; the loaded
  // line width stays.
  FocusViewer();
  Keys("S minus");
  EXPECT_TRUE(WaitForPicture(start));

  EXPECT_EQ(Errors(), "");  // the dialogs print nothing
}

TEST_F(ViewFilesWindow, CancelledDialogsChangeNothing) {
  Keys("x x");
  const Picture turned = SettledShot();

  Keys("F8");
  std::string strDialog = WaitForDialogs(kSaveTitle, 1);
  ASSERT_FALSE(strDialog.empty());
  ASSERT_TRUE(CancelDialog(strDialog, kSaveTitle));

  Keys("F9");
  strDialog = WaitForDialogs(kOpenTitle, 1);
  ASSERT_FALSE(strDialog.empty());
  ASSERT_TRUE(CancelDialog(strDialog, kOpenTitle));

  FocusViewer();
  EXPECT_TRUE(WaitForPicture(turned));
  for (const auto& entry : fs::directory_iterator(m_dir)) {
    EXPECT_NE(entry.path().extension(), ".cmrbin") << entry.path();
  }
}

TEST_F(ViewFilesWindow, OpenDialogAcceptsOnlyExistingFiles) {
  Keys("x x");
  const Picture turned = SettledShot();

  Keys("F9");
  const std::string strDialog = WaitForDialogs(kOpenTitle, 1);
  ASSERT_FALSE(strDialog.empty());
  TypeIntoDialog(strDialog, "missing");
  const std::string strNotice = WaitForDialogs(kOpenTitle, 2);
  ASSERT_FALSE(strNotice.empty()) << "a missing file was accepted";
  Shell("xdotool windowfocus --sync " + strNotice + " key Return");
  ASSERT_EQ(WaitForDialogs(kOpenTitle, 1), strDialog) << "the chooser should stay for another name";
  ASSERT_TRUE(CancelDialog(strDialog, kOpenTitle));

  FocusViewer();
  EXPECT_TRUE(WaitForPicture(turned));
}

// A file whose modelview has a zero camera axis would end the viewer at the next drag: it is
// refused, the view stays, and a drag afterwards still turns the model.
TEST_F(ViewFilesWindow, UnusableViewPointFileIsRefused) {
  {
    std::ofstream zero(m_dir / "zero.cmrbin", std::ios::binary);
    const std::string strImage = std::string("\x01\x00\x00\x00", 4) + std::string(140, '\0');
    zero << strImage;
  }
  Keys("x x");
  const Picture turned = SettledShot();

  Keys("F9");
  const std::string strDialog = WaitForDialogs(kOpenTitle, 1);
  ASSERT_FALSE(strDialog.empty());
  TypeIntoDialog(strDialog, "zero.cmrbin");
  ASSERT_EQ(WaitForDialogs(kOpenTitle, 0), "none");
  FocusViewer();
  EXPECT_TRUE(WaitForPicture(turned));

  Shell("xdotool mousemove 350 350 mousedown 1 mousemove 380 360 mousemove 420 370 mouseup 1");
  const Picture dragged = SettledShot(&turned);
  EXPECT_FALSE(dragged == turned);
  int nStatus = 0;
  EXPECT_EQ(::waitpid(m_pidViewer, &nStatus, WNOHANG), 0) << "the viewer ended: " << Console();
}

// When no dialog can be shown (here: GTK pointed at a display server that is not there) the
// commands count as cancelled: nothing is written, the view stays, the viewer goes on.
TEST_F(ViewFilesWindow, WithoutDialogsTheCommandsCountAsCancelled) {
  StopViewer();
  ::setenv("GDK_BACKEND", "wayland", 1);
  ::setenv("WAYLAND_DISPLAY", "no-such-wayland-display", 1);
  const bool bStarted = StartViewer();
  ::unsetenv("GDK_BACKEND");
  ::unsetenv("WAYLAND_DISPLAY");
  ASSERT_TRUE(bStarted);

  Keys("x x");
  const Picture turned = SettledShot();
  Keys("F8 F9 y");
  const Picture after = SettledShot(&turned);
  EXPECT_FALSE(after == turned) << "keys after the dialogs were not handled";
  EXPECT_TRUE(DialogWindows(kSaveTitle).empty());
  EXPECT_TRUE(DialogWindows(kOpenTitle).empty());
  int nStatus = 0;
  EXPECT_EQ(::waitpid(m_pidViewer, &nStatus, WNOHANG), 0) << "the viewer ended";
  EXPECT_EQ(Errors(), "");
  for (const auto& entry : fs::directory_iterator(m_dir)) {
    EXPECT_NE(entry.path().extension(), ".cmrbin") << entry.path();
  }
}

// A display chosen on the command line holds for the dialogs as it does for the window.
TEST_F(ViewFilesWindow, DialogsOpenOnTheDisplayOfTheCommandLine) {
  StopViewer();
  ASSERT_TRUE(StartViewer(true));

  Keys("F9");
  const std::string strDialog = WaitForDialogs(kOpenTitle, 1);
  ASSERT_FALSE(strDialog.empty()) << "no open dialog on the viewer's display";
  ASSERT_TRUE(CancelDialog(strDialog, kOpenTitle));
  int nStatus = 0;
  EXPECT_EQ(::waitpid(m_pidViewer, &nStatus, WNOHANG), 0) << "the viewer ended";
}

TEST_F(ViewFilesWindow, SavingOverAnExistingFileAsksFirst) {
  const fs::path file = m_dir / "view.cmrbin";
  {
    std::ofstream old(file, std::ios::binary);
    old << "kept unless the user agrees";
  }
  Keys("x");
  SettledShot();

  // Declined: the chooser comes back, is cancelled, and the old file stays.
  Keys("F8");
  std::string strDialog = WaitForDialogs(kSaveTitle, 1);
  ASSERT_FALSE(strDialog.empty());
  TypeIntoDialog(strDialog, "view");
  std::string strQuestion = WaitForDialogs(kSaveTitle, 2);
  ASSERT_FALSE(strQuestion.empty()) << "no question before replacing";
  Shell("xdotool windowfocus --sync " + strQuestion + " key alt+n");
  ASSERT_EQ(WaitForDialogs(kSaveTitle, 1), strDialog);
  ASSERT_TRUE(CancelDialog(strDialog, kSaveTitle));
  EXPECT_EQ(FileBytes(file), "kept unless the user agrees");

  // Agreed: the file is replaced by the view.
  FocusViewer();
  Keys("F8");
  strDialog = WaitForDialogs(kSaveTitle, 1);
  ASSERT_FALSE(strDialog.empty());
  TypeIntoDialog(strDialog, "view.cmrbin");
  strQuestion = WaitForDialogs(kSaveTitle, 2);
  ASSERT_FALSE(strQuestion.empty()) << "no question before replacing";
  Shell("xdotool windowfocus --sync " + strQuestion + " key alt+y");
  ASSERT_EQ(WaitForDialogs(kSaveTitle, 0), "none");
  EXPECT_EQ(SavedViewPoint(file).size(), 144u);
}

TEST_F(ViewFilesWindow, ExportedStagesReadBackWithTheVtkReader) {
  if (!fs::exists("/usr/bin/python3") ||
      Shell("/usr/bin/python3 -c 'import vtk' 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "the VTK library for Python is not installed";
  }
  // A stale export from an earlier run is overwritten whole.
  {
    std::ofstream old(m_dir / "ZEQ0001_bin.vtk", std::ios::binary);
    old << std::string(10000, '#');
  }
  Keys("F10");
  const fs::path last = m_dir / "ZEQ0002_bin.vtk";
  for (auto start = std::chrono::steady_clock::now();
       !fs::exists(last) && std::chrono::steady_clock::now() - start < 10s;) {
    std::this_thread::sleep_for(100ms);
  }
  // The key q ends the viewer after every earlier key has been handled: the files are complete.
  Keys("q");
  int nStatus = 0;
  ASSERT_EQ(::waitpid(m_pidViewer, &nStatus, 0), m_pidViewer);
  m_pidViewer = -1;
  EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0);
  EXPECT_FALSE(fs::exists(m_dir / "ZEQ0003_bin.vtk"));

  const fs::path script = m_dir / "read_vtk.py";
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
    int nReader = 0;
    const std::string strRead =
        Shell("/usr/bin/python3 '" + script.string() + "' '" + (m_dir / szName).string() + "' 2>&1",
              &nReader);
    EXPECT_EQ(nReader, 0);
    EXPECT_EQ(strRead, ExpectedVtkReading(k));
  }
}

}  // namespace
