// Rotation quaternion: shortest-arc rotation between two directions and its angle.
#pragma once

#include <cmath>
#include <ostream>

#include "KivFunc.h"
#include "KivPoint.h"

class KivQuaternion final {
 public:
  KivQuaternion() : m_rX(0.0), m_rY(0.0), m_rZ(0.0), m_rW(1.0) {}
  KivQuaternion(double rX, double rY, double rZ, double rW)
      : m_rX(rX), m_rY(rY), m_rZ(rZ), m_rW(rW) {}
  KivQuaternion(const KivQuaternion& q) = default;
  // Parallel or opposite directions leave the identity.
  KivQuaternion(const KivPoint& ptFrom, const KivPoint& ptTo) : KivQuaternion() {
    // When SetArc returns false, the identity set by the delegated constructor stays, so this
    // rotation does nothing.
    SetArc(ptFrom, ptTo);
  }
  KivQuaternion& operator=(const KivQuaternion& q) = default;

  void Set(double rX, double rY, double rZ, double rW) {
    m_rX = rX;
    m_rY = rY;
    m_rZ = rZ;
    m_rW = rW;
  }
  void SetIdentity() { Set(0.0, 0.0, 0.0, 1.0); }
  double GetX() const { return m_rX; }
  double GetY() const { return m_rY; }
  double GetZ() const { return m_rZ; }
  KivQuaternion GetConjugate() const { return KivQuaternion(-m_rX, -m_rY, -m_rZ, m_rW); }

  // Shortest-arc rotation taking the direction of ptFrom onto that of ptTo.
  bool SetArc(const KivPoint& ptFrom, const KivPoint& ptTo) {
    KivPoint u(ptFrom);
    KivPoint v(ptTo);
    u.Unit();
    v.Unit();
    // rTmp1 is cos θ + 1 for the angle θ between the unit directions. For u = (1,0,0) and v =
    // (0,1,0) it is 1, giving s = √2, c = (0,0,1), xyz = (0,0,0.707) and w = 0.707: 90° about z.
    const double rTmp1 =
        (((0.0 + u.m_r[0] * v.m_r[0]) + u.m_r[1] * v.m_r[1]) + u.m_r[2] * v.m_r[2]) + 1.0;
    // Opposite directions: the rotation axis is not determined.
    if (!Kiv::Verify(rTmp1 != 0.0, Kiv::Site::kArcOpposite)) return false;
    const KivPoint c = u.GetCross(v);
    // Parallel directions have a zero cross product. The method returns false and leaves the
    // earlier values in place.
    if (std::sqrt(c.m_r[2] * c.m_r[2] + (c.m_r[0] * c.m_r[0] + c.m_r[1] * c.m_r[1])) == 0.0)
      return false;
    // s = 2cos(θ/2), so w becomes cos(θ/2) and |c|/s = sin θ/s becomes sin(θ/2), which gives a
    // unit quaternion.
    const double s = std::sqrt(2.0 * rTmp1);
    const double r = 1.0 / s;
    m_rX = c.m_r[0] * r;
    m_rY = c.m_r[1] * r;
    m_rZ = c.m_r[2] * r;
    m_rW = s * 0.5;
    return true;
  }

  // Rotation angle in radians; w outside [-1, 1] is reported and gives 0.
  double GetAngleRad() const {
    if (!Kiv::Verify(m_rW <= 1.0, Kiv::Site::kAngleAbove)) return 0.0;
    if (!Kiv::Verify(m_rW >= -1.0, Kiv::Site::kAngleBelow)) return 0.0;
    return 2.0 * std::acos(m_rW);
  }
  double GetAngleDeg() const { return GetAngleRad() * 180.0 / 3.141592653589793; }

  KivQuaternion operator*(const KivQuaternion& q) const {
    // Hamilton product with this rotation on the left, so a*b applies b first when rotating.
    return KivQuaternion(m_rW * q.m_rX + m_rX * q.m_rW + m_rY * q.m_rZ - m_rZ * q.m_rY,
                         m_rW * q.m_rY - m_rX * q.m_rZ + m_rY * q.m_rW + m_rZ * q.m_rX,
                         m_rW * q.m_rZ + m_rX * q.m_rY - m_rY * q.m_rX + m_rZ * q.m_rW,
                         m_rW * q.m_rW - m_rX * q.m_rX - m_rY * q.m_rY - m_rZ * q.m_rZ);
  }
  KivQuaternion& operator*=(const KivQuaternion& q) { return *this = *this * q; }
  KivQuaternion& operator*=(const KivPoint& pt) {
    // The point enters as a pure quaternion whose w is 0.
    return *this = *this * KivQuaternion(pt.m_r[0], pt.m_r[1], pt.m_r[2], 0.0);
  }

  // Turns pt in place by this rotation: q p q*.
  void Rotate(KivPoint& pt) const {
    KivQuaternion r(*this);
    r *= pt;
    // The conjugate serves as the inverse only for a unit quaternion, such as the one SetArc
    // builds. The w of the result is discarded.
    r *= GetConjugate();
    pt.Set(r.m_rX, r.m_rY, r.m_rZ);
  }

  virtual bool operator==(const KivQuaternion& q) const {
    // Exact comparison of all four components with no tolerance.
    return m_rX == q.m_rX && m_rY == q.m_rY && m_rZ == q.m_rZ && m_rW == q.m_rW;
  }
  // The caller owns the returned object and must delete it.
  virtual KivQuaternion* Clone() const { return new KivQuaternion(*this); }
  virtual std::ostream& Print(std::ostream& os) const {
    os << "(S)"
       << "KivQuaternion"
       << "\n";
    os << "m_rX:" << m_rX << "\n";
    os << "m_rY:" << m_rY << "\n";
    os << "m_rZ:" << m_rZ << "\n";
    os << "m_rW:" << m_rW << "\n";
    os << "(E)"
       << "KivQuaternion" << std::endl;
    return os;
  }

  double m_rX;
  double m_rY;
  double m_rZ;
  double m_rW;
};
