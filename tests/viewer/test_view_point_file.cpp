// View-point files: the 144-byte image, loading of short and long files, refusal of unusable views.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "FileDialog.h"
#include "ViewPointFile.h"
#include "viewer_test_support.h"

namespace {

namespace fs = std::filesystem;

// A view a user could have saved: a turned, scaled and shifted modelview, a perspective projection.
ViewPointRecord SavedView() {
  ViewPointRecord rec;
  const float fModelView[16] = {0.5f, 0.0f,  -0.5f, 0.0f, 0.25f,   0.6f,   0.25f,   0.0f,
                                0.4f, -0.3f, 0.4f,  0.0f, -120.5f, 3.0e5f, -2.0e6f, 1.0f};
  float fProjection[16];
  for (int i = 0; i < 16; ++i) {
    fProjection[i] = 0.125f * static_cast<float>(i + 1);
  }
  ViewPoint vp;
  vp.m_record = rec;
  vp.SetMatrices(fModelView, fProjection);
  vp.GetLineWidth() = 5.0f;
  vp.GetZoomDivisor() = 0.7835263f;
  return vp.m_record;
}

// Another view: what the record holds when a file is laid over it.
ViewPointRecord CurrentView() {
  ViewPointRecord rec;
  for (int i = 0; i < 16; ++i) {
    rec.m_fModelView[i] = (i % 5 == 0) ? 1.0f : 0.0f;  // identity
    rec.m_fProjection[i] = -1.0f - static_cast<float>(i);
  }
  rec.m_fLineWidth = 3.0f;
  rec.m_fZoomDivisor = 2.0f;
  return rec;
}

std::uint32_t U32At(const unsigned char* pby, std::size_t szOffset) {
  return std::uint32_t(pby[szOffset]) | std::uint32_t(pby[szOffset + 1]) << 8 |
         std::uint32_t(pby[szOffset + 2]) << 16 | std::uint32_t(pby[szOffset + 3]) << 24;
}

std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof(u));
  return u;
}

void ExpectSameRecord(const ViewPointRecord& a, const ViewPointRecord& b) {
  EXPECT_EQ(a.m_bDefault, b.m_bDefault);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(Bits(a.m_fModelView[i]), Bits(b.m_fModelView[i])) << "modelview " << i;
    EXPECT_EQ(Bits(a.m_fProjection[i]), Bits(b.m_fProjection[i])) << "projection " << i;
  }
  EXPECT_EQ(Bits(a.m_fLineWidth), Bits(b.m_fLineWidth));
  EXPECT_EQ(Bits(a.m_fZoomDivisor), Bits(b.m_fZoomDivisor));
}

class ViewPointFileTest : public ::testing::Test {
 protected:
  std::string WriteBytes(const std::string& strName, const std::vector<unsigned char>& vBytes) {
    const std::string strPath = (m_dir / strName).string();
    viewer_test::WriteFile(strPath, std::string(vBytes.begin(), vBytes.end()));
    return strPath;
  }

  std::vector<unsigned char> SavedImage() {
    unsigned char byImage[kViewPointFileSize];
    EncodeViewPointFile(SavedView(), byImage);
    return std::vector<unsigned char>(byImage, byImage + kViewPointFileSize);
  }

  viewer_test::ScratchDir m_scratch;
  const fs::path m_dir = m_scratch.path();
};

TEST_F(ViewPointFileTest, WrittenFileIsTheExactLittleEndianImage) {
  ViewPointRecord rec = SavedView();
  rec.m_byReserved[0] = 0xAA;  // whatever lies in memory, the padding goes out as zeros
  rec.m_byReserved[2] = 0x55;
  const std::string strPath = (m_dir / "view.cmrbin").string();
  WriteViewPointFile(strPath, rec);

  const std::string strFile = viewer_test::ReadFile(strPath);
  const std::vector<unsigned char> vFile(strFile.begin(), strFile.end());
  ASSERT_EQ(vFile.size(), 144u);
  const unsigned char* pby = vFile.data();
  EXPECT_EQ(U32At(pby, 0), 1u);
  EXPECT_EQ(pby[0], 1);  // header 01 00 00 00
  EXPECT_EQ(pby[4], 0);  // captured matrices: not the default view
  EXPECT_EQ(pby[5], 0);
  EXPECT_EQ(pby[6], 0);
  EXPECT_EQ(pby[7], 0);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(U32At(pby, 8 + 4 * i), Bits(rec.m_fModelView[i])) << "modelview " << i;
    EXPECT_EQ(U32At(pby, 72 + 4 * i), Bits(rec.m_fProjection[i])) << "projection " << i;
  }
  EXPECT_EQ(U32At(pby, 136), Bits(5.0f));
  EXPECT_EQ(U32At(pby, 140), Bits(0.7835263f));
  EXPECT_EQ(pby[139], 0x40);  // 5.0f = 40 A0 00 00, stored low byte first
  EXPECT_EQ(pby[138], 0xA0);
}

TEST_F(ViewPointFileTest, SavingAgainCutsTheOldFile) {
  const std::string strPath = WriteBytes("view.cmrbin", std::vector<unsigned char>(500, 0x7F));
  WriteViewPointFile(strPath, SavedView());
  EXPECT_EQ(fs::file_size(strPath), 144u);
}

TEST_F(ViewPointFileTest, SavedFileLoadsBackIntoAnotherView) {
  const std::string strPath = (m_dir / "view.cmrbin").string();
  WriteViewPointFile(strPath, SavedView());
  ViewPointRecord rec = CurrentView();
  ASSERT_TRUE(ReadViewPointFile(strPath, rec));
  ExpectSameRecord(rec, SavedView());
}

// A file lays its bytes over the record as far as they reach; the header is never looked at.
TEST_F(ViewPointFileTest, FilesOfAnyLengthOrHeaderLoadAsFarAsTheyReach) {
  struct Case {
    const char* pszName;
    std::size_t szLength;
    std::uint8_t byHeader;
    int nModelViewFromFile;   // leading modelview floats taken from the file
    int nProjectionFromFile;  // leading projection floats taken from the file
    bool bLineWidthFromFile;
    bool bZoomFromFile;
  };
  const Case cases[] = {
      {"whole", 144, 1, 16, 16, true, true},
      {"other header", 144, 0xFF, 16, 16, true, true},
      {"longer file", 300, 1, 16, 16, true, true},
      {"100 bytes", 100, 1, 16, 7, false, false},
      {"up to the line width", 140, 1, 16, 16, true, false},
      {"header only", 4, 1, 0, 0, false, false},
      {"three bytes", 3, 1, 0, 0, false, false},
      {"empty", 0, 1, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    std::vector<unsigned char> vBytes = SavedImage();
    vBytes.resize(c.szLength, 0xEE);  // bytes after the 144th must not matter
    if (!vBytes.empty()) {
      vBytes[0] = c.byHeader;
    }
    const std::string strPath = WriteBytes("case.cmrbin", vBytes);

    ViewPointRecord rec = CurrentView();
    ASSERT_TRUE(ReadViewPointFile(strPath, rec));

    const ViewPointRecord saved = SavedView();
    const ViewPointRecord current = CurrentView();
    EXPECT_EQ(rec.m_bDefault, c.szLength > 4 ? saved.m_bDefault : current.m_bDefault);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(Bits(rec.m_fModelView[i]),
                Bits(i < c.nModelViewFromFile ? saved.m_fModelView[i] : current.m_fModelView[i]))
          << "modelview " << i;
      EXPECT_EQ(Bits(rec.m_fProjection[i]),
                Bits(i < c.nProjectionFromFile ? saved.m_fProjection[i] : current.m_fProjection[i]))
          << "projection " << i;
    }
    EXPECT_EQ(rec.m_fLineWidth, c.bLineWidthFromFile ? saved.m_fLineWidth : current.m_fLineWidth);
    EXPECT_EQ(rec.m_fZoomDivisor, c.bZoomFromFile ? saved.m_fZoomDivisor : current.m_fZoomDivisor);
  }
}

TEST_F(ViewPointFileTest, AnyNonZeroFlagByteReadsAsTrue) {
  std::vector<unsigned char> vBytes = SavedImage();
  vBytes[4] = 2;
  ViewPointRecord rec = CurrentView();
  rec.m_bDefault = false;
  ASSERT_TRUE(ReadViewPointFile(WriteBytes("flag.cmrbin", vBytes), rec));
  EXPECT_TRUE(rec.m_bDefault);
}

// A modelview whose camera axes cannot be normalised would end the viewer at the next drag:
// such a file is refused and the view stays as it was.
TEST_F(ViewPointFileTest, UnusableModelViewIsRefusedAndChangesNothing) {
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* pszName;
    std::vector<int> vZeroed;  // modelview entries set to 0
    int iBad;                  // modelview entry set to fBad, or -1
    float fBad;
  };
  const Case cases[] = {
      {"zero right axis", {0, 4, 8}, -1, 0.0f},
      {"zero up axis", {1, 5, 9}, -1, 0.0f},
      {"zero forward axis", {2, 6, 10}, -1, 0.0f},
      {"all zero", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, -1, 0.0f},
      {"NaN in the rotation", {}, 5, fNaN},
      {"infinite translation", {}, 13, fInf},
      {"negative infinite last entry", {}, 15, -fInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pszName);
    ViewPointRecord bad = SavedView();
    for (int i : c.vZeroed) {
      bad.m_fModelView[i] = 0.0f;
    }
    if (c.iBad >= 0) {
      bad.m_fModelView[c.iBad] = c.fBad;
    }
    unsigned char byImage[kViewPointFileSize];
    EncodeViewPointFile(bad, byImage);
    const std::string strPath =
        WriteBytes("bad.cmrbin", std::vector<unsigned char>(byImage, byImage + kViewPointFileSize));

    ViewPointRecord rec = CurrentView();
    EXPECT_FALSE(ReadViewPointFile(strPath, rec));
    ExpectSameRecord(rec, CurrentView());
  }
}

// A zoom divisor of zero blanks the window at the next view key, one of 1e-40 magnifies the model
// beyond every pixel; a line width or zoom divisor outside the range in which the view shows the
// model is refused like an unusable modelview, at its bounds accepted.
TEST_F(ViewPointFileTest, LineWidthOrZoomOutsideTheirRangesIsRefusedAndChangesNothing) {
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  const float fInf = std::numeric_limits<float>::infinity();
  const float fTiny = std::numeric_limits<float>::denorm_min();
  const struct {
    const char* pszName;
    float fLineWidth;
    float fZoomDivisor;
    bool bAccepted;
  } cases[] = {
      {"zoom zero", 5.0f, 0.0f, false},
      {"zoom negative zero", 5.0f, -0.0f, false},
      {"zoom negative", 5.0f, -1.0f, false},
      {"zoom NaN", 5.0f, fNaN, false},
      {"zoom infinite", 5.0f, fInf, false},
      {"zoom 1e-40", 5.0f, 1e-40f, false},
      {"zoom just below its range", 5.0f, std::nextafter(kMinZoomDivisor, 0.0f), false},
      {"zoom just above its range", 5.0f, std::nextafter(kMaxZoomDivisor, fInf), false},
      {"line width zero", 0.0f, 1.0f, false},
      {"line width negative", -2.0f, 1.0f, false},
      {"line width NaN", fNaN, 1.0f, false},
      {"line width infinite", fInf, 1.0f, false},
      {"line width below a pixel", 0.5f, 1.0f, false},
      {"line width above its range", std::nextafter(kMaxLineWidth, fInf), 1.0f, false},
      {"smallest positive values", fTiny, fTiny, false},
      {"largest values", std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
       false},
      {"smallest of the ranges", kMinLineWidth, kMinZoomDivisor, true},
      {"largest of the ranges", kMaxLineWidth, kMaxZoomDivisor, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pszName);
    ViewPointRecord view = SavedView();
    view.m_fLineWidth = c.fLineWidth;
    view.m_fZoomDivisor = c.fZoomDivisor;
    unsigned char byImage[kViewPointFileSize];
    EncodeViewPointFile(view, byImage);
    const std::string strPath = WriteBytes(
        "scale.cmrbin", std::vector<unsigned char>(byImage, byImage + kViewPointFileSize));

    ViewPointRecord rec = CurrentView();
    EXPECT_EQ(ReadViewPointFile(strPath, rec), c.bAccepted);
    ExpectSameRecord(rec, c.bAccepted ? view : CurrentView());
  }
}

TEST_F(ViewPointFileTest, ShortFileOverTheUncapturedStartRecordIsRefused) {
  // Before any F8 the record's modelview is all zero; 20 bytes fill only its first column,
  // whose up component is zero, so the up axis stays zero.
  std::vector<unsigned char> vBytes = SavedImage();
  vBytes.resize(20);
  ViewPointRecord rec;
  EXPECT_FALSE(ReadViewPointFile(WriteBytes("short.cmrbin", vBytes), rec));
  ExpectSameRecord(rec, ViewPointRecord());
}

TEST_F(ViewPointFileTest, MissingFileChangesNothing) {
  ViewPointRecord rec = CurrentView();
  EXPECT_FALSE(ReadViewPointFile((m_dir / "absent.cmrbin").string(), rec));
  ExpectSameRecord(rec, CurrentView());
}

// The dialogs complete a chosen name that has no extension of its own.
TEST(DefaultExtension, AddedOnlyWhenTheNameHasNone) {
  const std::pair<const char*, const char*> cases[] = {
      {"view", "view.cmrbin"},
      {"/home/a/view", "/home/a/view.cmrbin"},
      {"view.cmrbin", "view.cmrbin"},
      {"view.old", "view.old"},                     // an extension of its own is kept
      {"/home/a.b/view", "/home/a.b/view.cmrbin"},  // a dot in a directory is no extension
      {"view.", "view.cmrbin"},                     // no doubled dot
      {"/home/a/.hidden", "/home/a/.hidden.cmrbin"},
  };
  for (const auto& [pszChosen, pszFinal] : cases) {
    EXPECT_EQ(KivPlatform::AddDefaultExtension(pszChosen, ".cmrbin"), pszFinal) << pszChosen;
  }
}

}  // namespace
