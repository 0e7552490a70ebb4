// The viewer's single objects, used directly by the freeglut callbacks and the key commands.
#pragma once

#include <cstdint>

#include "KivModelStructure.h"
#include "ViewTypes.h"

// Constructed in this order before main, torn down in the reverse one.
extern KivModelStructure g_modelStructure;
extern MouseState g_mouseState;
extern ViewPoint g_viewPoint;

// Page-buffer budget in bytes, set once at start-up from the free physical memory and handed to
// the model's set-up.
extern std::uint64_t g_szBufferSize;

extern int g_iStep;                   // current stage, 0-based
extern int g_iShowInfo;               // F1
extern int g_iShowAxes;               // F2
extern int g_iShowGround;             // F3
extern int g_iShowElementNumbers;     // F4
extern int g_iHideFractured;          // F5
extern int g_iHideGap;                // F6
extern int g_iHideRigidFloorBrace;    // F7
extern float g_fDragStartMatrix[16];  // modelview at the last press of the left or right button

// F10: every stage of g_modelStructure exported as a VTK file.
void output_vtk_files();
