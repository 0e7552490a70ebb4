// A point or vector in model space: node coordinates, stage boxes, camera axes.
#pragma once

#include <type_traits>

class KivPoint {
 public:
  KivPoint() : m_r{0.0, 0.0, 0.0} {}
  KivPoint(double rX, double rY, double rZ) : m_r{rX, rY, rZ} {}
  KivPoint(const KivPoint& pt) = default;

  KivPoint& operator=(const KivPoint& pt) = default;

  void Set(double rX, double rY, double rZ) {
    m_r[0] = rX;
    m_r[1] = rY;
    m_r[2] = rZ;
  }
  void Set(const KivPoint& pt) { *this = pt; }
  void Clear() { Set(0.0, 0.0, 0.0); }

  double GetX() const { return m_r[0]; }
  double GetY() const { return m_r[1]; }
  double GetZ() const { return m_r[2]; }

  KivPoint operator+(const KivPoint& pt) const {
    return KivPoint(m_r[0] + pt.m_r[0], m_r[1] + pt.m_r[1], m_r[2] + pt.m_r[2]);
  }
  KivPoint operator-(const KivPoint& pt) const {
    return KivPoint(m_r[0] - pt.m_r[0], m_r[1] - pt.m_r[1], m_r[2] - pt.m_r[2]);
  }
  KivPoint operator*(double r) const { return KivPoint(m_r[0] * r, m_r[1] * r, m_r[2] * r); }
  friend KivPoint operator*(double r, const KivPoint& pt) { return pt * r; }

  KivPoint& operator/=(double rDiv);
  KivPoint& operator*=(double r) {
    m_r[0] *= r;
    m_r[1] *= r;
    m_r[2] *= r;
    return *this;
  }
  KivPoint& operator+=(const KivPoint& pt) {
    m_r[0] += pt.m_r[0];
    m_r[1] += pt.m_r[1];
    m_r[2] += pt.m_r[2];
    return *this;
  }
  KivPoint& operator-=(const KivPoint& pt) {
    m_r[0] -= pt.m_r[0];
    m_r[1] -= pt.m_r[1];
    m_r[2] -= pt.m_r[2];
    return *this;
  }

  double Dot(const KivPoint& pt) const {
    return ((0.0 + m_r[0] * pt.m_r[0]) + m_r[1] * pt.m_r[1]) + m_r[2] * pt.m_r[2];
  }
  KivPoint GetCross(const KivPoint& pt) const {
    return KivPoint(m_r[1] * pt.m_r[2] - m_r[2] * pt.m_r[1],
                    m_r[2] * pt.m_r[0] - m_r[0] * pt.m_r[2],
                    m_r[0] * pt.m_r[1] - m_r[1] * pt.m_r[0]);
  }
  KivPoint& Cross(const KivPoint& pt) { return *this = GetCross(pt); }

  // Normalises in place; a zero length ends the program, a NaN length leaves the point as it is.
  KivPoint& Unit();
  KivPoint GetUnit() const {
    KivPoint pt(*this);
    pt.Unit();
    return pt;
  }

  double m_r[3];
};

// Nodes are paged between the stage file and memory as raw bytes: three doubles, nothing else.
static_assert(sizeof(KivPoint) == 24 && std::is_trivially_copyable_v<KivPoint>,
              "a node is stored in the stage file as three doubles");
