// The stage file written in blocks and the first page taken over from the conversion: the file
// holds every stored stage on every ending, and the first page reads as a reload would give it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "KivModelStructure.h"
#include "SystemInfo.h"
#include "viewer_test_support.h"

using viewer_test::ReadFile;
using viewer_test::ScratchDir;
using viewer_test::WriteFile;

namespace {

constexpr const char* kBands = "0.0 0.5 0 0 255\n0.5 1.0 0 160 0\n1.0 100.0 255 0 0\n";

// A chain of nElements members over nElements + 1 nodes per stage; coordinates and yield values
// change from stage to stage so that every record differs.
void AppendStage(std::string& strPost, std::string& strEqs, int nStage, int nElements) {
  char sz[128];
  std::snprintf(sz, sizeof sz, "%8d%8d %12.5f\r\n", nElements, nElements + 1, 0.01 * nStage);
  strPost += sz;
  for (int e = 0; e < nElements; ++e) {
    std::snprintf(sz, sizeof sz, "%7d%7d", e + 1, e + 2);
    strPost += sz;
    if (e % 6 == 5 || e == nElements - 1) strPost += "\r\n";
  }
  for (int n = 0; n <= nElements; ++n) {
    std::snprintf(sz, sizeof sz, "%7d%13.5E%13.5E%13.5E\r\n", n + 1, 100.0 * n, -0.5 * nStage,
                  0.001 * (n * nStage % 97));
    strPost += sz;
  }
  for (int e = 0; e < nElements; ++e) {
    std::snprintf(sz, sizeof sz, "%19.15f     %19.15f     \r\n", 0.01 * ((nStage + e) % 120),
                  0.013 * (e % 90));
    strEqs += sz;
  }
}

std::uint64_t RecordBytes(std::uint64_t nElements) {
  return 68 + 40 * nElements + 24 * (nElements + 1);
}

// The stage record at a file offset compared with a stage in memory, field by field.
void ExpectRecord(const std::string& strFile, std::uint64_t szBegin,
                  const KivModelStructure::StageData& stage) {
  ASSERT_LE(szBegin + 68, strFile.size());
  const char* p = strFile.data() + szBegin;
  float fTime;
  std::uint64_t szNodes, szElements;
  std::memcpy(&fTime, p, 4);
  std::memcpy(&szNodes, p + 4, 8);
  std::memcpy(&szElements, p + 12, 8);
  EXPECT_EQ(fTime, stage.m_fTime);
  ASSERT_EQ(szNodes, stage.m_szNodeCount);
  ASSERT_EQ(szElements, stage.m_szElementCount);
  EXPECT_EQ(std::memcmp(p + 20, stage.m_ptMin.m_r, 24), 0);
  EXPECT_EQ(std::memcmp(p + 44, stage.m_ptMax.m_r, 24), 0);
  ASSERT_LE(szBegin + 68 + 40 * szElements + 24 * szNodes, strFile.size());
  EXPECT_EQ(std::memcmp(p + 68, stage.m_vElement.data(), 40 * szElements), 0);
  EXPECT_EQ(std::memcmp(p + 68 + 40 * szElements, stage.m_vNode.data(), 24 * szNodes), 0);
}

}  // namespace

// Twenty stages make about 385 kB of records, so the file is written in more than one block and
// records straddle a block boundary. Whether the conversion ends normally or fails on a bad
// header after the last stage, the file holds all twenty records, each as the stage reads.
TEST(StageFileBlocks, EveryStoredStageReachesTheFileOnEveryEnding) {
  constexpr int kStages = 20;
  constexpr int kElements = 300;
  std::string strPost, strEqs;
  for (int s = 0; s < kStages; ++s) AppendStage(strPost, strEqs, s, kElements);

  const struct {
    const char* pszName;
    const char* pszAfter;
    bool bOk;
  } cases[] = {{"normal end", "", true},
               {"empty header line", "\r\n", false},
               {"header of two tokens", "1 2\r\n", false}};
  std::string strReference;
  for (const auto& c : cases) {
    ScratchDir dir;
    WriteFile(dir / "post.out", strPost + c.pszAfter);
    WriteFile(dir / "eqs.out", strEqs);
    WriteFile(dir / "color_range.txt", kBands);
    KivModelStructure model;
    testing::internal::CaptureStdout();
    EXPECT_EQ(model.Init(dir / "post.out", dir / "zeq.tmp", Kiv::kMinBufferBudget), c.bOk)
        << c.pszName;
    testing::internal::GetCapturedStdout();
    const std::string strFile = ReadFile(dir / "zeq.tmp");
    ASSERT_EQ(strFile.size(), kStages * RecordBytes(kElements)) << c.pszName;
    if (c.bOk) {
      for (std::uint64_t s = 0; s < kStages; ++s)
        ExpectRecord(strFile, model.GetStageBegin(s), model.GetStageData(s));
      strReference = strFile;
    } else {
      EXPECT_TRUE(strFile == strReference) << c.pszName;
    }
  }
}

// Stages of different sizes, the first page kept from the conversion: each slot holds its
// stage and zero entries up to the largest counts, exactly as a new slot read from the file, and
// reloading the page from the file gives the same records.
TEST(StageFileBlocks, FirstPageTakenOverFromTheConversionReadsAsAReload) {
  const int nElements[] = {3, 5, 2, 5, 4, 1};
  std::string strPost, strEqs;
  for (int s = 0; s < 6; ++s) AppendStage(strPost, strEqs, s, nElements[s]);
  ScratchDir dir;
  WriteFile(dir / "post.out", strPost);
  WriteFile(dir / "eqs.out", strEqs);
  WriteFile(dir / "color_range.txt", kBands);
  // Room for three of the largest records: pages of stages 0-2 and 3-5.
  KivModelStructure model;
  ASSERT_TRUE(model.Init(dir / "post.out", dir / "zeq.tmp", 3 * RecordBytes(5)));
  ASSERT_EQ(model.GetStageCountInBuff(), 3u);
  const std::string strFile = ReadFile(dir / "zeq.tmp");

  std::string strSlots[3];
  for (std::uint64_t s = 0; s < 3; ++s) {
    const KivModelStructure::StageData& stage = model.GetStageData(s);
    ExpectRecord(strFile, model.GetStageBegin(s), stage);
    ASSERT_EQ(stage.m_vElement.size(), 5u);
    ASSERT_EQ(stage.m_vNode.size(), 6u);
    for (std::uint64_t e = stage.m_szElementCount; e < 5; ++e)
      EXPECT_EQ(stage.m_vElement[e].m_nNumber, 0) << s;
    for (std::uint64_t n = stage.m_szNodeCount; n < 6; ++n)
      EXPECT_EQ(stage.m_vNode[n].m_r[0], 0.0) << s;
    strSlots[s].assign(reinterpret_cast<const char*>(stage.m_vElement.data()), 40 * 5);
  }
  // The second page, then the first again, now read from the file: the same records as taken
  // over, and past the counts whatever the second page left.
  ExpectRecord(strFile, model.GetStageBegin(4), model.GetStageData(4));
  for (std::uint64_t s = 0; s < 3; ++s) {
    const KivModelStructure::StageData& stage = model.GetStageData(s);
    ExpectRecord(strFile, model.GetStageBegin(s), stage);
    EXPECT_EQ(std::memcmp(stage.m_vElement.data(), strSlots[s].data(), 40 * stage.m_szElementCount),
              0)
        << s;
  }
}
