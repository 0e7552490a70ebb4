// The window tests' harness: children, the private X server, the picture and the dialogs.
#include "window_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <thread>

namespace gui_test {

namespace {

using Clock = std::chrono::steady_clock;

// A colour that no frame of the viewer holds: the scene's lines and their antialiased edges mix
// band colours with white, grey or each other, never full red and full blue without green.
constexpr unsigned long kCoverPixel = 0xFF00FF;
constexpr int kCoverSize = 4;

// Windows come and go while the harness looks at them: a request about one that has just gone
// fails, and the caller sees its failure value instead of the test ending.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::vector<std::string> SplitBlanks(const std::string& str) {
  std::istringstream iss(str);
  return {std::istream_iterator<std::string>(iss), std::istream_iterator<std::string>()};
}

Rgb ToRgb(unsigned long p) {
  return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
          static_cast<int>(p & 0xFF)};
}

int OpenForChild(const fs::path& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

std::string ReadText(const fs::path& path) {
  std::ifstream ifs(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(ifs), std::istreambuf_iterator<char>());
}

bool WaitFor(const std::function<bool()>& fn, Clock::duration patience) {
  const auto tEnd = Clock::now() + patience;
  while (Clock::now() < tEnd) {
    if (fn()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fn();
}

// ---- scratch directory ----

ScratchDir::ScratchDir() {
  char szTemplate[] = "/tmp/lumetrax-gui-XXXXXX";
  if (mkdtemp(szTemplate) != nullptr) m_path = szTemplate;
}

ScratchDir::~ScratchDir() {
  if (m_path.empty()) return;
  if (testing::Test::HasFailure()) {
    std::cerr << "scratch directory kept: " << m_path.string() << "\n";
    return;
  }
  std::error_code ec;
  fs::remove_all(m_path, ec);
}

void ScratchDir::CopyFrom(const fs::path& folder, const std::string& strSkip) {
  for (const auto& entry : fs::directory_iterator(fs::path(VIEWER_FIXTURES_DIR) / folder))
    if (entry.path().filename() != strSkip)
      fs::copy_file(entry.path(), m_path / entry.path().filename());
}

// ---- children ----

bool Child::Start(const std::vector<std::string>& args, const fs::path& dir, int fdOut, int fdErr,
                  const Environment& env) {
  std::vector<char*> argv;
  for (const std::string& str : args) argv.push_back(const_cast<char*>(str.c_str()));
  argv.push_back(nullptr);
  m_bReaped = false;
  m_pid = fork();
  if (m_pid == 0) {
    const int fdIn = open("/dev/null", O_RDONLY);
    if (fdIn < 0 || dup2(fdIn, 0) < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0) _exit(127);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    for (const auto& [strName, strValue] : env) setenv(strName.c_str(), strValue.c_str(), 1);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return m_pid > 0;
}

bool Child::Running() {
  if (m_pid <= 0 || m_bReaped) return false;
  int nStatus = 0;
  if (waitpid(m_pid, &nStatus, WNOHANG) != m_pid) return true;
  m_bReaped = true;
  m_nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  return false;
}

int Child::WaitForExit(Clock::duration patience) {
  if (m_pid <= 0) return -1;
  return gui_test::WaitFor([&] { return !Running(); }, patience) ? m_nStatus : -1;
}

void Child::Stop(int nSignal) {
  if (!Running()) return;
  kill(m_pid, nSignal);
  int nStatus = 0;
  waitpid(m_pid, &nStatus, 0);
  m_bReaped = true;
  m_nStatus = 128 + nSignal;
}

ToolRun RunTool(const std::vector<std::string>& args, const Environment& env) {
  ToolRun run{-1, ""};
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  Child tool;
  const bool bStarted = tool.Start(args, "", fds[1], fds[1], env);
  close(fds[1]);
  // The output is read as it comes, so that a tool with much to say is never held up.
  const auto tEnd = Clock::now() + kPatience;
  pollfd pfd{fds[0], POLLIN, 0};
  while (bStarted && Clock::now() < tEnd) {
    const auto msLeft = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - Clock::now());
    if (poll(&pfd, 1, static_cast<int>(msLeft.count()) + 1) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    run.strOut.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (bStarted) run.nStatus = tool.WaitForExit(std::max(tEnd - Clock::now(), Clock::duration(0)));
  return run;  // a tool still running here is stopped when `tool` goes
}

// ---- X server ----

XServer::XServer(const std::string& strScreenSize) {
  XSetErrorHandler(IgnoreXError);
  // Xvfb picks a free display number itself and tells it through a pipe, whose writing end it
  // inherits.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  fcntl(fds[1], F_SETFD, 0);
  const int fdNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool bStarted = m_xvfb.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                      strScreenSize + "x24", "-nolisten", "tcp"},
                                     "", fdNull, fdNull);
  close(fds[1]);
  close(fdNull);
  std::string strNumber;
  pollfd pfd{fds[0], POLLIN, 0};
  const auto tEnd = Clock::now() + kPatience;
  char c = 0;
  while (bStarted && Clock::now() < tEnd && c != '\n') {
    if (poll(&pfd, 1, 100) <= 0) continue;
    if (read(fds[0], &c, 1) != 1) break;
    if (c != '\n') strNumber += c;
  }
  close(fds[0]);
  if (strNumber.empty()) return;
  m_strName = ":" + strNumber;
  m_pDisplay = XOpenDisplay(m_strName.c_str());
}

XServer::~XServer() {
  if (m_pDisplay != nullptr) XCloseDisplay(m_pDisplay);
  m_xvfb.Stop(SIGTERM);  // the server removes its lock file and socket on the way out
}

// ---- the viewer in its window ----

WindowSession::WindowSession(const std::string& strFixture, const std::string& strSkip,
                             const std::string& strScreenSize)
    : m_server(strScreenSize) {
  if (!strFixture.empty()) m_dir.CopyFrom(strFixture, strSkip);
}

int WindowSession::RunSolver() {
  const int fd = OpenForChild(Dir() / "solver.txt");
  Child solver;
  const bool bStarted = solver.Start({FRAMESOLVER_PATH}, Dir(), fd, fd);
  close(fd);
  return bStarted ? solver.WaitForExit() : -1;
}

void WindowSession::StartViewer(const std::vector<std::string>& args, const Environment& env) {
  std::vector<std::string> command{LUMETRAX_PATH};
  command.insert(command.end(), args.begin(), args.end());
  Environment all{{"DISPLAY", DisplayName()}};
  all.insert(all.end(), env.begin(), env.end());
  const int fdOut = OpenForChild(Dir() / "console.txt");
  const int fdErr = OpenForChild(Dir() / "errors.txt");
  m_window = 0;
  m_viewer.Start(command, Dir(), fdOut, fdErr, all);
  close(fdOut);
  close(fdErr);
}

bool WindowSession::WaitForWindow() {
  if (!WaitFor([&] {
        const std::vector<WindowId> windows = Windows("Display");
        m_window = windows.empty() ? 0 : windows.back();
        return m_window != 0;
      }))
    return false;
  return WaitFor([&] { return Pixel(20, 680).Near(kGround, 2); }) && FocusViewer();
}

void WindowSession::StopViewer() {
  m_viewer.Stop();
  m_window = 0;
  gui_test::WaitFor([&] { return Windows("Display").empty(); });
}

bool WindowSession::WaitFor(const std::function<bool()>& fn) {
  bool bHolds = false;
  gui_test::WaitFor([&] { return (bHolds = fn()) || !m_viewer.Running(); });
  return bHolds;
}

bool WindowSession::Xdotool(const std::string& strArgs) {
  std::vector<std::string> args = SplitBlanks(strArgs);
  args.insert(args.begin(), "xdotool");
  return RunTool(args, {{"DISPLAY", DisplayName()}}).nStatus == 0;
}

bool WindowSession::Focus(WindowId window) {
  Display* pDisplay = m_server.Connection();
  if (pDisplay == nullptr || window == 0) return false;
  return gui_test::WaitFor([&] {
    Window focus = 0;
    int nRevert = 0;
    XGetInputFocus(pDisplay, &focus, &nRevert);
    if (focus == window) return true;
    XSetInputFocus(pDisplay, window, RevertToParent, CurrentTime);
    XSync(pDisplay, False);
    return false;
  });
}

Picture WindowSession::Region(int x0, int y0, int x1, int y1) {
  Picture picture;
  Display* pDisplay = m_server.Connection();
  if (pDisplay == nullptr) return picture;
  XImage* pImage =
      XGetImage(pDisplay, DefaultRootWindow(pDisplay), x0, y0, static_cast<unsigned>(x1 - x0 + 1),
                static_cast<unsigned>(y1 - y0 + 1), AllPlanes, ZPixmap);
  if (pImage == nullptr) return picture;
  for (int y = 0; y <= y1 - y0; ++y)
    for (int x = 0; x <= x1 - x0; ++x) picture.push_back(XGetPixel(pImage, x, y));
  XDestroyImage(pImage);
  return picture;
}

Rgb WindowSession::Pixel(int x, int y) {
  const Picture picture = Region(x, y, x, y);
  return picture.empty() ? Rgb{-1, -1, -1} : ToRgb(picture[0]);
}

bool WindowSession::RowHas(int x0, int x1, int y, const Rgb& c, int nTol) {
  for (unsigned long p : Region(x0, y, x1, y))
    if (ToRgb(p).Near(c, nTol)) return true;
  return false;
}

bool WindowSession::ColumnHas(int x, int y0, int y1, const Rgb& c, int nTol) {
  for (unsigned long p : Region(x, y0, x, y1))
    if (ToRgb(p).Near(c, nTol)) return true;
  return false;
}

int WindowSession::CountOther(int x0, int y0, int x1, int y1, const Rgb& c) {
  const Picture picture = Region(x0, y0, x1, y1);
  if (picture.empty()) return -1;
  int n = 0;
  for (unsigned long p : picture)
    if (!ToRgb(p).Near(c, 8)) ++n;
  return n;
}

// The viewer draws the parts of its window that come out from under another one only after it
// has handled every event queued before that: a small cover of ours, laid over a corner and taken
// away again, marks the first frame that follows all the commands sent so far. A frame the viewer
// was already drawing when the cover went away paints over the corner as well, though it may
// predate some of the commands; the frame that answers a second cover cannot.
bool WindowSession::Sync() { return uncover() && uncover(); }

bool WindowSession::uncover() {
  Display* pDisplay = m_server.Connection();
  if (pDisplay == nullptr || !m_viewer.Running()) return false;
  XSetWindowAttributes attr{};
  attr.override_redirect = True;
  attr.background_pixel = kCoverPixel;
  const Window cover = XCreateWindow(pDisplay, DefaultRootWindow(pDisplay), 0, 0, kCoverSize,
                                     kCoverSize, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attr);
  const auto covered = [&] {
    int nCover = 0;
    for (unsigned long p : Region(0, 0, kCoverSize - 1, kCoverSize - 1))
      if ((p & 0xFFFFFF) == kCoverPixel) ++nCover;
    return nCover;
  };
  XMapRaised(pDisplay, cover);
  XSync(pDisplay, False);
  const bool bShown = gui_test::WaitFor([&] { return covered() == kCoverSize * kCoverSize; });
  XDestroyWindow(pDisplay, cover);
  XSync(pDisplay, False);
  return bShown && WaitFor([&] { return covered() == 0; });
}

Picture WindowSession::Frame() { return Sync() ? Region(0, 0, 699, 699) : Picture(); }

void WindowSession::Close() { askToClose(m_window); }

void WindowSession::askToClose(WindowId window) {
  Display* pDisplay = m_server.Connection();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(pDisplay, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(pDisplay, window, False, NoEventMask, &ev);
  XFlush(pDisplay);
}

bool WindowSession::Geometry(WindowId window, int& x, int& y, int& nWidth, int& nHeight) {
  XWindowAttributes attr{};
  if (XGetWindowAttributes(m_server.Connection(), window, &attr) == 0) return false;
  x = attr.x;
  y = attr.y;
  nWidth = attr.width;
  nHeight = attr.height;
  return true;
}

// Shown top-level windows with the title, in stacking order. Without a window manager every
// top-level window is a child of the root; GTK names its windows in UTF-8 (_NET_WM_NAME),
// freeglut in WM_NAME.
std::vector<WindowId> WindowSession::Windows(const std::string& strTitle) {
  std::vector<WindowId> found;
  Display* pDisplay = m_server.Connection();
  if (pDisplay == nullptr) return found;
  Window root = DefaultRootWindow(pDisplay), parent = 0, *pChildren = nullptr;
  unsigned n = 0;
  if (XQueryTree(pDisplay, root, &root, &parent, &pChildren, &n) == 0) return found;
  const Atom netWmName = XInternAtom(pDisplay, "_NET_WM_NAME", False);
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes attr{};
    if (XGetWindowAttributes(pDisplay, pChildren[i], &attr) == 0 || attr.map_state != IsViewable)
      continue;
    std::string strName;
    XTextProperty prop{};
    if (XGetTextProperty(pDisplay, pChildren[i], &prop, netWmName) != 0 && prop.value != nullptr) {
      strName.assign(reinterpret_cast<const char*>(prop.value), prop.nitems);
      XFree(prop.value);
    } else {
      char* pszName = nullptr;
      if (XFetchName(pDisplay, pChildren[i], &pszName) != 0 && pszName != nullptr) {
        strName = pszName;
        XFree(pszName);
      }
    }
    if (strName == strTitle) found.push_back(pChildren[i]);
  }
  if (pChildren != nullptr) XFree(pChildren);
  return found;
}

bool WindowSession::WaitForDialogCount(const std::string& strTitle, std::size_t nCount) {
  return WaitFor([&] { return Windows(strTitle).size() == nCount; });
}

WindowId WindowSession::WaitForDialog(const std::string& strTitle, WindowId other) {
  WindowId found = 0;
  WaitFor([&] {
    for (WindowId w : Windows(strTitle))
      if (w != other) found = w;
    return found != 0;
  });
  return found;
}

// A GTK window answers a ping (_NET_WM_PING, sent back through the root window) only when its
// program has handled every event that came before it: focus, keys and pointer alike.
bool WindowSession::ping(WindowId window) {
  Display* pDisplay = m_server.Connection();
  const Window root = DefaultRootWindow(pDisplay);
  const Atom pingAtom = XInternAtom(pDisplay, "_NET_WM_PING", False);
  XSelectInput(pDisplay, root, SubstructureNotifyMask);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(pDisplay, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(pingAtom);
  ev.xclient.data.l[1] = ++m_nPings;  // in the place of a time stamp: tells the answers apart
  ev.xclient.data.l[2] = static_cast<long>(window);
  XSendEvent(pDisplay, window, False, NoEventMask, &ev);
  XFlush(pDisplay);
  const bool bAnswered = WaitFor([&] {
    XEvent reply;
    while (XCheckTypedWindowEvent(pDisplay, root, ClientMessage, &reply))
      if (reply.xclient.data.l[0] == static_cast<long>(pingAtom) &&
          reply.xclient.data.l[1] == m_nPings)
        return true;
    return false;
  });
  XSelectInput(pDisplay, root, NoEventMask);
  XSync(pDisplay, True);  // drops the notices of the root's children gathered meanwhile
  return bAnswered;
}

// GTK takes a typed name into the chooser's selection only a moment after the last key, and until
// then its accept button (Save or Open, right of Cancel in the bottom right corner) is insensitive
// and Return does nothing. The button is ready once the darkest ink of its label is that of the
// Cancel label: an insensitive label is grey, and a part of the dialog not drawn yet is black.
bool WindowSession::acceptReady(WindowId dialog) {
  XWindowAttributes attr{};
  if (XGetWindowAttributes(m_server.Connection(), dialog, &attr) == 0) return false;
  const int x = attr.x + attr.width, y = attr.y + attr.height;
  const auto darkest = [&](int x0, int x1) {
    int nDarkest = 3 * 256;
    for (unsigned long p : Region(x0, y - 34, x1, y - 14)) {
      const Rgb c = ToRgb(p);
      nDarkest = std::min(nDarkest, c.r + c.g + c.b);
    }
    return nDarkest;
  };
  const int nCancelInk = darkest(x - 170, x - 110);
  return nCancelInk > 0 && nCancelInk < 3 * 128 && darkest(x - 80, x - 20) == nCancelInk;
}

// GTK works a typed name over on timers of its own (completion, then selection, each one started
// again by the change before it): the chooser has taken the name once its accept button is ready
// and its picture below the name field (where the cursor blinks) has held still over a spell
// longer than those timers, with GTK answering at both ends of it.
bool WindowSession::chooserSettled(WindowId dialog) {
  constexpr auto kQuiet = std::chrono::milliseconds(400);
  const auto below = [&] {
    XWindowAttributes attr{};
    if (XGetWindowAttributes(m_server.Connection(), dialog, &attr) == 0) return Picture();
    return Region(attr.x, attr.y + 50, attr.x + attr.width - 1, attr.y + attr.height - 1);
  };
  return WaitFor([&] {
    if (!ping(dialog) || !acceptReady(dialog)) return false;
    const Picture before = below();
    std::this_thread::sleep_for(kQuiet);
    return ping(dialog) && acceptReady(dialog) && below() == before;
  });
}

bool WindowSession::TypeIntoDialog(WindowId dialog, const std::string& strName) {
  return Focus(dialog) && ping(dialog) && Xdotool("type --delay 20 " + strName) &&
         chooserSettled(dialog) && Keys("Return");
}

bool WindowSession::AnswerDialog(WindowId dialog, const std::string& strKeys) {
  return Focus(dialog) && ping(dialog) && Keys(strKeys);
}

bool WindowSession::CloseDialog(WindowId dialog, const std::string& strTitle) {
  if (!ping(dialog)) return false;  // the chooser has been set up and is waiting for an answer
  askToClose(dialog);
  return WaitForDialogCount(strTitle, 0);
}

}  // namespace gui_test
