// One run of Lumetrax on its own X server: start, find the window, send keys and mouse through
// xdotool, read pixels, close as a window manager does, and collect the exit status.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace gui_test {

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

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream ifs(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(ifs), std::istreambuf_iterator<char>());
}

// Polls a condition for up to a few seconds; the window redraws asynchronously.
inline bool WaitFor(const std::function<bool()>& fn, double rSeconds = 8.0) {
  const auto tEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(rSeconds);
  while (std::chrono::steady_clock::now() < tEnd) {
    if (fn()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fn();
}

class WindowSession {
 public:
  // A scratch directory holding the files of a fixture folder (all of them unless told otherwise).
  explicit WindowSession(const std::string& strFixture, const std::string& strSkip = "") {
    char szTemplate[] = "/tmp/lumetrax-gui-XXXXXX";
    m_dir = mkdtemp(szTemplate);
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(VIEWER_FIXTURES_DIR) / strFixture))
      if (entry.path().filename() != strSkip)
        std::filesystem::copy_file(entry.path(), m_dir / entry.path().filename());
    startServer();
  }

  ~WindowSession() {
    if (m_pDisplay != nullptr) XCloseDisplay(m_pDisplay);
    if (m_pidViewer > 0 && !m_bReaped) {
      kill(m_pidViewer, SIGKILL);
      waitpid(m_pidViewer, nullptr, 0);
    }
    if (m_pidServer > 0) {
      kill(m_pidServer, SIGTERM);
      waitpid(m_pidServer, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  const std::filesystem::path& Dir() const { return m_dir; }
  bool ServerUp() const { return m_pDisplay != nullptr; }

  // Starts the viewer in the scratch directory with its console in out.txt; strOption, when
  // given, goes on its command line with strValue.
  void StartViewer(const std::string& strOption = "", const std::string& strValue = "") {
    m_pidViewer = fork();
    if (m_pidViewer == 0) {
      if (chdir(m_dir.c_str()) != 0) _exit(127);
      const int fd = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      setenv("DISPLAY", m_strDisplay.c_str(), 1);
      if (strOption.empty()) execl(LUMETRAX_PATH, "Lumetrax", static_cast<char*>(nullptr));
      execl(LUMETRAX_PATH, "Lumetrax", strOption.c_str(), strValue.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }

  // Waits for the window and its first frame (the ground's grey in a corner), then focuses it.
  bool WaitForWindow() {
    if (!WaitFor([&] { return (m_window = findWindow()) != 0; })) return false;
    if (!WaitFor([&] { return Pixel(20, 680).Near(kGround, 2); })) return false;
    return Xdotool("windowfocus --sync " + std::to_string(m_window));
  }

  bool Xdotool(const std::string& strArgs) {
    const std::string strCmd =
        "DISPLAY=" + m_strDisplay + " xdotool " + strArgs + " >/dev/null 2>&1";
    return std::system(strCmd.c_str()) == 0;
  }
  bool Keys(const std::string& strKeys) { return Xdotool("key --delay 20 " + strKeys); }

  Rgb Pixel(int x, int y) {
    XImage* pImage =
        XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), x, y, 1, 1, AllPlanes, ZPixmap);
    if (pImage == nullptr) return {-1, -1, -1};
    const unsigned long p = XGetPixel(pImage, 0, 0);
    XDestroyImage(pImage);
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
            static_cast<int>(p & 0xFF)};
  }

  // Some pixel of a row segment has the colour: lines are antialiased and land between pixels.
  bool RowHas(int x0, int x1, int y, const Rgb& c, int nTol = 40) {
    for (int x = x0; x <= x1; ++x)
      if (Pixel(x, y).Near(c, nTol)) return true;
    return false;
  }
  bool ColumnHas(int x, int y0, int y1, const Rgb& c, int nTol = 40) {
    for (int y = y0; y <= y1; ++y)
      if (Pixel(x, y).Near(c, nTol)) return true;
    return false;
  }
  // Count of pixels in a rectangle that are not the given colour: a cheap picture of a region.
  int CountOther(int x0, int y0, int x1, int y1, const Rgb& c) {
    XImage* pImage = XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), x0, y0,
                               static_cast<unsigned>(x1 - x0 + 1),
                               static_cast<unsigned>(y1 - y0 + 1), AllPlanes, ZPixmap);
    if (pImage == nullptr) return -1;
    int n = 0;
    for (int y = 0; y <= y1 - y0; ++y)
      for (int x = 0; x <= x1 - x0; ++x) {
        const unsigned long p = XGetPixel(pImage, x, y);
        const Rgb rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                      static_cast<int>(p & 0xFF)};
        if (!rgb.Near(c, 8)) ++n;
      }
    XDestroyImage(pImage);
    return n;
  }

  // The pixels of a rectangle, to tell whether a region of the picture changed.
  std::vector<unsigned long> Region(int x0, int y0, int x1, int y1) {
    std::vector<unsigned long> v;
    XImage* pImage = XGetImage(m_pDisplay, DefaultRootWindow(m_pDisplay), x0, y0,
                               static_cast<unsigned>(x1 - x0 + 1),
                               static_cast<unsigned>(y1 - y0 + 1), AllPlanes, ZPixmap);
    if (pImage == nullptr) return v;
    for (int y = 0; y <= y1 - y0; ++y)
      for (int x = 0; x <= x1 - x0; ++x) v.push_back(XGetPixel(pImage, x, y));
    XDestroyImage(pImage);
    return v;
  }

  // Asks the window to close as a window manager does.
  void Close() {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = m_window;
    ev.xclient.message_type = XInternAtom(m_pDisplay, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(m_pDisplay, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_pDisplay, m_window, False, NoEventMask, &ev);
    XFlush(m_pDisplay);
  }

  // Exit status of the viewer, or -1 when it has not ended within the time.
  int WaitForExit(double rSeconds = 10.0) {
    int nStatus = 0;
    const bool bEnded = WaitFor(
        [&] {
          if (waitpid(m_pidViewer, &nStatus, WNOHANG) == m_pidViewer) m_bReaped = true;
          return m_bReaped;
        },
        rSeconds);
    if (!bEnded) return -1;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  }

  // Position and size of the window on the screen.
  bool Geometry(int& x, int& y, int& nWidth, int& nHeight) {
    XWindowAttributes attr{};
    if (XGetWindowAttributes(m_pDisplay, m_window, &attr) == 0) return false;
    x = attr.x;
    y = attr.y;
    nWidth = attr.width;
    nHeight = attr.height;
    return true;
  }

  std::string Console() const { return ReadText(m_dir / "out.txt"); }

 private:
  void startServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    m_pidServer = fork();
    if (m_pidServer == 0) {
      close(fds[0]);
      const int fdNull = open("/dev/null", O_WRONLY);
      dup2(fdNull, 1);
      dup2(fdNull, 2);
      const std::string strFd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", strFd.c_str(), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string strNumber;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') strNumber += c;
    close(fds[0]);
    if (strNumber.empty()) return;
    m_strDisplay = ":" + strNumber;
    m_pDisplay = XOpenDisplay(m_strDisplay.c_str());
  }

  Window findWindow() {
    Window root = DefaultRootWindow(m_pDisplay), parent = 0, *pChildren = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(m_pDisplay, root, &root, &parent, &pChildren, &n) == 0) return 0;
    for (unsigned i = 0; i < n && found == 0; ++i) {
      char* pszName = nullptr;
      if (XFetchName(m_pDisplay, pChildren[i], &pszName) != 0 && pszName != nullptr) {
        if (std::string(pszName) == "Display") found = pChildren[i];
        XFree(pszName);
      }
    }
    if (pChildren != nullptr) XFree(pChildren);
    return found;
  }

  std::filesystem::path m_dir;
  std::string m_strDisplay;
  Display* m_pDisplay = nullptr;
  pid_t m_pidServer = -1;
  pid_t m_pidViewer = -1;
  bool m_bReaped = false;
  Window m_window = 0;
};

}  // namespace gui_test
