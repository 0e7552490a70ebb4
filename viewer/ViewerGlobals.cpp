// The viewer's single objects, in one unit so that they are built in this order and torn down
// in the reverse one: the model object (which deletes zeq.tmp) goes last.
#include "ViewerGlobals.h"

#include "VtkExport.h"

KivModelStructure g_modelStructure;
MouseState g_mouseState;
ViewPoint g_viewPoint;

std::uint64_t g_szBufferSize = 0;

int g_iStep = 0;
int g_iShowInfo = 1;
int g_iShowAxes = 1;
int g_iShowGround = 1;
int g_iShowElementNumbers = 0;
int g_iHideFractured = 1;
int g_iHideGap = 0;
int g_iHideRigidFloorBrace = 0;
float g_fDragStartMatrix[16] = {};

void output_vtk_files() { ExportVtkFiles(g_modelStructure); }
