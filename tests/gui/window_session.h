// The one harness of the window tests: a scratch directory, a private X server, the viewer and the
// solver as children with their exit statuses, input through xdotool, the picture read back
// through Xlib, and the file dialogs found by their titles. Every wait is a poll on the state it
// waits for, with one generous deadline: quick on an idle machine, patient on a loaded one.
//
// Each session starts its own Xvfb instead of using the suite's server: the tests run in
// parallel, and on a server without a window manager every viewer window sits at (0, 0) and the
// keyboard focus and the pointer are one for all, so tests sharing a server would draw over and
// type into each other.
#pragma once

// GoogleTest comes first, before Xlib in the harness's source: Xlib's macros (None, Bool) would
// rename GoogleTest's own names.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;  // Xlib's connection; Xlib's own header stays out of the tests' sources

namespace gui_test {

namespace fs = std::filesystem;

// An X window; 0 is none.
using WindowId = unsigned long;

// Far beyond what a loaded machine needs: only a fault reaches it, and a poll ends as soon as its
// state holds.
constexpr std::chrono::seconds kPatience{30};

struct Rgb {
  int r, g, b;
  bool Near(const Rgb& o, int nTol = 40) const {
    return std::abs(r - o.r) <= nTol && std::abs(g - o.g) <= nTol && std::abs(b - o.b) <= nTol;
  }
};

constexpr Rgb kGround{230, 230, 230};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kGreen{0, 160, 0};
constexpr Rgb kRed{255, 0, 0};

// The pixels of a screen rectangle, row by row; empty when it could not be read.
using Picture = std::vector<unsigned long>;

// Environment settings for a child: name and value.
using Environment = std::vector<std::pair<std::string, std::string>>;

std::string ReadText(const fs::path& path);

// Polls the condition until it holds or the patience runs out; the result is its last answer.
bool WaitFor(const std::function<bool()>& fn,
             std::chrono::steady_clock::duration patience = kPatience);

// A directory of its own for one test, removed at the end unless the test failed.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return m_path; }
  // Copies the files of a folder (relative names: of the viewer's fixtures), all but one if told.
  void CopyFrom(const fs::path& folder, const std::string& strSkip = "");

 private:
  fs::path m_path;
};

// A program started as a child of the test: the one way the harness starts the viewer, the
// solver, the X server and the tools. Stopped and reaped at the end if it is still running.
class Child {
 public:
  Child() = default;
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Starts args[0] (looked up in PATH when it names no directory) in dir with the descriptors as
  // its standard output and error, and the environment settings added to the test's own.
  bool Start(const std::vector<std::string>& args, const fs::path& dir, int fdOut, int fdErr,
             const Environment& env = {});
  bool Running();
  // The exit status (128 + the signal when a signal ended it), -1 when it is still running at the
  // deadline.
  int WaitForExit(std::chrono::steady_clock::duration patience = kPatience);
  // Sends the signal unless the child has ended, and reaps it.
  void Stop(int nSignal = SIGKILL);

 private:
  pid_t m_pid = -1;
  bool m_bReaped = false;
  int m_nStatus = -1;
};

// Runs a short tool to its end (stopped at the deadline) and gives its exit status and what it
// wrote to its standard output and error.
struct ToolRun {
  int nStatus;
  std::string strOut;
};
ToolRun RunTool(const std::vector<std::string>& args, const Environment& env = {});

// The screen of a test's X server, in 24-bit colour: 1280 x 1024 unless a test asks for another.
constexpr const char* kScreenSize = "1280x1024";

// One test's X server and the harness's own connection to it.
class XServer {
 public:
  explicit XServer(const std::string& strScreenSize = kScreenSize);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;
  bool Up() const { return m_pDisplay != nullptr; }
  const std::string& Name() const { return m_strName; }
  _XDisplay* Connection() const { return m_pDisplay; }

 private:
  Child m_xvfb;
  std::string m_strName;
  _XDisplay* m_pDisplay = nullptr;
};

class WindowSession {
 public:
  // A scratch directory holding the files of a fixture folder (all of them unless told
  // otherwise; none when no folder is named), and a private X server with a screen of the size.
  explicit WindowSession(const std::string& strFixture = "", const std::string& strSkip = "",
                         const std::string& strScreenSize = kScreenSize);

  const fs::path& Dir() const { return m_dir.Path(); }
  bool ServerUp() const { return m_server.Up(); }
  const std::string& DisplayName() const { return m_server.Name(); }

  // Runs the solver in the scratch directory to its end (console in solver.txt): its status.
  int RunSolver();

  // Starts the viewer in the scratch directory on this session's server, its standard output in
  // console.txt and its standard error in errors.txt. The environment settings come after
  // DISPLAY and so may replace it.
  void StartViewer(const std::vector<std::string>& args = {}, const Environment& env = {});
  // Waits for the window and its first frame (the ground's grey in a corner), then focuses it.
  bool WaitForWindow();
  bool ViewerRunning() { return m_viewer.Running(); }
  int WaitForExit(std::chrono::steady_clock::duration patience = kPatience) {
    return m_viewer.WaitForExit(patience);
  }
  // Ends the viewer at once and waits until its window has left the server.
  void StopViewer();
  std::string Console() const { return ReadText(Dir() / "console.txt"); }
  std::string Errors() const { return ReadText(Dir() / "errors.txt"); }

  // Polls a condition on the picture while the viewer runs: a viewer that has ended draws no more.
  bool WaitFor(const std::function<bool()>& fn);

  // xdotool on this session's server, its arguments separated by blanks.
  bool Xdotool(const std::string& strArgs);
  bool Keys(const std::string& strKeys) { return Xdotool("key --delay 20 " + strKeys); }
  // Gives a window the keyboard focus and waits until the server has moved it there.
  bool Focus(WindowId window);
  bool FocusViewer() { return Focus(m_window); }

  Rgb Pixel(int x, int y);
  // Some pixel of a row segment has the colour: lines are antialiased and land between pixels.
  bool RowHas(int x0, int x1, int y, const Rgb& c, int nTol = 40);
  bool ColumnHas(int x, int y0, int y1, const Rgb& c, int nTol = 40);
  // Count of pixels in a rectangle that are not the given colour: a cheap picture of a region.
  int CountOther(int x0, int y0, int x1, int y1, const Rgb& c);
  Picture Region(int x0, int y0, int x1, int y1);
  // Waits until the viewer has handled every command sent so far (files that they write are
  // complete) and shown the frame that follows them.
  bool Sync();
  // The whole window's picture after Sync (empty when the viewer never got there).
  Picture Frame();

  // Asks the window to close as a window manager does.
  void Close();
  // Position and size of the viewer's window, or of another one, on the screen.
  bool Geometry(int& x, int& y, int& nWidth, int& nHeight) {
    return Geometry(m_window, x, y, nWidth, nHeight);
  }
  bool Geometry(WindowId window, int& x, int& y, int& nWidth, int& nHeight);

  // The shown top-level windows with the title, lowest first: the viewer's window is "Display",
  // its dialogs carry the titles of the view-point commands.
  std::vector<WindowId> Windows(const std::string& strTitle);
  bool WaitForDialogCount(const std::string& strTitle, std::size_t nCount);
  // Presses the key of a view-point command and waits for its chooser (0 when none comes).
  WindowId OpenChooser(const std::string& strKey, const std::string& strTitle) {
    return Keys(strKey) ? WaitForDialog(strTitle) : 0;
  }
  // Waits for a dialog with the title other than `other`: a question shown over a chooser.
  WindowId WaitForDialog(const std::string& strTitle, WindowId other = 0);
  // Focuses the chooser, types a name into its name field and confirms it with Return once the
  // chooser has taken it.
  bool TypeIntoDialog(WindowId dialog, const std::string& strName);
  // Focuses the dialog and presses the keys (an answer to a question, for example).
  bool AnswerDialog(WindowId dialog, const std::string& strKeys);
  // Waits until the dialog has handled every event sent to it so far (its size among them).
  bool DialogSettled(WindowId dialog) { return ping(dialog); }
  // Closes a dialog as a window manager does, which cancels it in any state, and waits until no
  // dialog with the title is left. (Escape is no sure way: GTK's name completion, the open
  // chooser's name bar and a chooser still settling after it opened may each take it first.)
  bool CloseDialog(WindowId dialog, const std::string& strTitle);

 private:
  void askToClose(WindowId window);
  bool uncover();
  bool ping(WindowId window);
  bool acceptReady(WindowId dialog);
  bool chooserSettled(WindowId dialog);

  ScratchDir m_dir;
  XServer m_server;
  Child m_viewer;
  WindowId m_window = 0;
  long m_nPings = 0;
};

}  // namespace gui_test
