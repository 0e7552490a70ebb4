// Value types of the view: the view point with its file record, and the mouse buttons.
#pragma once

#include "KivPoint.h"
#include "KivQuaternion.h"

// The part of the view that a view-point file keeps; its image is the file's 140-byte body.
struct ViewPointRecord {
  bool m_bDefault = true;                     // false once the matrices have been captured
  unsigned char m_byReserved[3] = {0, 0, 0};  // keeps the file's padding bytes zero
  float m_fModelView[16] = {};                // column-major
  float m_fProjection[16] = {};               // column-major; stored, never applied
  float m_fLineWidth = 2.0f;                  // element line width in pixels
  float m_fZoomDivisor = 1.0f;                // inverse of the magnification applied by zooming
};
static_assert(sizeof(ViewPointRecord) == 140, "body of a view-point file");

class ViewPoint {
 public:
  // Ends the current drag: no pan, no rotation to take back.
  void ResetDrag() {
    m_fPan[0] = m_fPan[1] = m_fPan[2] = 0.0f;
    m_qDrag.SetIdentity();
  }
  void SetMatrices(const float* pfModelView, const float* pfProjection) {
    for (int i = 0; i < 16; ++i) {
      m_record.m_fModelView[i] = pfModelView[i];
      m_record.m_fProjection[i] = pfProjection[i];
    }
    m_record.m_bDefault = false;
  }
  void GetMatrices(float* pfModelView, float* pfProjection) const {
    for (int i = 0; i < 16; ++i) {
      pfModelView[i] = m_record.m_fModelView[i];
      pfProjection[i] = m_record.m_fProjection[i];
    }
  }
  float& GetLineWidth() { return m_record.m_fLineWidth; }
  float& GetZoomDivisor() { return m_record.m_fZoomDivisor; }

  ViewPointRecord m_record;
  KivPoint m_ptCenter;                   // rotation centre: middle of the first stage's box
  float m_fPan[3] = {0.0f, 0.0f, 0.0f};  // translation of the current right-button drag
  KivQuaternion m_qDrag;                 // rotation of the current left-button drag
};

struct MouseButtonState {
  bool m_bPressed = false;
  int m_nDownX = 0;  // window position of the last press, y growing downwards
  int m_nDownY = 0;
};

class MouseState {
 public:
  MouseButtonState& GetLeft() { return m_btnLeft; }
  MouseButtonState& GetRight() { return m_btnRight; }

  MouseButtonState m_btnLeft;
  MouseButtonState m_btnRight;
};
