// The viewer's single objects, in one unit so that they are built in this order and torn down
// in the reverse one: the model object (which deletes zeq.tmp) goes last. The entry points of
// the keys hand them to the routines that do the work.
#include "ViewerGlobals.h"

#include "ViewPointDialogs.h"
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

void save_view_point() { save_view_point(g_viewPoint); }
void load_view_point() { load_view_point(g_viewPoint); }
bool save_view_point_file() { return save_view_point_file(g_viewPoint); }
bool load_view_point_file() { return load_view_point_file(g_viewPoint); }
void output_vtk_files() { output_vtk_files(g_modelStructure); }
