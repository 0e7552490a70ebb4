// The arithmetic of the view commands: zoom factors, stage steps, toggles, line width, drag
// rotation, pan and the upright-Z roll. The callbacks apply the results to the OpenGL modelview.
#pragma once

#include "KivPoint.h"
#include "KivQuaternion.h"
#include "ViewTypes.h"

// The camera's right, up and forward (into the screen) directions in model coordinates, each of
// unit length, from a column-major modelview matrix.
void GetCameraAxes(const float* pfModelView, KivPoint& ptRight, KivPoint& ptUp,
                   KivPoint& ptForward);

// Zoom steps. i and the wheel magnify 1.05 times, I five such steps at once; o and O reduce by
// the single-precision quotients of 1 by them, which are not exact inverses of the magnifications.
// Every factor is a product or quotient of single-precision values, as the commands apply them.
inline constexpr float kZoomIn = 1.05f;
inline constexpr float kZoomInFive = kZoomIn * kZoomIn * kZoomIn * kZoomIn * kZoomIn;
inline constexpr float kZoomOut = 1.0f / kZoomIn;
inline constexpr float kZoomOutFive = 1.0f / kZoomInFive;

// A zoom step's new divisor: divided by the factor when magnifying, multiplied by it when
// reducing. A step that would take the divisor past the range in which the view shows a model
// (the range a view-point file must keep) is refused: false, divisor unchanged, and the command
// leaves the view as it is.
bool StepZoomDivisor(float& fZoomDivisor, bool bMagnify, float fFactor);

// Stage steps: forwards past the last stage wraps to the first, backwards before the first to the
// last.
int StepForward(int iStep, int k, int nStages);
int StepBackward(int iStep, int k, int nStages);

// A display toggle: 0 and 1 swap, any other value stays.
void Toggle(int& iFlag);

// Line width keys: never below 2 pixels, never above the widest line a view-point file keeps.
void SpreadLineWidth(ViewPointRecord& record);
void ReduceLineWidth(ViewPointRecord& record);

// Rotation of a left drag moved by (dx, dy) pixels from its press, for the modelview at the
// press; false when the pointer has not left the press point (or the camera is degenerate).
bool GetDragRotation(const float* pfStartMatrix, float fDx, float fDy, KivQuaternion& q);

// Translation in model coordinates that makes the model follow a right drag of (dx, dy) pixels.
void GetDragPan(const float* pfModelView, float fDx, float fDy, float fZoomDivisor,
                float (&fPan)[3]);

// Roll about the viewing direction that turns the model's Z axis up the screen; false when the
// Z axis lies along the viewing direction (to within the matrix's rounding) or already points
// straight up or down the screen.
bool GetFitZRotation(const float* pfModelView, KivQuaternion& q);
