// Arithmetic of the view commands, kept apart from OpenGL so it can be checked on its own.
#include "ViewCommands.h"

#include <cmath>

#include "ViewPointFile.h"

namespace {

// Sine of the smallest tilt between the Z axis and the viewing direction that the upright roll
// takes as a direction: far above the rounding of the matrix, far below a key's 5-degree turn.
constexpr double kMinProjectedZ = 1.0e-4;

double Length(const KivPoint& pt) {
  return std::sqrt(pt.m_r[0] * pt.m_r[0] + pt.m_r[1] * pt.m_r[1] + pt.m_r[2] * pt.m_r[2]);
}

}  // namespace

void GetCameraAxes(const float* m, KivPoint& ptRight, KivPoint& ptUp, KivPoint& ptForward) {
  ptRight.Set(m[0], m[4], m[8]);
  ptUp.Set(m[1], m[5], m[9]);
  ptForward.Set(-m[2], -m[6], -m[10]);
  ptRight.Unit();
  ptUp.Unit();
  ptForward.Unit();
}

bool StepZoomDivisor(float& fZoomDivisor, bool bMagnify, float fFactor) {
  // Each bound is met only from its own side, so a step back towards the range always works.
  if (bMagnify) {
    const float fNew = fZoomDivisor / fFactor;
    if (!(fNew >= kMinZoomDivisor)) return false;
    fZoomDivisor = fNew;
  } else {
    const float fNew = fZoomDivisor * fFactor;
    if (!(fNew <= kMaxZoomDivisor)) return false;
    fZoomDivisor = fNew;
  }
  return true;
}

int StepForward(int iStep, int k, int nStages) {
  iStep += k;
  return iStep < nStages ? iStep : 0;
}

int StepBackward(int iStep, int k, int nStages) {
  iStep -= k;
  return iStep < 0 ? nStages - 1 : iStep;
}

void Toggle(int& iFlag) {
  if (iFlag == 0)
    iFlag = 1;
  else if (iFlag == 1)
    iFlag = 0;
}

void SpreadLineWidth(ViewPointRecord& record) {
  record.m_fLineWidth += 1.0f;
  if (record.m_fLineWidth > kMaxLineWidth) record.m_fLineWidth = kMaxLineWidth;
}

void ReduceLineWidth(ViewPointRecord& record) {
  record.m_fLineWidth -= 1.0f;
  if (record.m_fLineWidth < 2.0f) record.m_fLineWidth = 2.0f;
}

bool GetDragRotation(const float* pfStartMatrix, float fDx, float fDy, KivQuaternion& q) {
  KivPoint a, b, c;
  GetCameraAxes(pfStartMatrix, a, b, c);
  const double dx = fDx;
  const double dy = fDy;
  const KivPoint d(a.m_r[0] * (-dx) + b.m_r[0] * dy, a.m_r[1] * (-dx) + b.m_r[1] * dy,
                   a.m_r[2] * (-dx) + b.m_r[2] * dy);
  const double k = 0.007f;
  KivPoint e(c.m_r[0] + k * d.m_r[0], c.m_r[1] + k * d.m_r[1], c.m_r[2] + k * d.m_r[2]);
  if (!(Length(e) > 0.0 && Length(c) > 0.0 && Length(d) > 1.0)) return false;
  e.Unit();
  c.Unit();
  q.SetArc(c, e);
  return true;
}

void GetDragPan(const float* m, float fDx, float fDy, float fZoomDivisor, float (&fPan)[3]) {
  const double d = fZoomDivisor;
  const double f = ((d * 83.5) * d) * 10.0;
  fPan[0] = static_cast<float>(f * (fDx * m[0] - fDy * m[1]));
  fPan[1] = static_cast<float>(f * (fDx * m[4] - fDy * m[5]));
  fPan[2] = static_cast<float>(f * (fDx * m[8] - fDy * m[9]));
}

bool GetFitZRotation(const float* pfModelView, KivQuaternion& q) {
  KivPoint a, b, c;
  GetCameraAxes(pfModelView, a, b, c);
  const KivPoint z(0.0, 0.0, 1.0);
  const double h = c.Dot(z);
  KivPoint t(z.m_r[0] - c.m_r[0] * h, z.m_r[1] - c.m_r[1] * h, z.m_r[2] - c.m_r[2] * h);
  // Z along the viewing direction: no direction on the screen to turn it to. The modelview is
  // kept in single precision, so turns that bring Z back onto the viewing direction leave the
  // projected axis off zero by rounding alone; such a short axis has no direction either.
  const double rLength = Length(t);
  if (!(rLength > kMinProjectedZ) || !std::isfinite(rLength)) return false;
  t.Unit();
  // Opposite directions have no defined roll axis; equal ones need no roll. The test repeats
  // the shortest-arc sum on the same normalised copies, so it decides exactly as SetArc would.
  KivPoint u(t), v(b);
  u.Unit();
  v.Unit();
  const double rTmp1 =
      (((0.0 + u.m_r[0] * v.m_r[0]) + u.m_r[1] * v.m_r[1]) + u.m_r[2] * v.m_r[2]) + 1.0;
  if (rTmp1 == 0.0) return false;
  KivQuaternion qFit;
  if (!qFit.SetArc(t, b)) return false;
  q = qFit;
  return true;
}
