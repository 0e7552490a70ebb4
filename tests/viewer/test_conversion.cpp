// Conversion of post.out and eqs.out into zeq.tmp: reading rules, colour bands, dropped stages and
// every failure path with its reports.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "KivFunc.h"
#include "KivModelStructure.h"
#include "SystemInfo.h"
#include "TextLineReader.h"
#include "report_blocks.h"
#include "viewer_test_support.h"

using viewer_test::Block;
using viewer_test::Blocks;
using viewer_test::ReadFile;
using viewer_test::RegexOf;
using viewer_test::ResultsStop;
using viewer_test::ScratchDir;
using viewer_test::WriteFile;

namespace {

constexpr const char* kBands = "0.0 0.5 0 0 255\n0.5 1.0 0 160 0\n1.0 100.0 255 0 0\n";
// The smallest budget the viewer uses; a budget as on a machine with a terabyte free, so that
// only the counts of the files size memory.
constexpr std::uint64_t kBudget = Kiv::kMinBufferBudget;
constexpr std::uint64_t kTerabyte = std::uint64_t{1} << 40;

// Records in the solver's layouts, ended with CR LF as the solver writes them.
std::string Header(int nElements, int nNodes, const char* pszTime) {
  char sz[64];
  std::snprintf(sz, sizeof sz, "%8d%8d %12s\r\n", nElements, nNodes, pszTime);
  return sz;
}
std::string Node(int n, const char* x, const char* y, const char* z) {
  char sz[96];
  std::snprintf(sz, sizeof sz, "%7d%13s%13s%13s\r\n", n, x, y, z);
  return sz;
}
std::string Yield(const char* a, const char* b) {
  char sz[96];
  std::snprintf(sz, sizeof sz, "%24s%24s\r\n", a, b);
  return sz;
}

// Result files of one model in a scratch directory, converted by a model object of the test.
class Conversion : public testing::Test {
 protected:
  void Write(const std::string& strPost, const std::string& strEqs, const char* pszBands = kBands) {
    WriteFile(m_dir / "post.out", strPost);
    WriteFile(m_dir / "eqs.out", strEqs);
    if (pszBands != nullptr) WriteFile(m_dir / "color_range.txt", pszBands);
  }
  // Runs the conversion and returns what it printed.
  std::string Init(bool bExpected = true, std::uint64_t szBudget = kBudget) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_model.Init(m_dir / "post.out", m_dir / "zeq.tmp", szBudget), bExpected);
    return testing::internal::GetCapturedStdout();
  }

  ScratchDir m_dir;  // outlives the model, whose destructor deletes zeq.tmp
  KivModelStructure m_model;
};

// The result files of one case in a scratch directory of their own, converted at once by a model
// object of their own with the smallest budget the viewer uses.
struct CaseConversion {
  CaseConversion(const std::string& strPost, const std::string& strEqs,
                 std::uint64_t szBudget = kBudget) {
    WriteFile(m_dir / "post.out", strPost);
    WriteFile(m_dir / "eqs.out", strEqs);
    WriteFile(m_dir / "color_range.txt", kBands);
    testing::internal::CaptureStdout();
    m_bOk = m_model.Init(m_dir / "post.out", m_dir / "zeq.tmp", szBudget);
    m_strConsole = testing::internal::GetCapturedStdout();
  }

  ScratchDir m_dir;  // outlives the model, whose destructor deletes zeq.tmp
  KivModelStructure m_model;
  bool m_bOk = false;
  std::string m_strConsole;
};

// A two-stage portal: three nodes, two elements.
std::string PortalPost(const char* pszTime2 = "0.50000") {
  std::string s;
  for (const char* pszTime : {"0.00000", pszTime2}) {
    s += Header(2, 3, pszTime);
    s += "      1      2      2      3\r\n";
    s += Node(1, "0.00000E+00", "0.00000E+00", "0.00000E+00");
    s += Node(2, "0.10000E+04", "0.00000E+00", "0.62500E-01");
    s += Node(3, "0.20000E+04", "-0.25000E+03", "0.00000E+00");
  }
  return s;
}
std::string PortalEqs() {
  return Yield("0.500000000000000     ", "0.250000000000000     ") +
         Yield("1.00000000000000     ", "6.250000000000000E-002") +
         Yield("0.000000000000000E+000", "0.000000000000000E+000") +
         Yield("-1.00000000000000     ", "0.700000000000000     ");
}

TEST(ReadingRules, IntegersInAutomaticBase) {
  struct Case {
    const char* psz;
    std::int64_t n;
  };
  const Case cases[] = {
      {"12", 12},
      {"0x10", 16},
      {"0X1f", 31},
      {"010", 8},
      {"08", 0},
      {"-7", -7},
      {"+5", 5},
      {"0x", 0},
      {"abc", 0},
      {"12abc", 12},
      {"", 0},
      {"-", 0},
      {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
      {"-99999999999999999999", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) EXPECT_EQ(Kiv::ParseInteger(c.psz), c.n) << '"' << c.psz << '"';
}

TEST(ReadingRules, SinglePrecisionReals) {
  struct Case {
    const char* psz;
    float f;
  };
  const float kInf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"0.50000", 0.5f},
      {"-0.25000E+03", -250.0f},
      {"0.62500E-01", 0.0625f},
      {"+2.5", 2.5f},
      {".5", 0.5f},
      {"1.5e1", 15.0f},
      {"0.12345+100", 0.12345f},
      {"************", 0.0f},
      {"abc", 0.0f},
      {"--1", 0.0f},
      {"+", 0.0f},
      {"-Infinity", -kInf},
      {"infinity", kInf},
      {"INF", kInf},
      {"1e50", kInf},
      {"-1e50", -kInf},
      {"0.333333333333333", 0.333333333333333f},
      {"1.5e", 1.5f},
      {"2.5E+", 2.5f},
      {"12345678901234567890123", 12345678901234567890123.0f},
      {"16777217", 16777216.0f},
      {"16777217.000000001", 16777218.0f},  // just above a halfway point
      {"1e-40", 1e-40f},
      {"0.000000000000000000000000000001", 1e-30f},
  };
  for (const Case& c : cases) EXPECT_EQ(Kiv::ParseReal(c.psz), c.f) << '"' << c.psz << '"';
  EXPECT_TRUE(std::isnan(Kiv::ParseReal("NaN")));
  EXPECT_TRUE(std::isnan(Kiv::ParseReal("-nan")));
}

// Reals of the solver's layouts agree bit for bit with the C library's correctly rounded reading.
TEST(ReadingRules, RealsAgreeWithTheCLibrary) {
  std::uint64_t nState = 88172645463325252u;
  auto next = [&] {
    nState ^= nState << 13;
    nState ^= nState >> 7;
    nState ^= nState << 17;
    return nState;
  };
  const char* const pszFormats[] = {"%13.5E", "%.15f", "%.14f", "%.16E", "%.9g", "%.17g", "%.3f"};
  char szText[64];
  for (int i = 0; i < 300000; ++i) {
    const double rMagnitude =
        std::ldexp(static_cast<double>(next() % 1000000) / 1e6, static_cast<int>(next() % 80) - 40);
    const double r = (next() & 1) ? -rMagnitude : rMagnitude;
    std::snprintf(szText, sizeof szText, pszFormats[i % 7], r);
    std::string_view strToken(szText);
    while (strToken.front() == ' ') strToken.remove_prefix(1);
    const float fExpected = std::strtof(szText, nullptr);
    const float fGot = Kiv::ParseReal(strToken);
    ASSERT_EQ(std::memcmp(&fExpected, &fGot, sizeof(float)), 0) << szText;
  }
}

TEST(ReadingRules, LinesOfAtMost255Characters) {
  ScratchDir dir;
  const std::string str255(255, 'a'), str256(256, 'b');
  WriteFile(dir / "t.txt", "one\r\n\n" + str255 + "\r\n" + str255 + "\n" + str256 + "\nnever\n");
  TextLineReader reader(dir / "t.txt");
  std::string_view line;
  const struct {
    bool bOk;
    std::string strLine;
  } expected[] = {{true, "one"},
                  {true, ""},
                  {true, str255},
                  {true, str255},
                  {false, str255.substr(0, 0) + std::string(255, 'b')},
                  {false, ""},
                  {false, ""}};
  for (const auto& e : expected) {
    EXPECT_EQ(reader.ReadLine(line), e.bOk);
    EXPECT_EQ(std::string(line), e.strLine);
  }
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.GetEnd(), TextLineReader::End::kLongLine);

  // A last line without its line end: a line of a file written by hand, a record cut short in a
  // result file, whose numbers are never read.
  WriteFile(dir / "u.txt", "x y\r\nlast");
  TextLineReader last(dir / "u.txt");
  EXPECT_TRUE(last.ReadLine(line));
  EXPECT_FALSE(last.AtEnd());
  EXPECT_TRUE(last.ReadLine(line));
  EXPECT_EQ(std::string(line), "last");
  EXPECT_TRUE(last.AtEnd());
  EXPECT_FALSE(last.ReadLine(line));

  TextLineReader cut(dir / "u.txt", TextLineReader::LastLine::kIncomplete);
  EXPECT_TRUE(cut.ReadLine(line));
  EXPECT_EQ(cut.GetPosition(), 5u);
  EXPECT_FALSE(cut.ReadLine(line));
  EXPECT_EQ(std::string(line), "");
  EXPECT_EQ(cut.GetEnd(), TextLineReader::End::kInsideLine);
  EXPECT_EQ(cut.GetPosition(), 5u);
  EXPECT_FALSE(cut.ReadLine(line));

  WriteFile(dir / "v.txt", "x y\r\n");
  TextLineReader ends(dir / "v.txt", TextLineReader::LastLine::kIncomplete);
  EXPECT_TRUE(ends.ReadLine(line));
  EXPECT_FALSE(ends.ReadLine(line));
  EXPECT_EQ(ends.GetEnd(), TextLineReader::End::kAtLineEnd);
  EXPECT_EQ(ends.GetReadError(), 0);
  EXPECT_FALSE(ends.WasChanged());

  // A directory opens but cannot be read: its lines end at once, with the system's reason.
  TextLineReader folder(dir.path().string(), TextLineReader::LastLine::kIncomplete);
  EXPECT_TRUE(folder.is_open());
  EXPECT_FALSE(folder.ReadLine(line));
  EXPECT_EQ(folder.GetReadError(), EISDIR);
  TextLineReader missing(dir / "none.txt");
  EXPECT_TRUE(missing.fail());
  EXPECT_EQ(missing.GetOpenError(), ENOENT);
}

// Lines of a file that another program cuts or rewrites between two reads end where the reader
// was when the file changed: no line holds bytes of the new version, and nothing ends the process.
// A rerun that writes it anew to the same size within one tick of the file clock (here: its time
// set back) is seen as well.
TEST(ReadingRules, AFileChangedBetweenReadsEndsThere) {
  ScratchDir dir;
  const std::size_t szBlock = 4096;
  std::string strText;
  for (int i = 0; strText.size() < 3 * szBlock; ++i) strText += "old " + std::to_string(i) + "\n";
  const struct {
    const char* pszName;
    std::size_t szCutTo;    // the file's length after the change
    std::size_t szNewSize;  // then written anew with this many characters (0: not written)
    bool bSameTime;         // its modification time set back to that of the old version
  } cases[] = {{"cut inside the second block", szBlock + 100, 0, false},
               {"cut to nothing", 0, 0, false},
               {"rewritten by another run", 0, 4 * szBlock, false},
               {"rewritten to the same size within a tick", 0, strText.size(), true}};
  static std::string s_strCut, s_strNew;
  static std::size_t s_szCutTo;
  static bool s_bSameTime;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    WriteFile(dir / "r.txt", strText);
    s_strCut = dir / "r.txt";
    s_szCutTo = c.szCutTo;
    s_strNew = c.szNewSize == 0 ? "" : std::string(c.szNewSize - 1, 'n') + "\n";
    s_bSameTime = c.bSameTime;
    TextLineReader::s_pfnBeforeRead = [](const std::string& strName) {
      if (strName != s_strCut) return;
      const auto tOld = std::filesystem::last_write_time(strName);
      std::filesystem::resize_file(strName, s_szCutTo);
      if (!s_strNew.empty()) WriteFile(strName, s_strNew);
      if (s_bSameTime) std::filesystem::last_write_time(strName, tOld);
      s_strCut.clear();  // once
    };
    TextLineReader reader(dir / "r.txt", TextLineReader::LastLine::kIncomplete, szBlock);
    std::string_view line;
    std::string strRead;
    while (reader.ReadLine(line)) strRead += std::string(line) + "\n";
    TextLineReader::s_pfnBeforeRead = nullptr;
    EXPECT_TRUE(reader.WasChanged());
    // Only whole lines of the first block, as the old version held them.
    EXPECT_LE(strRead.size(), szBlock);
    EXPECT_GT(strRead.size(), szBlock - 20);
    EXPECT_EQ(strRead, strText.substr(0, strRead.size()));
    EXPECT_EQ(reader.GetEnd(), TextLineReader::End::kInsideLine);
  }
}

// A file that cannot be mapped (here a pipe) is read in blocks; lines crossing a block boundary
// read the same.
TEST(ReadingRules, PipesAreReadInBlocks) {
  ScratchDir dir;
  const std::string strFifo = dir / "fifo";
  ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
  std::string strText;
  for (int i = 0; i < 2000; ++i)
    strText +=
        std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 250), 'x') + "\r\n";
  strText += "tail";
  std::thread writer([&] { WriteFile(strFifo, strText); });
  TextLineReader reader(strFifo, TextLineReader::LastLine::kLine, 1024);
  std::string_view line;
  int n = 0;
  bool bAllMatch = true;
  while (reader.ReadLine(line)) {
    const std::string strExpected =
        n < 2000 ? std::to_string(n) + " " + std::string(static_cast<std::size_t>(n % 250), 'x')
                 : "tail";
    bAllMatch = bAllMatch && line == strExpected;
    ++n;
  }
  writer.join();
  EXPECT_TRUE(bAllMatch);
  EXPECT_EQ(n, 2001);
}

TEST(ReadingRules, TokensAtBlanksAndTabsOnly) {
  const std::string strLine = std::string(" \t1,2\t 3 ") + '\0' + "4";
  LineTokens tokens(strLine);
  std::string_view tok;
  std::vector<std::string> v;
  while (tokens.Next(tok)) v.emplace_back(tok);
  EXPECT_EQ(v, (std::vector<std::string>{"1,2", "3"}));
}

TEST_F(Conversion, StagesCountsBoxesAndBands) {
  Write(PortalPost(), PortalEqs());
  EXPECT_EQ(Init(), "");
  ASSERT_EQ(m_model.GetStageCount(), 2u);

  const KivModelStructure::StageData& s0 = m_model.GetStageData(0);
  EXPECT_EQ(s0.m_fTime, 0.0f);
  EXPECT_EQ(s0.m_szElementCount, 2u);
  EXPECT_EQ(s0.m_szNodeCount, 3u);
  EXPECT_EQ(s0.m_vElement[1].m_nNumber, 2);
  EXPECT_EQ(s0.m_vElement[1].m_szNodeI, 1u);
  EXPECT_EQ(s0.m_vElement[1].m_szNodeJ, 2u);
  EXPECT_EQ(s0.m_vNode[1].m_r[2], static_cast<double>(0.0625f));
  EXPECT_EQ(s0.m_ptMax.m_r[0], 2000.0);
  EXPECT_EQ(s0.m_ptMin.m_r[1], -250.0);
  EXPECT_EQ(s0.m_ptMin.m_r[0], 0.0);
  // 0.5 is the second band's lower bound; 0.25 and 0.0625 lie in the first; 1.0 in the last.
  EXPECT_EQ(s0.m_vElement[0].m_nColorI, 1);
  EXPECT_EQ(s0.m_vElement[0].m_nColorJ, 0);
  EXPECT_EQ(s0.m_vElement[1].m_nColorI, 2);
  EXPECT_EQ(s0.m_vElement[1].m_nColorJ, 0);

  const KivModelStructure::StageData& s1 = m_model.GetStageData(1);
  EXPECT_EQ(s1.m_fTime, 0.5f);
  EXPECT_EQ(s1.m_vElement[1].m_nKind, 1);  // -1 as the first value: fractured
  EXPECT_EQ(s1.m_vElement[1].m_nColorI, 2);
  EXPECT_EQ(s1.m_vElement[1].m_nColorJ, 1);
  EXPECT_EQ(s1.m_vElement[0].m_nKind, 0);
}

TEST_F(Conversion, StageFileBytesOfASmallStage) {
  Write(Header(1, 2, "1.50000") + "      2      1\r\n" +
            Node(2, "-0.10000E+01", "0.20000E+01", "0.30000E+01") +
            Node(1, "0.40000E+01", "0.00000E+00", "0.00000E+00"),
        Yield("0.700000000000000     ", "-2.00000000000000     "));
  EXPECT_EQ(Init(), "");
  const std::string strBytes = ReadFile(m_dir / "zeq.tmp");
  ASSERT_EQ(strBytes.size(), 156u);
  EXPECT_EQ(m_model.GetStageBegin(0), 0u);
  EXPECT_EQ(m_model.GetStageEnd(0), 156u);

  std::string strExpected;
  auto put = [&](const auto& v) {
    strExpected.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  put(1.5f);
  put(std::uint64_t{2});
  put(std::uint64_t{1});
  for (double r : {-1.0, 0.0, 0.0, 4.0, 2.0, 3.0}) put(r);  // smallest corner, then largest
  put(std::int32_t{1});
  put(std::int32_t{0});
  put(std::uint64_t{1});
  put(std::uint64_t{0});
  put(std::int32_t{1});  // 0.7 in the second band
  put(std::int32_t{2});  // -2 in no band: the last one
  put(std::int32_t{0});  // only the first value carries the kind
  put(std::int32_t{0});
  for (double r : {4.0, 0.0, 0.0, -1.0, 2.0, 3.0}) put(r);
  EXPECT_EQ(strBytes, strExpected);
}

TEST_F(Conversion, AutomaticBaseCountsAndFlexibleRecords) {
  // Counts in hexadecimal and octal, five tokens on a connection line, nodes in any order,
  // a node that no record names, an unreadable time.
  Write(" 0x3 03 ************\n1 2 2 3 9\n3 1\n3 -1 -2 -3\n1 -4 0 0\n1 -5 0 0\n",
        "-2 0\n-3 0\n-1.001 0\n");
  EXPECT_EQ(Init(), "");
  ASSERT_EQ(m_model.GetStageCount(), 1u);
  const KivModelStructure::StageData& s = m_model.GetStageData(0);
  EXPECT_EQ(s.m_fTime, 0.0f);
  ASSERT_EQ(s.m_szElementCount, 3u);
  EXPECT_EQ(s.m_vElement[2].m_szNodeI, 2u);
  EXPECT_EQ(s.m_vElement[2].m_szNodeJ, 0u);
  EXPECT_EQ(s.m_vNode[0].m_r[0], -5.0);  // the later record of node 1 wins
  EXPECT_EQ(s.m_vNode[1].m_r[0], 0.0);
  EXPECT_EQ(s.m_vNode[2].m_r[2], -3.0);
  EXPECT_EQ(s.m_ptMax.m_r[0], 0.0);  // the box always holds the origin
  EXPECT_EQ(s.m_ptMin.m_r[0], -5.0);
  EXPECT_EQ(s.m_vElement[0].m_nKind, 2);
  EXPECT_EQ(s.m_vElement[1].m_nKind, 3);
  EXPECT_EQ(s.m_vElement[2].m_nKind, 0);
}

TEST_F(Conversion, LineEndsDoNotChangeTheStages) {
  Write(PortalPost(), PortalEqs());
  EXPECT_EQ(Init(), "");
  const std::string strCrLf = ReadFile(m_dir / "zeq.tmp");

  ScratchDir dirLf;
  std::string strPost = PortalPost(), strEqs = PortalEqs();
  std::erase(strPost, '\r');
  std::erase(strEqs, '\r');
  WriteFile(dirLf / "post.out", strPost);
  WriteFile(dirLf / "eqs.out", strEqs);
  WriteFile(dirLf / "color_range.txt", kBands);
  {
    KivModelStructure model;
    EXPECT_TRUE(model.Init(dirLf / "post.out", dirLf / "zeq.tmp", kBudget));
    EXPECT_EQ(ReadFile(dirLf / "zeq.tmp"), strCrLf);
  }
}

TEST_F(Conversion, NaNAndBoundaryValuesFindTheirBands) {
  const std::vector<KivModelStructure::ColorRange> bands = {{{0, 0, 255}, 0.0f, 0.5f},
                                                            {{0, 160, 0}, 0.5f, 1.0f}};
  EXPECT_EQ(KivModelStructure::GetColorIndex(bands, std::nanf("")), 1);
  EXPECT_EQ(KivModelStructure::GetColorIndex(bands, 1.0f), 1);
  EXPECT_EQ(KivModelStructure::GetColorIndex(bands, 0.5f), 1);
  EXPECT_EQ(KivModelStructure::GetColorIndex(bands, 0.4999f), 0);
  EXPECT_EQ(KivModelStructure::GetColorIndex(bands, -1.0f), 1);
  EXPECT_EQ(KivModelStructure::GetColorIndex({}, 0.3f), 0);
}

// A short record that is not where a file ends (a damaged file, not a cut one): the stage is
// dropped as it stands and the conversion succeeds with the ones before it, saying nothing.
// A damaged record inside the files (short, or naming a node the stage does not have) drops its
// stage and every later one, and the console names the record.
TEST_F(Conversion, ShortRecordsDropTheStageAndSaySo) {
  const std::string strFirst =
      Header(1, 2, "0.0") + "1 2\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2");
  const std::string strEqs = "0.1 0.1\n0.1 0.1\n0.1 0.1\n";
  const std::string strConnection =
      "the connection record of post.out for element 1 of 1 is short or names a node the stage "
      "does not have";
  const struct {
    const char* pszName;
    std::string strSecond;
    std::string strEqs;
    std::string strRecord;
  } cases[] = {
      {"one token in a connection record",
       Header(1, 2, "1.0") + "1\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs,
       strConnection},
      {"three tokens in a node record",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + "2 2 2\n", strEqs,
       "node record 2 of 2 in post.out is short or names a node the stage does not have"},
      {"short yield record",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"),
       "0.1 0.1\n0.1\n0.1 0.1\n", "yield record 1 of 1 in eqs.out is short"},
      {"node number beyond the count",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + Node(3, "2", "2", "2"), strEqs,
       "node record 2 of 2 in post.out is short or names a node the stage does not have"},
      {"node number zero",
       Header(1, 2, "1.0") + "0 2\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs,
       strConnection},
      {"end node beyond the count",
       Header(1, 2, "1.0") + "1 7\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs,
       strConnection},
      {"no elements, empty line for the nodes",
       Header(0, 2, "1.0") + "\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs,
       "node record 1 of 2 in post.out is short or names a node the stage does not have"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    CaseConversion conv(strFirst + c.strSecond + strFirst, c.strEqs);
    EXPECT_TRUE(conv.m_bOk);
    EXPECT_EQ(conv.m_strConsole,
              ResultsStop("results stop at stage 1 (time 1 s): " + c.strRecord +
                          ", so neither it nor any later stage is shown; post.out holds 1 "
                          "complete stage, eqs.out 1"));
    EXPECT_EQ(conv.m_model.GetStageCount(), 1u);
  }
}

// A three-stage portal whose last stage lifts node 3 to z = -2000, and its yield records.
std::string Portal3Post() {
  return PortalPost() + Header(2, 3, "1.00000") + "      1      2      2      3\r\n" +
         Node(1, "0.00000E+00", "0.00000E+00", "0.00000E+00") +
         Node(2, "0.10000E+04", "0.00000E+00", "0.62500E-01") +
         Node(3, "0.20000E+04", "-0.25000E+03", "-0.20000E+04");
}
std::string Portal3Eqs() {
  return PortalEqs() + Yield("0.100000000000000     ", "0.200000000000000     ") +
         Yield("0.300000000000000     ", "0.400000000000000     ");
}

// The text of a result file up to the given one of its lines (counted from 1), and as many
// characters of that line.
std::string Upto(const std::string& strFile, int nLine, std::size_t szChars = 0) {
  std::size_t szPos = 0;
  for (int i = 1; i < nLine; ++i) szPos = strFile.find('\n', szPos) + 1;
  return strFile.substr(0, szPos + szChars);
}

// Results that end early, wherever post.out or eqs.out ends: the stages that both hold whole are
// shown, a stage cut short in post.out is shown with its missing records at zero (never with the
// numbers of a cut record), one without all its yield records is not, and the console says at
// which stage the results stop, why, and how many complete stages each file holds.
TEST(CutResults, TheConsoleSaysWhereAndWhyTheResultsStop) {
  const std::string strPost = Portal3Post(), strEqs = Portal3Eqs();
  // Lines of the third stage in post.out: 11 header, 12 connections, 13 to 15 nodes 1 to 3.
  const struct {
    const char* pszName;
    std::string strPost, strEqs;
    std::uint64_t szStages;
    std::string strWarning;
    double rNode3Z;  // z of node 3 in the third stage, when it is shown
  } cases[] = {
      {"whole results", strPost, strEqs, 3, "", -2000.0},
      {"post.out cut inside a number of the last node record", Upto(strPost, 15, 41), strEqs, 3,
       "results stop at stage 2 (time 1 s): post.out ends inside node record 3 of 3; it is shown "
       "with its missing records at zero; post.out holds 2 complete stages, eqs.out 3",
       0.0},
      {"post.out cut at the line end of a node record", Upto(strPost, 14), strEqs, 3,
       "results stop at stage 2 (time 1 s): post.out ends after 1 of its 3 node records; it is "
       "shown with its missing records at zero; post.out holds 2 complete stages, eqs.out 3",
       0.0},
      {"post.out cut between its CR and LF", strPost.substr(0, strPost.size() - 1), strEqs, 3,
       "results stop at stage 2 (time 1 s): post.out ends inside node record 3 of 3; it is shown "
       "with its missing records at zero; post.out holds 2 complete stages, eqs.out 3",
       0.0},
      {"post.out cut inside a connection record", Upto(strPost, 12, 10), strEqs, 3,
       "results stop at stage 2 (time 1 s): post.out ends inside a connection record (2 of 2 "
       "elements missing); it is shown with its missing records at zero; post.out holds 2 "
       "complete stages, eqs.out 3",
       0.0},
      {"post.out cut inside a header", Upto(strPost, 11, 12), strEqs, 2,
       "results stop at stage 2: post.out ends inside its header record; post.out holds 2 "
       "complete stages, eqs.out 3",
       0.0},
      {"post.out ends before a stage that eqs.out holds", Upto(strPost, 11), strEqs, 2,
       "results stop at stage 2: post.out ends before it while eqs.out holds 2 further yield "
       "records; post.out holds 2 complete stages, eqs.out 3",
       0.0},
      {"eqs.out ends at a stage", strPost, Upto(strEqs, 5), 2,
       "results stop at stage 2 (time 1 s): eqs.out ends after 0 of its 2 yield records, so it "
       "is not shown; post.out holds 3 complete stages, eqs.out 2",
       0.0},
      {"eqs.out cut inside a yield record", strPost, Upto(strEqs, 6, 30), 2,
       "results stop at stage 2 (time 1 s): eqs.out ends inside yield record 2 of 2, so it is "
       "not shown; post.out holds 3 complete stages, eqs.out 2",
       0.0},
      {"both cut in the same stage", Upto(strPost, 14), Upto(strEqs, 6, 30), 2,
       "results stop at stage 2 (time 1 s): post.out ends after 1 of its 3 node records, and "
       "eqs.out ends inside yield record 2 of 2, so it is not shown; post.out holds 2 complete "
       "stages, eqs.out 2",
       0.0},
      {"post.out cut and a short yield record in the same stage", Upto(strPost, 14),
       Upto(strEqs, 5) + "0.5\r\n" + strEqs.substr(Upto(strEqs, 6).size()), 2,
       "results stop at stage 2 (time 1 s): post.out ends after 1 of its 3 node records, and a "
       "yield record of it is short, so it is not shown; post.out holds 2 complete stages, "
       "eqs.out 2",
       0.0},
      {"a node record over 255 characters", Upto(strPost, 14) + std::string(300, '3') + "\n",
       strEqs, 3,
       "results stop at stage 2 (time 1 s): a line of post.out over 255 characters ends it "
       "after 1 of its 3 node records; it is shown with its missing records at zero; post.out "
       "holds 2 complete stages, eqs.out 3",
       0.0},
      {"a yield record over 255 characters", strPost,
       Upto(strEqs, 4) + "0.5 0.5" + std::string(300, ' ') + "\n" +
           Upto(strEqs, 6).substr(Upto(strEqs, 5).size()),
       2,
       "results stop at stage 2: a line of eqs.out over 255 characters ends it before the "
       "stage's yield records; post.out holds 3 complete stages, eqs.out 2",
       0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    CaseConversion conv(c.strPost, c.strEqs);
    EXPECT_TRUE(conv.m_bOk);
    EXPECT_EQ(conv.m_strConsole, c.strWarning.empty() ? "" : ResultsStop(c.strWarning));
    ASSERT_EQ(conv.m_model.GetStageCount(), c.szStages);
    if (c.szStages == 3) {
      const KivModelStructure::StageData& s = conv.m_model.GetStageData(2);
      EXPECT_EQ(s.m_fTime, 1.0f);
      EXPECT_EQ(s.m_vNode[2].m_r[2], c.rNode3Z);
    }
  }
}

// Files that hold no stage at all, or whose first stage cannot be shown: the console says why
// before the reports that no stage fits the buffer. Both files empty (or eqs.out with blank lines
// alone) are what a solver run that stopped before its first stage leaves in a new directory.
TEST(CutResults, NoStageToShow) {
  const std::string strNoStage = Blocks("kBuffSlots", "kInitBuffer");
  const std::string strEmpty =
      "$/post.out and $/eqs.out hold no stage: the last run of framesolver stopped before its "
      "first stage (see its output.txt)\n" +
      strNoStage;
  const struct {
    const char* pszName;
    std::string strPost, strEqs, strConsole;  // $ stands for the directory
  } cases[] = {
      {"both empty", "", "", strEmpty},
      {"empty post.out, blank lines in eqs.out", "", "\r\n  \r\n", strEmpty},
      {"empty eqs.out", Portal3Post(), "",
       ResultsStop(
           "results stop at stage 0 (time 0 s): eqs.out ends after 0 of its 2 yield records, so "
           "it is not shown; post.out holds 3 complete stages, eqs.out 0") +
           strNoStage},
      {"empty post.out", "", Portal3Eqs(),
       ResultsStop("results stop at stage 0: post.out holds no stage while eqs.out holds 6 yield "
                   "records; post.out holds 0 complete stages, eqs.out 6 yield records") +
           strNoStage},
      // A first stage cut right after its header: its counts are more than the bytes read back.
      {"post.out cut after the first header", Header(2, 3, "0.00000"), PortalEqs(),
       ResultsStop(
           "results stop at stage 0 (time 0 s): post.out ends in its connection records (2 of 2 "
           "elements missing), and its header asks for 2 element and 3 node records, more than "
           "post.out holds, so it is not shown; post.out holds 0 complete stages, eqs.out 4 "
           "yield records") +
           strNoStage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    CaseConversion conv(c.strPost, c.strEqs);
    EXPECT_FALSE(conv.m_bOk);
    std::string strExpected = c.strConsole;
    for (std::size_t n; (n = strExpected.find('$')) != std::string::npos;)
      strExpected.replace(n, 1, conv.m_dir.path().string());
    EXPECT_EQ(conv.m_strConsole, strExpected);
  }

  // An empty post.out beside an eqs.out that cannot be read: eqs.out is named, not said empty.
  ScratchDir dir;
  WriteFile(dir / "post.out", "");
  std::filesystem::create_directory(dir / "eqs.out");
  WriteFile(dir / "color_range.txt", kBands);
  KivModelStructure model;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(model.Init(dir / "post.out", dir / "zeq.tmp", kBudget));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            dir / "eqs.out" + " cannot be read: Is a directory\n" + strNoStage);
}

// A header whose counts exceed every stage before it, cut short before its records could back
// them: that stage is dropped with the warning before any memory or stage-file space is sized by
// it. The stage file and the page-buffer slots are those of the valid set alone.
TEST_F(Conversion, HeaderCountsThatNoRecordBacksDropTheStage) {
  Write(PortalPost(), PortalEqs());
  EXPECT_EQ(Init(), "");
  const std::string strValid = ReadFile(m_dir / "zeq.tmp");

  const struct {
    const char* pszAfter;
    const char* pszWhy;
  } cases[] = {
      {"100000000 1 9.0\n",
       "post.out ends in its connection records (100000000 of 100000000 elements missing), and "
       "its header asks for 100000000 element and 1 node records"},
      {"2 100000000 9.0\r\n",
       "post.out ends in its connection records (2 of 2 elements missing), and its header asks "
       "for 2 element and 100000000 node records"},
      {"2 99999999999999999 9.0\n1 2\n",
       "post.out ends in its connection records (1 of 2 elements missing), and its header asks "
       "for 2 element and 99999999999999999 node records"},
      {"3 3 9.0\n1 2 2 3\n",  // 8 bytes back two pairs, not three
       "post.out ends in its connection records (1 of 3 elements missing), and its header asks "
       "for 3 element and 3 node records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszAfter);
    CaseConversion conv(PortalPost() + c.pszAfter, PortalEqs());
    EXPECT_TRUE(conv.m_bOk);
    EXPECT_EQ(
        conv.m_strConsole,
        ResultsStop(std::string("results stop at stage 2 (time 9 s): ") + c.pszWhy +
                    ", more than post.out holds, so it is not shown; post.out holds 2 complete "
                    "stages, eqs.out 2"));
    EXPECT_EQ(conv.m_model.GetStageCount(), 2u);
    EXPECT_TRUE(ReadFile(conv.m_dir / "zeq.tmp") == strValid);
    const KivModelStructure::StageData& s = conv.m_model.GetStageData(0);
    EXPECT_EQ(s.m_vElement.size(), 2u);
    EXPECT_EQ(s.m_vNode.size(), 3u);
  }
}

// A stage header with a negative count is damaged: the warning names the count as written, that
// stage and every later one are dropped, and the stages before it stand. Nothing is sized by it.
TEST(CutResults, NegativeHeaderCountsAreNamed) {
  const std::string strThird = "      1      2      2      3\r\n" +
                               Node(1, "0.00000E+00", "0.00000E+00", "0.00000E+00") +
                               Node(2, "0.10000E+04", "0.00000E+00", "0.62500E-01") +
                               Node(3, "0.20000E+04", "-0.25000E+03", "0.00000E+00");
  const struct {
    const char* pszName;
    std::string strPost;
    std::string strWhy;
  } cases[] = {
      {"element count", PortalPost() + Header(-4, 3, "9.00000") + strThird,
       "a negative element count (-4)"},
      {"node count", PortalPost() + Header(2, -3, "9.00000") + strThird,
       "a negative node count (-3)"},
      {"both counts", PortalPost() + Header(-2, -1, "9.00000") + strThird,
       "negative element and node counts (-2 and -1)"},
      {"at the end of post.out", PortalPost() + "-1 2 9.0\n", "a negative element count (-1)"},
      {"before the stages of a sound header",
       PortalPost() + Header(-4, 3, "9.00000") + strThird + PortalPost(),
       "a negative element count (-4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    CaseConversion conv(c.strPost, PortalEqs() + PortalEqs());
    EXPECT_TRUE(conv.m_bOk);
    EXPECT_EQ(conv.m_strConsole,
              ResultsStop("results stop at stage 2 (time 9 s): the header record of post.out "
                          "gives " +
                          c.strWhy +
                          ", so neither it nor any later stage is shown; post.out holds 2 "
                          "complete stages, eqs.out 2"));
    ASSERT_EQ(conv.m_model.GetStageCount(), 2u);
    const KivModelStructure::StageData& s = conv.m_model.GetStageData(1);
    EXPECT_EQ(s.m_fTime, 0.5f);
    EXPECT_EQ(s.m_vElement.size(), 2u);
    EXPECT_EQ(s.m_vNode.size(), 3u);
  }
}

// Without an earlier stage, the counts of a stage cut short are backed only by the bytes read for
// it (a connection pair takes at least 4, a node record 8); node records may come in any order.
TEST_F(Conversion, FirstStageCountsAgainstTheBytesRead) {
  const struct {
    const char* pszPost;
    std::uint64_t szStages;
    std::string strConsole;
  } cases[] = {
      {"0 2 0.0\n2 5 0 0\n1 0 0 0\n", 1, ""},
      {"0 2 0.0\n2 5 0.0000000 0\n1 0 0 0", 1,
       ResultsStop(
           "results stop at stage 0 (time 0 s): post.out ends inside node record 2 of 2; it is "
           "shown with its missing records at zero; post.out holds 0 complete stages, eqs.out "
           "1")},
      {"0 3 0.0\n3 5 0 0\n1 0 0 0\n", 0,
       ResultsStop(
           "results stop at stage 0 (time 0 s): post.out ends after 2 of its 3 node records, "
           "and its header asks for 0 element and 3 node records, more than post.out holds, so "
           "it is not shown; post.out holds 0 complete stages, eqs.out 0") +
           Blocks("kBuffSlots", "kInitBuffer")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszPost);
    CaseConversion conv(c.pszPost, "");
    EXPECT_EQ(conv.m_bOk, c.szStages > 0);
    EXPECT_EQ(conv.m_strConsole, c.strConsole);
    ASSERT_EQ(conv.m_model.GetStageCount(), c.szStages);
    if (c.szStages > 0) {
      const KivModelStructure::StageData& s = conv.m_model.GetStageData(0);
      EXPECT_EQ(s.m_vNode[1].m_r[0], 5.0);  // the record of node 2, read before node 1's
      EXPECT_EQ(s.m_ptMax.m_r[0], 5.0);
    }
  }
}

TEST_F(Conversion, EmptyLineAfterTheLastStageFailsTheConversion) {
  Write(PortalPost() + "\r\n", PortalEqs());
  EXPECT_EQ(Init(false), Blocks("kCreateElementCount", "kInitConvert"));
  EXPECT_EQ(m_model.GetStageCount(), 2u);  // the stages before it stay in the index
}

TEST_F(Conversion, MissingHeaderTokensAreReportedByPosition) {
  const struct {
    const char* pszHeader;
    const char* pszSite;
  } cases[] = {
      {"   \t\n", "kCreateElementCount"}, {"1\n", "kCreateNodeCount"}, {"1 2\n", "kCreateTime"}};
  for (const auto& c : cases) {
    CaseConversion conv(c.pszHeader, "");
    EXPECT_FALSE(conv.m_bOk);
    EXPECT_EQ(conv.m_strConsole, Blocks(c.pszSite, "kInitConvert"));
  }
}

TEST_F(Conversion, EmptyResultFilesGiveNoStageToBuffer) {
  Write("", "");
  EXPECT_EQ(Init(false), m_dir / "post.out" + " and " + m_dir / "eqs.out" +
                             " hold no stage: the last run of framesolver stopped before its "
                             "first stage (see its output.txt)\n" +
                             Blocks("kBuffSlots", "kInitBuffer"));
}

// A stage larger than the page budget after stages that fit: whether it is dropped (a damaged
// record, yield records missing) does not hang on the budget. At every budget that holds the
// stages before it, a stage dropped at a large budget is dropped with the same warning and they
// are shown; only a stage that would be shown fails for its size. The large stage (40 elements,
// 41 nodes) takes 2652 bytes; its records before the damage (node record 30) take more than the
// smaller budgets.
TEST(CutResults, AStageLargerThanTheBudgetIsDroppedAsAtAnyBudget) {
  const int kElements = 40, kNodes = 41;
  const std::uint64_t szLargeRecord = 68 + 40 * kElements + 24 * kNodes;
  const auto largePost = [&](int nShortNode) {
    std::string s = Header(kElements, kNodes, "9.00000");
    for (int e = 1; e <= kElements; ++e)
      s += "  " + std::to_string(e) + "  " + std::to_string(e + 1) + (e % 6 == 0 ? "\r\n" : "");
    s += "\r\n";
    for (int n = 1; n <= kNodes; ++n)
      s += n == nShortNode ? "     30  0.10000E+01\r\n"
                           : Node(n, "0.10000E+01", "0.20000E+01", "0.0");
    return s;
  };
  const auto largeEqs = [&](int nRecords, int nShortRecord) {
    std::string s;
    for (int e = 1; e <= nRecords; ++e) s += e == nShortRecord ? "0.5\r\n" : Yield("0.5", "0.25");
    return s;
  };
  const std::string strBefore = "results stop at stage 2 (time 9 s): ";
  const struct {
    const char* pszName;
    std::string strPost, strEqs;
    std::string strWarning;  // empty: the stage is whole
  } cases[] = {
      {"a short node record", largePost(30), largeEqs(kElements, 0),
       "node record 30 of 41 in post.out is short or names a node the stage does not have, so "
       "neither it nor any later stage is shown; post.out holds 2 complete stages, eqs.out 2"},
      {"a short yield record", largePost(0), largeEqs(kElements, 20),
       "yield record 20 of 40 in eqs.out is short, so neither it nor any later stage is shown; "
       "post.out holds 2 complete stages, eqs.out 2"},
      {"eqs.out ending in its yield records", largePost(0), largeEqs(10, 0),
       "eqs.out ends after 10 of its 40 yield records, so it is not shown; post.out holds 3 "
       "complete stages, eqs.out 2"},
      {"a whole stage", largePost(0), largeEqs(kElements, 0), ""},
  };
  const std::uint64_t szBudgets[] = {220, 1000, 2000, szLargeRecord - 1, szLargeRecord, kBudget};
  for (const auto& c : cases) {
    for (const std::uint64_t szBudget : szBudgets) {
      SCOPED_TRACE(std::string(c.pszName) + ", budget " + std::to_string(szBudget));
      CaseConversion conv(PortalPost() + c.strPost, PortalEqs() + c.strEqs, szBudget);
      if (!c.strWarning.empty()) {
        EXPECT_TRUE(conv.m_bOk);
        EXPECT_EQ(conv.m_strConsole, ResultsStop(strBefore + c.strWarning));
        EXPECT_EQ(conv.m_model.GetStageCount(), 2u);
      } else if (szBudget < szLargeRecord) {
        EXPECT_FALSE(conv.m_bOk);
        EXPECT_EQ(conv.m_strConsole, Blocks("kCreateStageSize", "kInitConvert"));
      } else {
        EXPECT_TRUE(conv.m_bOk);
        EXPECT_EQ(conv.m_strConsole, "");
        ASSERT_EQ(conv.m_model.GetStageCount(), 3u);
        EXPECT_EQ(conv.m_model.GetStageData(2).m_vNode[40].m_r[1], 2.0);
      }
      if (conv.m_bOk) {
        EXPECT_EQ(conv.m_model.GetStageData(1).m_fTime, 0.5f);
      }
    }
  }
}

// A stage whose record (68 + 2 * 40 + 3 * 24 = 220 bytes for the portal) the budget cannot hold can
// never be shown: the conversion fails with a report.
TEST_F(Conversion, StageRecordsBeyondTheBudgetFailWithAReport) {
  Write(PortalPost(), PortalEqs());
  EXPECT_EQ(Init(false, 219), Blocks("kCreateStageSize", "kInitConvert"));

  ScratchDir dir;
  WriteFile(dir / "post.out", PortalPost());
  WriteFile(dir / "eqs.out", PortalEqs());
  WriteFile(dir / "color_range.txt", kBands);
  KivModelStructure model;
  EXPECT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp", 220));
  EXPECT_EQ(model.GetStageCountInBuff(), 1u);
}

// A stage file that cannot be written (every write here fails as on a full disk) is named with the
// system's reason; no page can be loaded from it, and it is removed with the model.
TEST(StageFileWrite, FailedWritesAreNamedAndTheFileRemoved) {
  ScratchDir dir;
  WriteFile(dir / "post.out", PortalPost());
  WriteFile(dir / "eqs.out", PortalEqs());
  WriteFile(dir / "color_range.txt", kBands);
  const std::string strTmp = dir / "zeq.tmp";
  ASSERT_EQ(symlink("/dev/full", strTmp.c_str()), 0);
  {
    KivModelStructure model;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(model.Init(dir / "post.out", strTmp, kBudget));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              strTmp + " cannot be written: No space left on device\n" + Block("kInitFirstPage"));
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(strTmp)));
}

TEST_F(Conversion, ColourBandFile) {
  // A blank line is skipped, tokens after the fifth are ignored, components keep all their bits.
  Write(PortalPost(), PortalEqs(), "0 0.5 300 0x10 010 extra\n\n  \t \n0.5 1 1 2 3\n");
  EXPECT_EQ(Init(), "");
  ASSERT_EQ(m_model.GetColorRanges().size(), 2u);
  EXPECT_EQ(m_model.GetColorRange(0, 0), 300);
  EXPECT_EQ(m_model.GetColorRange(0, 1), 16);
  EXPECT_EQ(m_model.GetColorRange(0, 2), 8);
  EXPECT_EQ(m_model.GetColorRanges()[1].m_fUpper, 1.0f);

  // A second reading appends every band again.
  std::vector<KivModelStructure::ColorRange> vBands;
  EXPECT_TRUE(m_model.readColorRange(vBands));
  EXPECT_TRUE(m_model.readColorRange(vBands));
  EXPECT_EQ(vBands.size(), 4u);
}

TEST_F(Conversion, ColourLookupOutsideTheTable) {
  Write(PortalPost(), PortalEqs());
  Init();
  const struct {
    int nColor, nRgb;
    const char* pszSite;
  } cases[] = {{-1, 0, "kColorBand"},
               {3, 0, "kColorBand"},
               {0, 3, "kColorComponent"},
               {0, -1, "kColorComponent"}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_model.GetColorRange(c.nColor, c.nRgb), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Block(c.pszSite));
  }
  EXPECT_EQ(m_model.GetColorRange(2, 0), 255);
}

// A colour table without bands converts, every element in band 0; the drawing's lookup of that
// band then fails with a report for each component.
TEST_F(Conversion, AColourTableWithoutBandsLeavesTheDrawingNoColour) {
  Write(PortalPost(), PortalEqs(), "\n");
  EXPECT_EQ(Init(), "");
  const KivModelStructure::ElementData& elm = m_model.GetStageData(1).m_vElement[1];
  EXPECT_EQ(elm.m_nColorI, 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(m_model.GetColorRange(elm.m_nColorI, 2), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Block("kColorBand"));
}

// Address space of this process in bytes.
std::uint64_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t nPages = 0;
  statm >> nPages;
  return nPages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// The viewer's start-up in a child process whose address space may grow by at most szGrowth bytes:
// the conversion with a budget as on a machine with a terabyte free, so that only the counts of
// the files size memory, then the exit as the viewer takes it (status 1 after a failed set-up),
// which deletes zeq.tmp. The console goes to standard error, where the death test reads it.
void StartUpWithinAddressSpace(const ScratchDir& dir, std::uint64_t szGrowth) {
  dup2(2, 1);
  static KivModelStructure model;
  const rlim_t nLimit = AddressSpaceInUse() + szGrowth;
  const rlimit limit{nLimit, nLimit};
  setrlimit(RLIMIT_AS, &limit);
  Kiv::Exit(model.Init(dir / "post.out", dir / "zeq.tmp", kTerabyte) ? 0 : 1);
}

// What the viewer's start-up on the files of a directory gives, run in a child process with a
// budget as on a machine with a terabyte free, so that only the files size memory: its peak
// resident memory, exit status (1 after a failed set-up, as the viewer takes it) and console.
struct StartUp {
  long nPeakKb = 0;
  int nStatus = -1;
  std::string strConsole;
};
StartUp StartUpInChild(const ScratchDir& dir, void (*pfnPrepare)(const ScratchDir&) = nullptr) {
  int fdConsole[2], fdPeak[2];
  if (pipe(fdConsole) != 0 || pipe(fdPeak) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fdConsole[1], 1);
    close(fdConsole[0]);
    close(fdPeak[0]);
    if (pfnPrepare != nullptr) pfnPrepare(dir);
    static KivModelStructure model;
    const bool bOk = model.Init(dir / "post.out", dir / "zeq.tmp", kTerabyte);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::string strPeak = std::to_string(usage.ru_maxrss);
    if (write(fdPeak[1], strPeak.data(), strPeak.size()) < 0) _exit(3);
    Kiv::Exit(bOk ? 0 : 1);
  }
  close(fdConsole[1]);
  close(fdPeak[1]);
  StartUp result;
  char sz[4096];
  for (ssize_t n; (n = read(fdConsole[0], sz, sizeof sz)) > 0;)
    result.strConsole.append(sz, static_cast<std::size_t>(n));
  const ssize_t n = read(fdPeak[0], sz, sizeof sz - 1);
  result.nPeakKb = n > 0 ? std::atol(std::string(sz, static_cast<std::size_t>(n)).c_str()) : 0;
  close(fdConsole[0]);
  close(fdPeak[0]);
  int nStatus = 0;
  waitpid(pid, &nStatus, 0);
  result.nStatus = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
  return result;
}

// post.out as a pipe that holds the text of post.in (a named pipe behaves alike).
void PostOutAsPipe(const ScratchDir& dir) {
  const std::string strText = ReadFile(dir / "post.in");
  int fd[2];
  if (pipe(fd) != 0 || write(fd[1], strText.data(), strText.size()) < 0) _exit(3);
  close(fd[1]);
  std::filesystem::remove(dir / "post.out");
  std::filesystem::create_symlink("/proc/self/fd/" + std::to_string(fd[0]), dir / "post.out");
}

// A header that claims 10^7 elements after a valid result set, with no record behind it: through
// a pipe, before a hole of 40 MB in a sparse file, or at the end of a file. Believed, the claim
// would take more than a gigabyte; the start-up takes no more memory than it does on the same
// files without the header, and says which stage it dropped.
TEST(ConversionDeathTest, CountsThatNoRecordBacksTakeNoMemory) {
  const std::string strHeader = Header(10000000, 1, "9.00000");
  const struct {
    const char* pszName;
    bool bPipe;
    std::uint64_t szHole;
  } cases[] = {{"file", false, 0}, {"pipe", true, 0}, {"sparse file", false, 40 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    StartUp runs[2];
    for (int nHeader = 0; nHeader < 2; ++nHeader) {
      ScratchDir dir;
      const std::string strPost = PortalPost() + (nHeader == 1 ? strHeader : "");
      WriteFile(dir / (c.bPipe ? "post.in" : "post.out"), strPost);
      if (c.szHole > 0) std::filesystem::resize_file(dir / "post.out", strPost.size() + c.szHole);
      WriteFile(dir / "eqs.out", PortalEqs());
      WriteFile(dir / "color_range.txt", kBands);
      runs[nHeader] = StartUpInChild(dir, c.bPipe ? PostOutAsPipe : nullptr);
      EXPECT_EQ(runs[nHeader].nStatus, 0) << runs[nHeader].strConsole;
      EXPECT_FALSE(std::filesystem::exists(dir / "zeq.tmp"));
    }
    EXPECT_NE(runs[1].strConsole.find("results stop at stage 2 (time 9 s): "), std::string::npos)
        << runs[1].strConsole;
    EXPECT_NE(runs[1].strConsole.find(
                  "its header asks for 10000000 element and 1 node records, more than post.out "
                  "holds, so it is not shown; post.out holds 2 complete stages, eqs.out 2"),
              std::string::npos)
        << runs[1].strConsole;
    EXPECT_LE(runs[1].nPeakKb, runs[0].nPeakKb * 3 / 2);
  }
}

// post.out a named pipe whose writer wrote its stages and closed it: the conversion reads what it
// has open to its end and finishes. A second open of the pipe would wait for a writer for ever;
// the watchdog turns that into a failure instead of a hang.
TEST(ConversionDeathTest, ANamedPipeWhoseWriterHasGoneIsConverted) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "post.out").c_str(), 0600), 0);
  WriteFile(dir / "eqs.out", PortalEqs());
  WriteFile(dir / "color_range.txt", kBands);
  EXPECT_EXIT(
      {
        dup2(2, 1);
        alarm(60);  // the watchdog
        // The writer's open returns once the conversion opens the pipe to read it.
        std::thread writer([&] { WriteFile(dir / "post.out", PortalPost()); });
        static KivModelStructure model;
        const bool bOk = model.Init(dir / "post.out", dir / "zeq.tmp", kBudget);
        writer.join();
        Kiv::Exit(bOk && model.GetStageCount() == 2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "^$");
}

// Each result file is opened once, whatever it is: the sizes come from the files already open.
// Every open ends in a close, and the reads between keep two closes apart in the watch's queue
// (which merges an event into an equal one just before it).
TEST_F(Conversion, EachResultFileIsOpenedOnce) {
  Write(PortalPost(), PortalEqs());
  const int fdWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(fdWatch, 0);
  const std::string strNames[] = {m_dir / "post.out", m_dir / "eqs.out"};
  int nWatch[2];
  for (int i = 0; i < 2; ++i)
    nWatch[i] = inotify_add_watch(fdWatch, strNames[i].c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE);
  EXPECT_EQ(Init(), "");
  int nOpens[2] = {0, 0}, nCloses[2] = {0, 0};
  alignas(inotify_event) char szEvents[16384];
  for (ssize_t n; (n = read(fdWatch, szEvents, sizeof szEvents)) > 0;) {
    for (const char* p = szEvents; p < szEvents + n;) {
      const auto* pEvent = reinterpret_cast<const inotify_event*>(p);
      for (int i = 0; i < 2; ++i) {
        if (pEvent->wd != nWatch[i]) continue;
        if (pEvent->mask & IN_OPEN) ++nOpens[i];
        if (pEvent->mask & IN_CLOSE) ++nCloses[i];
      }
      p += sizeof(inotify_event) + pEvent->len;
    }
  }
  close(fdWatch);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(strNames[i]);
    EXPECT_EQ(nOpens[i], 1);
    EXPECT_EQ(nCloses[i], 1);
  }
}

// The files of a run with many stages, each stage's time its position.
void WriteManyStages(const ScratchDir& dir, int nStages, const char* pszSign = "") {
  std::string strPost, strEqs;
  for (int s = 0; s < nStages; ++s) {
    strPost += Header(2, 3, (pszSign + std::to_string(s)).c_str()) +
               "      1      2      2      3\r\n" +
               Node(1, "0.00000E+00", "0.00000E+00", "0.00000E+00") +
               Node(2, "0.10000E+04", "0.00000E+00", "0.62500E-01") +
               Node(3, "0.20000E+04", "-0.25000E+03", "0.00000E+00");
    strEqs += PortalEqs().substr(0, PortalEqs().size() / 2);
  }
  WriteFile(dir / "post.out", strPost);
  WriteFile(dir / "eqs.out", strEqs);
  WriteFile(dir / "color_range.txt", kBands);
}

// post.out or eqs.out cut or written anew by another program while the conversion reads it (a
// rerun of the solver in the same directory cuts them at its first record): the file ends where
// it was read when the change came, the console says so and where the results stop, the stages
// before stand, none holds a byte of the new version, and zeq.tmp goes with the model.
TEST(CutResults, AFileChangedWhileItIsConvertedEndsThere) {
  // More than two blocks of either file, so that the change comes between two reads.
  const int nStages = static_cast<int>(2 * TextLineReader::kDefaultBlock / 90);
  enum class Change { kCut, kRewritten, kSameSizeAndTime };
  static std::string s_strChanged;
  static Change s_eChange;
  const struct {
    const char* pszName;
    const char* pszFile;
    Change eChange;
  } cases[] = {{"post.out cut", "post.out", Change::kCut},
               {"eqs.out cut", "eqs.out", Change::kCut},
               {"post.out written anew", "post.out", Change::kRewritten},
               {"post.out written anew to the same size within a tick of the file clock",
                "post.out", Change::kSameSizeAndTime}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    ScratchDir dir;
    WriteManyStages(dir, nStages);
    s_strChanged = dir / c.pszFile;
    s_eChange = c.eChange;
    TextLineReader::s_pfnBeforeRead = [](const std::string& strName) {
      if (strName != s_strChanged) return;
      const std::uint64_t szHalf = std::filesystem::file_size(strName) / 2;
      if (s_eChange == Change::kSameSizeAndTime) {
        // The new run moved node 2 to x = 3000: the same number of characters.
        const auto tOld = std::filesystem::last_write_time(strName);
        std::string strNew = ReadFile(strName);
        for (std::size_t n; (n = strNew.find("0.10000E+04")) != std::string::npos;)
          strNew[n + 2] = '3';
        std::filesystem::resize_file(strName, 0);
        WriteFile(strName, strNew);
        std::filesystem::last_write_time(strName, tOld);
      } else {
        std::filesystem::resize_file(strName, s_eChange == Change::kRewritten ? 0 : szHalf);
      }
      if (s_eChange == Change::kRewritten) {
        // The new run's stages have negative times and reach past the part already read.
        ScratchDir other;
        WriteManyStages(other, 3 * TextLineReader::kDefaultBlock / 190, "-");
        WriteFile(strName, ReadFile(other / "post.out"));
      }
      s_strChanged.clear();  // once
    };
    {
      KivModelStructure model;
      testing::internal::CaptureStdout();
      const bool bOk = model.Init(dir / "post.out", dir / "zeq.tmp", kBudget);
      const std::string strConsole = testing::internal::GetCapturedStdout();
      TextLineReader::s_pfnBeforeRead = nullptr;
      EXPECT_TRUE(bOk);
      const std::uint64_t szStages = model.GetStageCount();
      EXPECT_GT(szStages, 0u);
      EXPECT_LT(szStages, static_cast<std::uint64_t>(nStages));
      EXPECT_EQ(strConsole.rfind(dir / c.pszFile + " changed while it was read\nWARNING\n", 0), 0u)
          << strConsole;
      EXPECT_NE(strConsole.find("results stop at stage "), std::string::npos);
      for (std::uint64_t s = 0; s < szStages; ++s) {
        ASSERT_EQ(model.GetStageData(s).m_fTime, static_cast<float>(s));
        ASSERT_NE(model.GetStageData(s).m_vNode[1].m_r[0], 3000.0);  // none of the new run
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "zeq.tmp"));
  }
}

// Result files that need more memory than the process may have: the set-up ends with a report
// and status 1, not by an uncaught exception, and zeq.tmp does not stay behind. The nodes of a
// stage fail once zeq.tmp is created, and the exit deletes it; the stage file's write buffer (as
// large as post.out, here one with a hole) fails before, and the exit has nothing to delete.
TEST(ConversionDeathTest, FailedAllocationEndsWithAReportAndStatusOne) {
#ifdef __SANITIZE_ADDRESS__
  // The address sanitizer ends the process on a failed allocation before any handler sees it.
  GTEST_SKIP() << "allocation failures cannot be caught under the address sanitizer";
#endif
  constexpr int kNodes = 200000;  // 4.8 MB of nodes in memory
  std::string strNodes = "0 " + std::to_string(kNodes) + " 0.0\n";
  for (int n = 1; n <= kNodes; ++n) strNodes += std::to_string(n) + " 1 2 3\n";
  const struct {
    const char* pszName;
    std::string strPost;
    std::uint64_t szHole;
  } cases[] = {{"nodes beyond memory", strNodes, 0},  // 2.5 MB of records
               {"a write buffer beyond memory", PortalPost(), std::uint64_t{64} << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    ScratchDir dir;
    WriteFile(dir / "post.out", c.strPost);
    if (c.szHole > 0) std::filesystem::resize_file(dir / "post.out", c.strPost.size() + c.szHole);
    WriteFile(dir / "eqs.out", "");
    WriteFile(dir / "color_range.txt", kBands);
    EXPECT_EXIT(StartUpWithinAddressSpace(dir, std::uint64_t{4} << 20), testing::ExitedWithCode(1),
                "^" + RegexOf(Block("kInitOutOfMemory")) + "$");
    EXPECT_FALSE(std::filesystem::exists(dir / "zeq.tmp"));
  }
}

// The viewer's start-up and exit on the files of a directory: a failed set-up ends with status 1,
// and the exit deletes the zeq.tmp it created or reports that it cannot.
void ViewerStartUp(const ScratchDir& dir) {
  dup2(2, 1);  // the console goes where the death test reads it
  static KivModelStructure model;
  Kiv::Exit(model.Init(dir / "post.out", dir / "zeq.tmp", kBudget) ? 0 : 1);
}

// A result file or the colour table that is missing or cannot be read, and a zeq.tmp that cannot
// be created: one console line names the file with the system's reason (and, for a file that is
// not there, what to do) before the reports, which stay as they are. A colour table that cannot
// be read is reported once. A set-up that stops before it creates zeq.tmp, or cannot create it,
// ends there: the exit deletes nothing and leaves a directory called zeq.tmp in place.
TEST(ConversionDeathTest, FileFaultsAreNamedBeforeTheReports) {
  const std::string strNoStage = Blocks("kBuffSlots", "kInitBuffer");
  const std::string strBandsFail = Blocks("kBandsFail", "kCreateBands", "kInitConvert");
  const struct {
    const char* pszName;
    const char* pszFile;  // removed, or made a directory
    bool bDirectory;
    std::string strConsole;  // $ stands for the directory
  } cases[] = {
      {"post.out missing", "post.out", false,
       "$/post.out cannot be opened: No such file or directory; run framesolver in this "
       "directory first\n" +
           Blocks("kFileSizeOpen", "kCreatePostFail", "kInitConvert")},
      {"eqs.out missing", "eqs.out", false,
       "$/eqs.out cannot be opened: No such file or directory; run framesolver in this directory "
       "first\n" +
           Blocks("kCreateEqsFail", "kInitConvert")},
      {"color_range.txt missing", "color_range.txt", false,
       "$/color_range.txt cannot be opened: No such file or directory; copy it from "
       "examples/portal_frame\n" +
           strBandsFail},
      {"post.out a directory", "post.out", true,
       "$/post.out cannot be read: Is a directory\n" +
           ResultsStop(
               "results stop at stage 0: post.out ends before its header record; post.out holds "
               "0 complete stages, eqs.out 4 yield records") +
           strNoStage},
      {"eqs.out a directory", "eqs.out", true,
       "$/eqs.out cannot be read: Is a directory\n" +
           ResultsStop("results stop at stage 0 (time 0 s): eqs.out ends after 0 of its 2 yield "
                       "records, so it is not shown; post.out holds 2 complete stages, eqs.out 0") +
           strNoStage},
      {"color_range.txt a directory", "color_range.txt", true,
       "$/color_range.txt cannot be read: Is a directory\n" + strBandsFail},
      {"zeq.tmp a directory", "zeq.tmp", true,
       "$/zeq.tmp cannot be created: Is a directory\n" + Blocks("kCreateTmpFail", "kInitConvert")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    ScratchDir dir;
    WriteFile(dir / "post.out", PortalPost());
    WriteFile(dir / "eqs.out", PortalEqs());
    WriteFile(dir / "color_range.txt", kBands);
    std::filesystem::remove(dir / c.pszFile);
    if (c.bDirectory) std::filesystem::create_directory(dir / c.pszFile);
    std::string strExpected = c.strConsole;
    for (std::size_t n; (n = strExpected.find('$')) != std::string::npos;)
      strExpected.replace(n, 1, dir.path().string());
    EXPECT_EXIT(ViewerStartUp(dir), testing::ExitedWithCode(1), "^" + RegexOf(strExpected) + "$");
    EXPECT_EQ(std::filesystem::is_directory(dir / "zeq.tmp"), std::string(c.pszFile) == "zeq.tmp");
  }
}

// A colour table with a line short of its five fields ends the set-up as a missing table does.
TEST(ConversionDeathTest, ABandLineWithoutItsFiveFieldsEndsTheSetUp) {
  ScratchDir dir;
  WriteFile(dir / "post.out", PortalPost());
  WriteFile(dir / "eqs.out", PortalEqs());
  WriteFile(dir / "color_range.txt", "0.0 0.5 0 0 255\n0.5 1.0 0 160\n");
  EXPECT_EXIT(ViewerStartUp(dir), testing::ExitedWithCode(1),
              "^" + RegexOf(Blocks("kBandTokens", "kCreateBands", "kInitConvert")) + "$");
}

// After a set-up that failed before the stage file was opened for paging, the size of the stage
// file is 0 with a report, and a stage asked for ends the program: there is no page buffer.
TEST(ConversionDeathTest, AFailedSetUpLeavesNoStageFileToMeasureAndNoStage) {
  ScratchDir dir;
  WriteFile(dir / "post.out", PortalPost());
  WriteFile(dir / "color_range.txt", kBands);
  KivModelStructure model;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(model.Init(dir / "post.out", dir / "zeq.tmp", kBudget));  // eqs.out is missing
  testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  EXPECT_EQ(model.GetTmpFileSize(), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Block("kTmpSizeOpen"));
  EXPECT_EXIT(
      {
        dup2(2, 1);
        model.GetStageData(0);
      },
      testing::ExitedWithCode(1), "^" + RegexOf(Block("kStageNoBuffer")) + "$");
}

// zeq.tmp removed by another program while the conversion writes it (a second viewer in the same
// directory ending): the stages cannot be paged from it, so the set-up fails naming it, and so do
// the size of the stage file and the exit that would delete it.
TEST(ConversionDeathTest, AStageFileRemovedWhileItIsWrittenIsNamed) {
  ScratchDir dir;
  // More than two blocks of post.out, so that the removal comes between two reads.
  WriteManyStages(dir, static_cast<int>(2 * TextLineReader::kDefaultBlock / 90));
  const std::string strTmp = dir / "zeq.tmp";
  static std::string s_strRemove;
  s_strRemove = strTmp;
  TextLineReader::s_pfnBeforeRead = [](const std::string&) {
    if (!s_strRemove.empty() && std::filesystem::remove(s_strRemove)) s_strRemove.clear();
  };
  EXPECT_EXIT(
      {
        dup2(2, 1);
        static KivModelStructure model;
        if (model.Init(dir / "post.out", strTmp, kBudget)) Kiv::Exit(0);
        model.GetTmpFileSize();
        Kiv::Exit(1);
      },
      testing::ExitedWithCode(1),
      "^" +
          RegexOf(strTmp + " cannot be opened: No such file or directory\n" +
                  Blocks("kCreateInputFail", "kInitConvert", "kTmpSizeFail") + strTmp +
                  " cannot be deleted: No such file or directory\n" + Block("kTmpDelete")) +
          "$");
  TextLineReader::s_pfnBeforeRead = nullptr;
}

}  // namespace
