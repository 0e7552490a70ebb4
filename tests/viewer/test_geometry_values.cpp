// KivPoint and KivQuaternion: normalisation, shortest arcs, angles and their checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "KivPoint.h"
#include "KivQuaternion.h"
#include "report_blocks.h"
#include "viewer_test_support.h"

using viewer_test::Block;
using viewer_test::RegexOf;

namespace {

constexpr double kPi = 3.141592653589793;

// Runs a statement with the console report sent to stderr, where a death test can see it.
#define REPORTS_TO_STDERR(statement) \
  do {                               \
    dup2(2, 1);                      \
    statement;                       \
  } while (0)

// A 3-4-5 triangle gives exact expectations: dividing by the length 5 yields 0.6 and 0.8.
TEST(KivPoint, UnitNormalisesAndLeavesNaNAlone) {
  KivPoint pt(3.0, 0.0, 4.0);
  pt.Unit();
  EXPECT_DOUBLE_EQ(pt.GetX(), 0.6);
  EXPECT_DOUBLE_EQ(pt.GetY(), 0.0);
  EXPECT_DOUBLE_EQ(pt.GetZ(), 0.8);

  // Unit on a NaN coordinate must neither print a report nor exit, unlike the zero-length case,
  // and it leaves all three coordinates as they were.
  testing::internal::CaptureStdout();
  KivPoint ptNaN(std::nan(""), 1.0, 2.0);
  ptNaN.Unit();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(std::isnan(ptNaN.GetX()));
  EXPECT_EQ(ptNaN.GetY(), 1.0);
  EXPECT_EQ(ptNaN.GetZ(), 2.0);
}

TEST(KivPoint, ArithmeticAndCrossProduct) {
  const KivPoint a(1.0, 2.0, 3.0), b(-4.0, 0.5, 2.0);
  const KivPoint c = a.GetCross(b);
  // Each component is the usual y*z' - z*y' pattern, written out with the inputs so that a swapped
  // operand order shows up as a sign error.
  EXPECT_EQ(c.GetX(), 2.0 * 2.0 - 3.0 * 0.5);
  EXPECT_EQ(c.GetY(), 3.0 * -4.0 - 1.0 * 2.0);
  EXPECT_EQ(c.GetZ(), 1.0 * 0.5 - 2.0 * -4.0);
  // The dot product is 1*-4 + 2*0.5 + 3*2 = 3.
  EXPECT_EQ(a.Dot(b), -4.0 + 1.0 + 6.0);
  KivPoint d(a);
  d.Cross(b);
  // The in-place Cross must give the same result as the copying GetCross; only the z component is
  // compared here.
  EXPECT_EQ(d.m_r[2], c.m_r[2]);
  // Traced for x: 1 + (-4*2) - 0.5*1 = -7.5, and dividing by 4 then gives -1.875.
  d = a + b * 2.0 - 0.5 * a;
  EXPECT_EQ(d.GetX(), 1.0 - 8.0 - 0.5);
  d /= 4.0;
  EXPECT_EQ(d.GetX(), (1.0 - 8.0 - 0.5) * 0.25);
  d = d;  // self-assignment keeps the value
  EXPECT_EQ(d.GetX(), (1.0 - 8.0 - 0.5) * 0.25);
  d.Clear();
  EXPECT_EQ(d.Dot(d), 0.0);
}

// Each call runs in a child process that must exit with code 1 and print exactly one report block,
// matched from start to end of the output.
TEST(KivPointDeathTest, ZeroLengthAndZeroDivisorEndTheProgram) {
  EXPECT_EXIT(REPORTS_TO_STDERR(KivPoint().Unit()), testing::ExitedWithCode(1),
              "^" + RegexOf(Block("kPointUnit")) + "$");
  EXPECT_EXIT(REPORTS_TO_STDERR(KivPoint(1.0, 1.0, 1.0) /= 0.0), testing::ExitedWithCode(1),
              "^" + RegexOf(Block("kPointDivide")) + "$");
  // SetArc normalises its directions first, so a zero first direction ends with the same report as
  // Unit.
  EXPECT_EXIT(REPORTS_TO_STDERR(KivQuaternion().SetArc(KivPoint(), KivPoint(1.0, 0.0, 0.0))),
              testing::ExitedWithCode(1), "^" + RegexOf(Block("kPointUnit")) + "$");
}

TEST(KivQuaternion, SetArcBuildsTheShortestRotation) {
  KivQuaternion q;
  // Turning x onto y is 90 degrees about z, so the half angle is 45 degrees: z = sin 45 and w =
  // cos 45, both 1/sqrt(2).
  ASSERT_TRUE(q.SetArc(KivPoint(1.0, 0.0, 0.0), KivPoint(0.0, 1.0, 0.0)));
  EXPECT_EQ(q.m_rX, 0.0);
  EXPECT_EQ(q.m_rY, 0.0);
  EXPECT_NEAR(q.m_rZ, 1.0 / std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(q.m_rW, std::sqrt(2.0) / 2.0, 1e-15);
  EXPECT_NEAR(q.GetAngleRad(), kPi / 2.0, 1e-15);
  EXPECT_NEAR(q.GetAngleDeg(), 90.0, 1e-12);

  // The rotation takes the first direction onto the second.
  KivQuaternion q2(KivPoint(1.0, 2.0, 2.0), KivPoint(0.0, 0.0, -5.0));
  // (1, 2, 2) has length 3, so this is the unit form of the first direction; it must land on the
  // unit form of (0, 0, -5).
  KivPoint pt(1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
  q2.Rotate(pt);
  EXPECT_NEAR(pt.GetX(), 0.0, 1e-15);
  EXPECT_NEAR(pt.GetY(), 0.0, 1e-15);
  EXPECT_NEAR(pt.GetZ(), -1.0, 1e-15);
}

TEST(KivQuaternion, SetArcRefusesParallelAndOppositeDirections) {
  const KivQuaternion qBefore(0.1, 0.2, 0.3, 0.9);
  KivQuaternion q(qBefore);
  testing::internal::CaptureStdout();
  // Parallel directions fail silently and leave the quaternion unchanged, while opposite ones fail
  // with a report.
  EXPECT_FALSE(q.SetArc(KivPoint(1.0, 0.0, 0.0), KivPoint(2.0, 0.0, 0.0)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(q == qBefore);

  testing::internal::CaptureStdout();
  EXPECT_FALSE(q.SetArc(KivPoint(1.0, 0.0, 0.0), KivPoint(-3.0, 0.0, 0.0)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), Block("kArcOpposite"));
  EXPECT_TRUE(q == qBefore);

  // Built from two opposite directions, the quaternion stays the identity.
  testing::internal::CaptureStdout();
  const KivQuaternion qOpposite(KivPoint(0.0, 0.0, 1.0), KivPoint(0.0, 0.0, -1.0));
  // The report printed by the constructor is taken off stdout and ignored.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(qOpposite == KivQuaternion());
}

TEST(KivQuaternion, AngleOutsideTheUnitRangeIsReportedAsZero) {
  struct Case {
    double rW;
    const char* pszSite;
  };
  // Each w lies just outside [-1, 1], or is NaN, so acos has no real result; the angle falls back
  // to 0 with a report that names the side.
  const Case cases[] = {
      {1.0000000000000002, "kAngleAbove"},
      {std::numeric_limits<double>::quiet_NaN(), "kAngleAbove"},
      {-1.0000000000000002, "kAngleBelow"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(KivQuaternion(0.0, 0.0, 0.0, c.rW).GetAngleRad(), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Block(c.pszSite));
  }
  EXPECT_EQ(KivQuaternion().GetAngleRad(), 0.0);
  EXPECT_NEAR(KivQuaternion(1.0, 0.0, 0.0, 0.0).GetAngleRad(), kPi, 1e-15);
  // Only w enters the angle, as 2*acos(w), without normalising the quaternion first.
  EXPECT_NEAR(KivQuaternion(0.0, 0.0, 1.0, -0.5).GetAngleRad(), 2.0 * std::acos(-0.5), 1e-15);
}

TEST(KivQuaternion, ProductsFollowHamilton) {
  const KivQuaternion i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
  // Under the Hamilton rules i*j = k, j*i = -k and i*i = -1.
  EXPECT_TRUE(i * j == k);
  EXPECT_TRUE(j * i == KivQuaternion(0, 0, -1, 0));
  KivQuaternion q(i);
  q *= i;
  EXPECT_TRUE(q == KivQuaternion(0, 0, 0, -1));
  q = j;
  // The point acts as the pure quaternion k, so j*k = i.
  q *= KivPoint(0.0, 0.0, 1.0);
  EXPECT_TRUE(q == i);
  EXPECT_TRUE(KivQuaternion(1, 2, 3, 4).GetConjugate() == KivQuaternion(-1, -2, -3, 4));
}

TEST(KivQuaternion, VirtualOperations) {
  // Equality compares the components as doubles, so -0.0 equals 0.0 and NaN never equals itself.
  EXPECT_TRUE(KivQuaternion(0, 0, 0, 1) == KivQuaternion(-0.0, 0, 0, 1));
  EXPECT_FALSE(KivQuaternion(std::nan(""), 0, 0, 1) == KivQuaternion(std::nan(""), 0, 0, 1));

  const std::unique_ptr<KivQuaternion> pClone(KivQuaternion(1, 2, 3, 4).Clone());
  EXPECT_TRUE(*pClone == KivQuaternion(1, 2, 3, 4));

  std::ostringstream os;
  KivQuaternion().Print(os);
  EXPECT_EQ(os.str(), "(S)KivQuaternion\nm_rX:0\nm_rY:0\nm_rZ:0\nm_rW:1\n(E)KivQuaternion\n");
}

}  // namespace
