// Arithmetic of the view commands: stage steps, toggles, line width and zoom within their bounds,
// camera axes, drag rotation, pan and the upright-Z roll; and the memory budget of the page buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "SystemInfo.h"
#include "ViewCommands.h"
#include "ViewPointFile.h"

namespace {

constexpr double kPi = 3.141592653589793;

// The zoom factors derived from 1.05 are, to the last bit, the single-precision constants that
// the zoom keys apply: 1.2762814 (1.05 to the fifth), 0.952381 and 0.7835263.
constexpr std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }
static_assert(Bits(kZoomInFive) == Bits(1.2762814f));
static_assert(Bits(kZoomOut) == Bits(0.952381f));
static_assert(Bits(kZoomOutFive) == Bits(0.7835263f));

// Column-major modelview of a rotation by deg degrees about a unit axis (as glRotate builds it).
void RotationMatrix(double deg, double x, double y, double z, float (&m)[16]) {
  const double c = std::cos(deg * kPi / 180.0), s = std::sin(deg * kPi / 180.0);
  const double r[3][3] = {{x * x * (1 - c) + c, x * y * (1 - c) - z * s, x * z * (1 - c) + y * s},
                          {y * x * (1 - c) + z * s, y * y * (1 - c) + c, y * z * (1 - c) - x * s},
                          {x * z * (1 - c) - y * s, y * z * (1 - c) + x * s, z * z * (1 - c) + c}};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      m[4 * col + row] =
          row < 3 && col < 3 ? static_cast<float>(r[row][col]) : (row == col ? 1.0f : 0.0f);
}

TEST(StageSteps, WrapToTheFirstForwardsAndToTheLastBackwards) {
  struct Case {
    int iStep, k;
    bool bForward;
    int iExpected;
  };
  const Case cases[] = {
      {8, 5, true, 0},  // not 3: a wrap, not a remainder
      {9, 1, true, 0},   {0, 2, true, 2},  {5, 100, true, 0}, {3, 1, false, 2},
      {1, 10, false, 9}, {0, 1, false, 9}, {7, 5, false, 2},
  };
  for (const Case& c : cases) {
    const int iStep = c.bForward ? StepForward(c.iStep, c.k, 10) : StepBackward(c.iStep, c.k, 10);
    EXPECT_EQ(iStep, c.iExpected) << c.iStep << (c.bForward ? " + " : " - ") << c.k;
  }
}

TEST(DisplayToggles, OnlyZeroAndOneSwap) {
  const int cases[][2] = {{0, 1}, {1, 0}, {2, 2}, {-1, -1}};
  for (const auto& c : cases) {
    int iFlag = c[0];
    Toggle(iFlag);
    EXPECT_EQ(iFlag, c[1]);
  }
}

TEST(LineWidth, NeverBelowTwoNorAboveTheWidestAFileKeeps) {
  ViewPointRecord record;
  record.m_fLineWidth = 2.5f;
  ReduceLineWidth(record);
  EXPECT_EQ(record.m_fLineWidth, 2.0f);
  ReduceLineWidth(record);
  EXPECT_EQ(record.m_fLineWidth, 2.0f);
  for (int i = 0; i < 97; ++i) SpreadLineWidth(record);
  EXPECT_EQ(record.m_fLineWidth, 99.0f);
  SpreadLineWidth(record);
  EXPECT_EQ(record.m_fLineWidth, kMaxLineWidth);
  SpreadLineWidth(record);
  EXPECT_EQ(record.m_fLineWidth, kMaxLineWidth);
  // A width loaded between whole pixels stops at the bound too, and comes down from it.
  record.m_fLineWidth = 99.5f;
  SpreadLineWidth(record);
  EXPECT_EQ(record.m_fLineWidth, kMaxLineWidth);
  ReduceLineWidth(record);
  EXPECT_EQ(record.m_fLineWidth, 99.0f);
}

// The zoom keys (i I o O) and the wheel: each step scales the divisor as the key always did,
// until the next step would leave the range of a view-point file; that step is refused.
TEST(ZoomSteps, StopAtTheBoundsOfTheViewPointRange) {
  const float fJustAboveMin = kMinZoomDivisor * 1.04f;  // i would cross the bound, nothing else
  const float fJustBelowMax = kMaxZoomDivisor / 1.04f;
  struct Case {
    float fStart;
    bool bMagnify;
    float fFactor;
    bool bTaken;
    float fExpected;
  };
  const Case cases[] = {
      {1.0f, true, kZoomIn, true, 1.0f / kZoomIn},
      {1.0f, true, kZoomInFive, true, 1.0f / kZoomInFive},
      {1.0f, false, kZoomIn, true, 1.0f * kZoomIn},
      {1.0f, false, kZoomInFive, true, 1.0f * kZoomInFive},
      {kMinZoomDivisor, true, kZoomIn, false, kMinZoomDivisor},
      {kMinZoomDivisor, false, kZoomIn, true, kMinZoomDivisor * kZoomIn},
      {fJustAboveMin, true, kZoomIn, false, fJustAboveMin},
      {fJustAboveMin, true, kZoomInFive, false, fJustAboveMin},
      {fJustAboveMin * 1.02f, true, kZoomIn, true, fJustAboveMin * 1.02f / kZoomIn},
      {kMaxZoomDivisor, false, kZoomIn, false, kMaxZoomDivisor},
      {kMaxZoomDivisor, true, kZoomInFive, true, kMaxZoomDivisor / kZoomInFive},
      {fJustBelowMax, false, kZoomIn, false, fJustBelowMax},
      {fJustBelowMax, false, kZoomInFive, false, fJustBelowMax},
      // Outside the range (no command makes it so): a step back towards it is always taken.
      {1.0e-6f, false, kZoomIn, true, 1.0e-6f * kZoomIn},
      {2.0e3f, true, kZoomIn, true, 2.0e3f / kZoomIn},
  };
  for (const Case& c : cases) {
    float fDivisor = c.fStart;
    EXPECT_EQ(StepZoomDivisor(fDivisor, c.bMagnify, c.fFactor), c.bTaken)
        << c.fStart << (c.bMagnify ? " / " : " * ") << c.fFactor;
    EXPECT_EQ(fDivisor, c.fExpected) << c.fStart << (c.bMagnify ? " / " : " * ") << c.fFactor;
  }
}

// Held down, a zoom key used to run the divisor to 0 (about 420 presses of I) or to infinity,
// after which no key could bring the model back and F8 saved a view that F9 refused. Now every
// view the keys reach is saved and loaded again, and the keys that reversed a run bring the
// divisor back to where it started.
TEST(ZoomSteps, HeldKeysStayWithinAViewPointFilesRange) {
  const struct {
    bool bMagnify;
    float fFactor;
  } runs[] = {{true, kZoomInFive}, {true, kZoomIn}, {false, kZoomInFive}, {false, kZoomIn}};
  for (const auto& run : runs) {
    ViewPointRecord record;
    int nTaken = 0;
    for (int i = 0; i < 1000; ++i) {
      if (StepZoomDivisor(record.m_fZoomDivisor, run.bMagnify, run.fFactor)) ++nTaken;
      SpreadLineWidth(record);
    }
    SCOPED_TRACE(testing::Message() << (run.bMagnify ? "magnify " : "reduce ") << run.fFactor
                                    << ", " << nTaken << " steps taken");
    EXPECT_GE(record.m_fZoomDivisor, kMinZoomDivisor);
    EXPECT_LE(record.m_fZoomDivisor, kMaxZoomDivisor);
    // The steps stopped at the bound, not before it.
    if (run.bMagnify)
      EXPECT_LT(record.m_fZoomDivisor / run.fFactor, kMinZoomDivisor);
    else
      EXPECT_GT(record.m_fZoomDivisor * run.fFactor, kMaxZoomDivisor);

    record.m_bDefault = false;
    record.m_fModelView[0] = record.m_fModelView[5] = record.m_fModelView[10] = 1.0f;
    unsigned char byImage[kViewPointFileSize];
    EncodeViewPointFile(record, byImage);
    ViewPointRecord loaded;
    EXPECT_TRUE(DecodeViewPointFile(byImage, sizeof byImage, loaded));
    EXPECT_EQ(loaded.m_fZoomDivisor, record.m_fZoomDivisor);
    EXPECT_EQ(loaded.m_fLineWidth, kMaxLineWidth);

    // The other key of the pair takes every step back.
    for (int i = 0; i < nTaken; ++i)
      EXPECT_TRUE(StepZoomDivisor(record.m_fZoomDivisor, !run.bMagnify, run.fFactor));
    EXPECT_NEAR(record.m_fZoomDivisor, 1.0f, 1e-4f);
  }
}

TEST(ViewPointState, StartValuesAndDragReset) {
  ViewPoint vp;
  EXPECT_TRUE(vp.m_record.m_bDefault);
  EXPECT_EQ(vp.GetLineWidth(), 2.0f);
  EXPECT_EQ(vp.GetZoomDivisor(), 1.0f);
  vp.m_fPan[1] = 3.0f;
  vp.m_qDrag.Set(0.0, 0.0, 1.0, 0.0);
  vp.ResetDrag();
  EXPECT_EQ(vp.m_fPan[1], 0.0f);
  EXPECT_TRUE(vp.m_qDrag == KivQuaternion());
  float mv[16], pr[16];
  for (int i = 0; i < 16; ++i) mv[i] = static_cast<float>(i), pr[i] = static_cast<float>(-i);
  vp.SetMatrices(mv, pr);
  EXPECT_FALSE(vp.m_record.m_bDefault);
  float mv2[16], pr2[16];
  vp.GetMatrices(mv2, pr2);
  EXPECT_EQ(mv2[7], 7.0f);
  EXPECT_EQ(pr2[15], -15.0f);
  // The record's image is the body of a view-point file.
  EXPECT_EQ(offsetof(ViewPointRecord, m_fModelView), 4u);
  EXPECT_EQ(offsetof(ViewPointRecord, m_fProjection), 68u);
  EXPECT_EQ(offsetof(ViewPointRecord, m_fLineWidth), 132u);
  EXPECT_EQ(offsetof(ViewPointRecord, m_fZoomDivisor), 136u);
}

TEST(CameraAxes, RowsOfTheModelviewNormalised) {
  float m[16];
  RotationMatrix(0.0, 0, 0, 1, m);
  for (float& v : m) v *= 3.0f;  // a zoom does not change the directions
  m[12] = 5.0f;
  KivPoint a, b, c;
  GetCameraAxes(m, a, b, c);
  EXPECT_EQ(a.GetX(), 1.0);
  EXPECT_EQ(b.GetY(), 1.0);
  EXPECT_EQ(c.GetZ(), -1.0);  // forward points into the screen: the model's -Z in plan view

  RotationMatrix(-90.0, 1, 0, 0, m);  // the key 2: seen from -Y with Z up
  GetCameraAxes(m, a, b, c);
  EXPECT_NEAR(b.GetZ(), 1.0, 1e-7);
  EXPECT_NEAR(c.GetY(), 1.0, 1e-7);
}

TEST(DragRotation, TurnsAboutTheScreenAxisByArctanOfTheDrag) {
  float m[16];
  RotationMatrix(0.0, 0, 0, 1, m);
  KivQuaternion q;
  ASSERT_TRUE(GetDragRotation(m, 1000.0f, 0.0f, q));
  // A horizontal drag turns about the screen's up axis, here the model's Y.
  EXPECT_NEAR(q.GetAngleRad(), std::atan(1000.0 * 0.007f), 1e-9);
  EXPECT_NEAR(std::fabs(q.m_rY) / std::sin(q.GetAngleRad() / 2), 1.0, 1e-9);
  EXPECT_NEAR(q.m_rX, 0.0, 1e-12);

  ASSERT_TRUE(GetDragRotation(m, 0.0f, 100.0f, q));
  EXPECT_NEAR(q.GetAngleRad() * 180.0 / kPi, 34.99, 0.01);

  // Within one pixel of the press point nothing turns.
  EXPECT_FALSE(GetDragRotation(m, 1.0f, 0.0f, q));
  EXPECT_FALSE(GetDragRotation(m, 0.6f, 0.6f, q));
}

TEST(DragPan, ModelFollowsThePointerAtAnyZoom) {
  float m[16];
  RotationMatrix(0.0, 0, 0, 1, m);
  float fPan[3];
  GetDragPan(m, 10.0f, -4.0f, 1.0f, fPan);
  EXPECT_FLOAT_EQ(fPan[0], 8350.0f);
  EXPECT_FLOAT_EQ(fPan[1], 3340.0f);  // the screen's y grows downwards
  EXPECT_EQ(fPan[2], 0.0f);

  // Zoomed in twice (divisor 0.5, matrix scaled by 2): half the model distance per pixel.
  for (int i = 0; i < 11; ++i) m[i] *= 2.0f;
  GetDragPan(m, 10.0f, 0.0f, 0.5f, fPan);
  EXPECT_FLOAT_EQ(fPan[0], 4175.0f);
}

TEST(FitZAxis, RollsTheProjectedZAxisUpTheScreen) {
  float m[16];
  RotationMatrix(0.0, 0, 0, 1, m);
  KivQuaternion q;
  // Plan view: Z along the viewing direction, nothing to roll.
  EXPECT_FALSE(GetFitZRotation(m, q));

  // Half a turn about Y in 5-degree steps, then a roll: Z points at the viewer but for the
  // rounding of the single-precision matrix, which gives the projected axis no direction.
  RotationMatrix(0.0, 0, 0, 1, m);
  for (int i = 0; i < 39; ++i) {
    float r[16], p[16] = {};
    if (i < 36)
      RotationMatrix(-5.0, 0, 1, 0, r);
    else
      RotationMatrix(-5.0, 0, 0, 1, r);
    for (int col = 0; col < 4; ++col)
      for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k) p[4 * col + row] += m[4 * k + row] * r[4 * col + k];
    std::copy(p, p + 16, m);
  }
  ASSERT_NE(m[2], 0.0f);  // the rounding that the roll must not follow
  EXPECT_FALSE(GetFitZRotation(m, q));

  // Seen from -Y with Z already up: no roll.
  RotationMatrix(-90.0, 1, 0, 0, m);
  EXPECT_FALSE(GetFitZRotation(m, q));
  // Upside down: no roll either, and no report.
  RotationMatrix(90.0, 1, 0, 0, m);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(GetFitZRotation(m, q));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Tilted and rolled: the roll brings the projected Z axis onto the screen's up axis.
  float r1[16];
  RotationMatrix(-60.0, 1, 0, 0, r1);
  RotationMatrix(30.0, 0, 0.6, 0.8, m);
  float mv[16] = {};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row)
      for (int k = 0; k < 4; ++k) mv[4 * col + row] += r1[4 * k + row] * m[4 * col + k];
  ASSERT_TRUE(GetFitZRotation(mv, q));
  KivPoint a, b, c;
  GetCameraAxes(mv, a, b, c);
  KivPoint t(0.0 - c.GetX() * c.GetZ(), 0.0 - c.GetY() * c.GetZ(), 1.0 - c.GetZ() * c.GetZ());
  t.Unit();
  q.Rotate(t);
  EXPECT_NEAR(t.GetX(), b.GetX(), 1e-12);
  EXPECT_NEAR(t.GetY(), b.GetY(), 1e-12);
  EXPECT_NEAR(t.GetZ(), b.GetZ(), 1e-12);
}

TEST(MemoryBudget, HalfTheFreeMemoryButAtLeast100MiB) {
  const std::uint64_t cases[][2] = {{8589934592u, 4294967296u},
                                    {3000000001u, 1500000000u},
                                    {209715199u, 104857600u},
                                    {0u, 104857600u}};
  for (const auto& c : cases) EXPECT_EQ(Kiv::GetBufferBudget(c[0]), c[1]) << c[0];
  char szBuff[64];
  std::snprintf(szBuff, sizeof szBuff, "%.3f %.3f", 3000000001.0 / 1073741824.0,
                1500000000.0 / 1073741824.0);
  EXPECT_STREQ(szBuff, "2.794 1.397");

  std::uint64_t szBytes = 0;
  EXPECT_TRUE(Kiv::ParseMemAvailable(
      "MemTotal:       32000 kB\nMemFree:  1 kB\nMemAvailable:   24000 kB\n", szBytes));
  EXPECT_EQ(szBytes, 24000u * 1024u);
  EXPECT_FALSE(Kiv::ParseMemAvailable("MemTotal:       32000 kB\nMemFree:  1 kB\n", szBytes));
}

}  // namespace
