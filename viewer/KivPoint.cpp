// Checked operations of KivPoint: those that can meet a zero length or divisor.
#include "KivPoint.h"

#include <cmath>

#include "KivFunc.h"

KivPoint& KivPoint::operator/=(double rDiv) {
  if (!Kiv::Verify(rDiv != 0.0, Kiv::Site::kPointDivide)) Kiv::Exit(1);
  const double r = 1.0 / rDiv;
  m_r[0] *= r;
  m_r[1] *= r;
  m_r[2] *= r;
  return *this;
}

KivPoint& KivPoint::Unit() {
  const double rLength = std::sqrt((m_r[0] * m_r[0] + m_r[1] * m_r[1]) + m_r[2] * m_r[2]);
  if (!Kiv::Verify(rLength != 0.0, Kiv::Site::kPointUnit)) Kiv::Exit(1);
  if (rLength > 0.0) {
    const double r = 1.0 / rLength;
    m_r[0] *= r;
    m_r[1] *= r;
    m_r[2] *= r;
  }
  return *this;
}
