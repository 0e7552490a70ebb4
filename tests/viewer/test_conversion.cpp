// Conversion of post.out and eqs.out into zeq.tmp: reading rules, colour bands, dropped stages and
// every failure path with its reports.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "KivModelStructure.h"
#include "TextLineReader.h"
#include "viewer_test_support.h"

using viewer_test::ReadFile;
using viewer_test::Report;
using viewer_test::ScratchDir;
using viewer_test::WriteFile;

namespace {

constexpr const char* kSource = "KivModelStructure.cpp";
constexpr const char* kHeader = "KivModelStructure.h";
constexpr const char* kCreate = "KivModelStructure::createBinaryFile";
constexpr const char* kBands = "0.0 0.5 0 0 255\n0.5 1.0 0 160 0\n1.0 100.0 255 0 0\n";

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
  void SetUp() override { g_szBufferSize = 104857600; }

  void Write(const std::string& strPost, const std::string& strEqs, const char* pszBands = kBands) {
    WriteFile(m_dir / "post.out", strPost);
    WriteFile(m_dir / "eqs.out", strEqs);
    if (pszBands != nullptr) WriteFile(m_dir / "color_range.txt", pszBands);
  }
  // Runs the conversion and returns what it printed.
  std::string Init(bool bExpected = true) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_model.Init(m_dir / "post.out", m_dir / "zeq.tmp"), bExpected);
    return testing::internal::GetCapturedStdout();
  }

  ScratchDir m_dir;  // outlives the model, whose destructor deletes zeq.tmp
  KivModelStructure m_model;
};

// The result files of one case in a scratch directory of their own, converted at once by a model
// object of their own.
struct CaseConversion {
  CaseConversion(const std::string& strPost, const std::string& strEqs) {
    WriteFile(m_dir / "post.out", strPost);
    WriteFile(m_dir / "eqs.out", strEqs);
    WriteFile(m_dir / "color_range.txt", kBands);
    testing::internal::CaptureStdout();
    m_bOk = m_model.Init(m_dir / "post.out", m_dir / "zeq.tmp");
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

// The warning blocks of the conversion: a stage whose counts no data backs, a stage cut short.
std::string Warning(int nLine, const std::string& strMessage) {
  return "WARNING\n  FILE     : KivModelStructure.cpp\n  FUNCTION : "
         "KivModelStructure::createBinaryFile\n  LINE     : " +
         std::to_string(nLine) + "\n  MESSAGE  : " + strMessage + "\n\n";
}
std::string Unbacked(int nStage, const std::string& strElements, const std::string& strNodes) {
  return Warning(142, "stage " + std::to_string(nStage) + " dropped: its header asks for " +
                          strElements + " element and " + strNodes +
                          " node records, more than the rest of post.out can hold");
}
std::string CutShort(int nStage, int nElementsMissing, int nElements, int nNodesMissing,
                     int nNodes) {
  return Warning(290, "stage " + std::to_string(nStage) + " cut short at the end of post.out: " +
                          std::to_string(nElementsMissing) + " of " + std::to_string(nElements) +
                          " element and " + std::to_string(nNodesMissing) + " of " +
                          std::to_string(nNodes) + " node records missing");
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

  WriteFile(dir / "u.txt", "x y\r\nlast");
  TextLineReader last(dir / "u.txt");
  EXPECT_TRUE(last.ReadLine(line));
  EXPECT_FALSE(last.AtEnd());
  EXPECT_TRUE(last.ReadLine(line));
  EXPECT_EQ(std::string(line), "last");
  EXPECT_TRUE(last.AtEnd());
  EXPECT_FALSE(last.ReadLine(line));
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
  TextLineReader reader(strFifo, 1024);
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
    EXPECT_TRUE(model.Init(dirLf / "post.out", dirLf / "zeq.tmp"));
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

// Stages cut short or malformed: the stage is dropped and the conversion succeeds with the ones
// before it; a stage cut by the end of post.out is kept, and the console says what it lacks.
TEST_F(Conversion, ShortAndMalformedStages) {
  const std::string strFirst =
      Header(1, 2, "0.0") + "1 2\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2");
  const std::string strEqs = "0.1 0.1\n0.1 0.1\n0.1 0.1\n";
  struct Case {
    const char* pszName;
    std::string strSecond;
    std::string strEqs;
    std::uint64_t szStages;
    bool bThirdStage = true;  // a further stage follows in post.out
    std::string strConsole = "";
    double rNode1X = 0.0;  // x of nodes 1 and 2 in a stage cut short
    double rNode2X = 0.0;
  };
  const Case cases[] = {
      {"one token in a connection record",
       Header(1, 2, "1.0") + "1\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs, 1},
      {"three tokens in a node record",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + "2 2 2\n", strEqs, 1},
      {"short yield record",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"),
       "0.1 0.1\n0.1\n0.1 0.1\n", 1},
      {"yield records run out",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), "0.1 0.1\n",
       1},
      {"node number beyond the count",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + Node(3, "2", "2", "2"), strEqs, 1},
      {"node number zero",
       Header(1, 2, "1.0") + "0 2\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs, 1},
      {"end node beyond the count",
       Header(1, 2, "1.0") + "1 7\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs, 1},
      {"no elements, empty line for the nodes",
       Header(0, 2, "1.0") + "\n" + Node(1, "1", "1", "1") + Node(2, "2", "2", "2"), strEqs, 1},
      {"post.out ends inside the nodes", Header(1, 2, "1.0") + "1 2\n" + Node(2, "2", "2", "2"),
       strEqs, 2, false, CutShort(1, 0, 1, 1, 2), 0.0, 2.0},
      {"post.out ends after the header", Header(1, 2, "1.0"), strEqs, 2, false,
       CutShort(1, 1, 1, 2, 2)},
      {"over-long node record ends post.out",
       Header(1, 2, "1.0") + "1 2\n" + Node(1, "1", "1", "1") + std::string(300, '2') + "\n",
       strEqs, 2, true, CutShort(1, 0, 1, 1, 2), 1.0},
  };
  for (const Case& c : cases) {
    CaseConversion conv(strFirst + c.strSecond + (c.bThirdStage ? strFirst : std::string()),
                        c.strEqs);
    EXPECT_TRUE(conv.m_bOk) << c.pszName;
    EXPECT_EQ(conv.m_strConsole, c.strConsole) << c.pszName;
    EXPECT_EQ(conv.m_model.GetStageCount(), c.szStages) << c.pszName;
    if (c.szStages == 2) {
      // The stage cut short keeps what it read; its unread parts stay zero.
      const KivModelStructure::StageData& s = conv.m_model.GetStageData(1);
      EXPECT_EQ(s.m_fTime, 1.0f) << c.pszName;
      EXPECT_EQ(s.m_vNode[0].m_r[0], c.rNode1X) << c.pszName;
      EXPECT_EQ(s.m_vNode[1].m_r[0], c.rNode2X) << c.pszName;
    }
  }
}

// A valid result set with one more header whose counts neither an earlier stage nor the rest of
// post.out can back: that stage is dropped with a warning before any memory is sized by it. The
// stage file and the page-buffer slots are those of the valid set alone.
TEST_F(Conversion, HeaderCountsThatNoDataBacksDropTheStage) {
  Write(PortalPost(), PortalEqs());
  EXPECT_EQ(Init(), "");
  const std::string strValid = ReadFile(m_dir / "zeq.tmp");

  const struct {
    const char* pszAfter;
    const char* pszElements;
    const char* pszNodes;
  } cases[] = {
      {"100000000 1 9.0\n", "100000000", "1"},
      {"2 100000000 9.0\r\n", "2", "100000000"},
      {"-1 2 0.0\n", "18446744073709551615", "2"},
      {"2 99999999999999999 0.0\n1 2\n", "2", "99999999999999999"},
      {"3 3 1.0\n1 2 2 3\n", "3", "3"},  // 8 bytes hold two pairs, not three
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszAfter);
    CaseConversion conv(PortalPost() + c.pszAfter, PortalEqs());
    EXPECT_TRUE(conv.m_bOk);
    EXPECT_EQ(conv.m_strConsole, Unbacked(2, c.pszElements, c.pszNodes));
    EXPECT_EQ(conv.m_model.GetStageCount(), 2u);
    EXPECT_TRUE(ReadFile(conv.m_dir / "zeq.tmp") == strValid);
    const KivModelStructure::StageData& s = conv.m_model.GetStageData(0);
    EXPECT_EQ(s.m_vElement.size(), 2u);
    EXPECT_EQ(s.m_vNode.size(), 3u);
  }
}

// Without an earlier stage, a count is backed only by the bytes after its header; the shortest
// records are believed, the last one without its line end.
TEST_F(Conversion, FirstStageCountsAgainstTheBytesLeft) {
  const struct {
    const char* pszPost;
    std::uint64_t szStages;
    std::string strConsole;
  } cases[] = {
      {"0 2 0.0\n1 0 0 0\n2 5 0 0", 1, ""},
      {"0 3 0.0\n1 0 0 0\n2 5 0 0", 0,
       Unbacked(0, "0", "3") +
           Report(kSource, "KivModelStructure::initializeBuff", 327, "m_szStageCountInBuff > 0") +
           Report(kHeader, "KivModelStructure::Init", 187, "bState")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszPost);
    CaseConversion conv(c.pszPost, "");
    EXPECT_EQ(conv.m_bOk, c.szStages > 0);
    EXPECT_EQ(conv.m_strConsole, c.strConsole);
    EXPECT_EQ(conv.m_model.GetStageCount(), c.szStages);
  }
}

TEST_F(Conversion, EmptyLineAfterTheLastStageFailsTheConversion) {
  Write(PortalPost() + "\r\n", PortalEqs());
  EXPECT_EQ(Init(false), Report(kSource, kCreate, 127, "token != nullptr") +
                             Report(kHeader, "KivModelStructure::Init", 181, "bState"));
  EXPECT_EQ(m_model.GetStageCount(), 2u);  // the stages before it stay in the index
}

TEST_F(Conversion, MissingHeaderTokensAreReportedByPosition) {
  const struct {
    const char* pszHeader;
    int nLine;
  } cases[] = {{"   \t\n", 127}, {"1\n", 133}, {"1 2\n", 139}};
  for (const auto& c : cases) {
    CaseConversion conv(c.pszHeader, "");
    EXPECT_FALSE(conv.m_bOk);
    EXPECT_EQ(conv.m_strConsole, Report(kSource, kCreate, c.nLine, "token != nullptr") +
                                     Report(kHeader, "KivModelStructure::Init", 181, "bState"));
  }
}

TEST_F(Conversion, EmptyResultFilesGiveNoStageToBuffer) {
  Write("", "");
  EXPECT_EQ(Init(false),
            Report(kSource, "KivModelStructure::initializeBuff", 327, "m_szStageCountInBuff > 0") +
                Report(kHeader, "KivModelStructure::Init", 187, "bState"));
}

TEST_F(Conversion, MissingResultFiles) {
  WriteFile(m_dir / "color_range.txt", kBands);
  WriteFile(m_dir / "eqs.out", "");
  EXPECT_EQ(Init(false), Report("KivFunc.h", "Kiv::GetFileSize", 38, "ifs.is_open()") +
                             Report(kSource, kCreate, 79, "!filePostOut.fail()") +
                             Report(kHeader, "KivModelStructure::Init", 181, "bState"));
  EXPECT_EQ(ReadFile(m_dir / "zeq.tmp"), "");  // created empty before the check

  ScratchDir dir;
  WriteFile(dir / "color_range.txt", kBands);
  WriteFile(dir / "post.out", PortalPost());
  KivModelStructure model;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(model.Init(dir / "post.out", dir / "zeq.tmp"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            Report(kSource, kCreate, 95, "!fileEqsOut.fail()") +
                Report(kHeader, "KivModelStructure::Init", 181, "bState"));
}

// A stage whose record (68 + 2 * 40 + 3 * 24 = 220 bytes for the portal) the budget cannot hold can
// never be shown: the conversion fails with a report.
TEST_F(Conversion, StageRecordsBeyondTheBudgetFailWithAReport) {
  Write(PortalPost(), PortalEqs());
  g_szBufferSize = 219;
  EXPECT_EQ(Init(false), Report(kSource, kCreate, 122, "stage record size <= m_szBuffSize") +
                             Report(kHeader, "KivModelStructure::Init", 181, "bState"));

  ScratchDir dir;
  WriteFile(dir / "post.out", PortalPost());
  WriteFile(dir / "eqs.out", PortalEqs());
  WriteFile(dir / "color_range.txt", kBands);
  g_szBufferSize = 220;
  KivModelStructure model;
  EXPECT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp"));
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
  g_szBufferSize = 104857600;
  {
    KivModelStructure model;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(model.Init(dir / "post.out", strTmp));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              strTmp + " cannot be written: No space left on device\n" +
                  Report(kHeader, "KivModelStructure::Init", 193, "bState"));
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
    int nColor, nRgb, nLine;
    const char* pszExpr;
  } cases[] = {{-1, 0, 100, "icolor >= 0 && icolor < m_clr.size()"},
               {3, 0, 100, "icolor >= 0 && icolor < m_clr.size()"},
               {0, 3, 101, "iRgb >= 0 && iRgb < 3"},
               {0, -1, 101, "iRgb >= 0 && iRgb < 3"}};
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(m_model.GetColorRange(c.nColor, c.nRgb), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              Report(kHeader, "KivModelStructure::GetColorRange", c.nLine, c.pszExpr));
  }
  EXPECT_EQ(m_model.GetColorRange(2, 0), 255);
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
  g_szBufferSize = std::uint64_t{1} << 40;
  static KivModelStructure model;
  const rlim_t nLimit = AddressSpaceInUse() + szGrowth;
  const rlimit limit{nLimit, nLimit};
  setrlimit(RLIMIT_AS, &limit);
  Kiv::Exit(model.Init(dir / "post.out", dir / "zeq.tmp") ? 0 : 1);
}

// 31 bytes after a valid result set claim 10^8 elements: believed, they would take 4 GB. Within
// 256 MB more the conversion succeeds and says which stage it dropped.
TEST(ConversionDeathTest, UnbackedCountsTakeNoMemory) {
  ScratchDir dir;
  WriteFile(dir / "post.out", PortalPost() + "100000000 1 9.0\n");
  WriteFile(dir / "eqs.out", PortalEqs());
  WriteFile(dir / "color_range.txt", kBands);
  EXPECT_EXIT(StartUpWithinAddressSpace(dir, std::uint64_t{256} << 20), testing::ExitedWithCode(0),
              "stage 2 dropped: its header asks for 100000000 element and 1 node records");
  EXPECT_FALSE(std::filesystem::exists(dir / "zeq.tmp"));
}

// Records that are all there but need more memory than the process may have: the set-up ends
// with a report and status 1, not by an uncaught exception, and zeq.tmp does not stay behind.
TEST(ConversionDeathTest, FailedAllocationEndsWithAReportAndStatusOne) {
#ifdef __SANITIZE_ADDRESS__
  // The address sanitizer ends the process on a failed allocation before any handler sees it.
  GTEST_SKIP() << "allocation failures cannot be caught under the address sanitizer";
#endif
  constexpr int kNodes = 400000;  // about 5 MB of records, 10 MB of nodes in memory
  std::string strPost = "0 " + std::to_string(kNodes) + " 0.0\n";
  for (int n = 1; n <= kNodes; ++n) strPost += std::to_string(n) + " 1 2 3\n";
  ScratchDir dir;
  WriteFile(dir / "post.out", strPost);
  WriteFile(dir / "eqs.out", "");
  WriteFile(dir / "color_range.txt", kBands);
  EXPECT_EXIT(
      StartUpWithinAddressSpace(dir, std::uint64_t{4} << 20), testing::ExitedWithCode(1),
      "^FATAL ERROR\n  FILE     : KivModelStructure\\.h\n  FUNCTION : KivModelStructure::Init\n"
      "  LINE     : 196\n  MESSAGE  : not enough memory for the stages\n\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "zeq.tmp"));
}

// Failures that leave no zeq.tmp end the run at exit: the deletion fails and reports.
TEST(ConversionDeathTest, MissingColourBandsEndWithStatusOne) {
  const std::string strExpected =
      Report("KivModelStructure.cpp", "KivModelStructure::readColorRange", 433,
             "!fileColor.fail()") +
      Report("KivModelStructure.cpp", "KivModelStructure::createBinaryFile", 56, "bState") +
      Report("KivModelStructure.h", "KivModelStructure::Init", 181, "bState") +
      Report("KivModelStructure.h", "KivModelStructure::~KivModelStructure", 155, "nState == 0");
  ScratchDir dir;
  WriteFile(dir / "post.out", PortalPost());
  WriteFile(dir / "eqs.out", PortalEqs());
  auto escape = [](const std::string& s) {
    std::string r;
    for (char c : s) {
      if (std::strchr("().*+?[]{}|\\^$", c) != nullptr) r += '\\';
      r += c;
    }
    return r;
  };
  EXPECT_EXIT(
      {
        dup2(2, 1);
        g_szBufferSize = 104857600;
        KivModelStructure model;
        model.Init(dir / "post.out", dir / "zeq.tmp");
      },
      testing::ExitedWithCode(1), "^" + escape(strExpected) + "$");
  EXPECT_FALSE(std::filesystem::exists(dir / "zeq.tmp"));

  WriteFile(dir / "color_range.txt", "0 0.5 1 2 3\n0.5 1 4\n");
  EXPECT_EXIT(
      {
        dup2(2, 1);
        g_szBufferSize = 104857600;
        KivModelStructure model;
        model.Init(dir / "post.out", dir / "zeq.tmp");
      },
      testing::ExitedWithCode(1),
      "readColorRange\n  LINE     : 55\n  MESSAGE  : Assertion failed.\\(EXPR: nToken == 5 \\)");
}

}  // namespace
