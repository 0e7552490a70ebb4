// Lumetrax's command line, checked before the display is opened: the usage on -h or --help, a
// refusal of any argument that is not freeglut's, and freeglut's own options handed on. None of
// it needs a display, and none of it reads or writes a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "viewer_test_support.h"

namespace {

namespace fs = std::filesystem;
using viewer_test::ReadFile;
using viewer_test::ScratchDir;

struct ViewerRun {
  int nStatus = -1;
  std::string strOut, strErr;
};

// Runs the viewer in the directory without any display, its standard output and error kept in
// files of another directory.
ViewerRun RunViewer(const fs::path& dir, const std::vector<std::string>& args) {
  static const ScratchDir s_output;
  const std::string strOut = s_output / "out.txt", strErr = s_output / "err.txt";
  std::vector<std::string> command{LUMETRAX_PATH};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& str : command) argv.push_back(str.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fdOut = open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fdErr = open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fdOut < 0 || fdErr < 0 || dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0) _exit(127);
    if (chdir(dir.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    alarm(30);  // a viewer that waits for something ends all the same
    execv(argv[0], argv.data());
    _exit(127);
  }
  ViewerRun run;
  int nStatus = 0;
  if (pid > 0 && waitpid(pid, &nStatus, 0) == pid)
    run.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  run.strOut = ReadFile(strOut);
  run.strErr = ReadFile(strErr);
  return run;
}

// Every entry of a directory with its size, change time and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    struct stat st {};
    stat(entry.path().c_str(), &st);
    entries[entry.path().filename().string()] =
        std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec) + " " + ReadFile(entry.path().string());
  }
  return entries;
}

// A directory holding results, the colour bands and a zeq.tmp of another viewer, which no
// argument may disturb.
class CommandLine : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(fs::path(VIEWER_FIXTURES_DIR) / "frame"))
      fs::copy_file(entry.path(), m_dir.path() / entry.path().filename());
    viewer_test::WriteFile(m_dir / "zeq.tmp", "stages of another viewer");
    m_before = Snapshot(m_dir.path());
    m_strUsage = RunViewer(m_dir.path(), {"-h"}).strOut;
  }

  ScratchDir m_dir;
  std::map<std::string, std::string> m_before;
  std::string m_strUsage;
};

TEST_F(CommandLine, HelpPrintsTheUsageAndEndsWithZero) {
  EXPECT_EQ(m_strUsage.rfind("Usage: Lumetrax", 0), 0u) << m_strUsage;
  EXPECT_NE(m_strUsage.find("post.out"), std::string::npos);
  EXPECT_NE(m_strUsage.find("README.md"), std::string::npos);
  const std::vector<std::string> cases[] = {
      {"-h"}, {"--help"}, {"-display", ":65000", "--help"}, {"-sync", "-h", "-iconic"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ViewerRun run = RunViewer(m_dir.path(), args);
    EXPECT_EQ(run.nStatus, 0);
    EXPECT_EQ(run.strOut, m_strUsage);
    EXPECT_EQ(run.strErr, "");
    EXPECT_EQ(Snapshot(m_dir.path()), m_before);
  }
}

TEST_F(CommandLine, AnyOtherArgumentIsRefusedWithStatusThree) {
  const struct {
    std::vector<std::string> args;
    std::string strLine;
  } cases[] = {
      {{"input3.txt"}, "Lumetrax: unknown argument \"input3.txt\""},
      {{"--version"}, "Lumetrax: unknown argument \"--version\""},
      {{"--help", "-v"}, "Lumetrax: unknown argument \"-v\""},
      {{"-sync", ""}, "Lumetrax: unknown argument \"\""},
      {{"-display"}, "Lumetrax: -display must be followed by its value"},
      {{"-iconic", "-geometry"}, "Lumetrax: -geometry must be followed by its value"},
      {{"\x01\xE9t\xE9"}, "Lumetrax: unknown argument \"\\x01\\xE9t\\xE9\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ViewerRun run = RunViewer(m_dir.path(), c.args);
    EXPECT_EQ(run.nStatus, 3);
    EXPECT_EQ(run.strOut, "");
    EXPECT_EQ(run.strErr, c.strLine + "\n\n" + m_strUsage);
    EXPECT_EQ(Snapshot(m_dir.path()), m_before);
  }
}

// freeglut's options pass the check and reach freeglut, which here finds no display to open:
// its own message and status, no usage, and still no file touched (the window tests show the
// options at work on a display).
TEST_F(CommandLine, FreeglutOptionsAreHandedOn) {
  const std::vector<std::string> cases[] = {
      {"-display", ":65000"},
      {"-geometry", "300x200+40+60"},
      {"-direct"},
      {"-indirect"},
      {"-iconic"},
      {"-gldebug"},
      {"-sync"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(testing::PrintToString(args));
    const ViewerRun run = RunViewer(m_dir.path(), args);
    EXPECT_EQ(run.nStatus, 1);
    EXPECT_EQ(run.strOut, "");
    EXPECT_NE(run.strErr.find("failed to open display"), std::string::npos) << run.strErr;
    EXPECT_EQ(run.strErr.find("Usage"), std::string::npos) << run.strErr;
    EXPECT_EQ(Snapshot(m_dir.path()), m_before);
  }
}

}  // namespace
