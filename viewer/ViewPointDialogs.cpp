// F8 and F9: the view point of the window saved to and loaded from a file chosen in a dialog.
#include "ViewPointDialogs.h"

#include <GL/freeglut.h>

#include <string>

#include "FileDialog.h"
#include "ViewPointFile.h"
#include "ViewerGlobals.h"

namespace {

const KivPlatform::FileDialogSettings kSaveDialog = {
    "視点情報を保存します。", "Lumetra視点ファイル(*.cmrbin)", "*.cmrbin", ".cmrbin"};
const KivPlatform::FileDialogSettings kOpenDialog = {
    "視点情報を読み込みます。", "Lumetra視点ファイル(*.cmrbin)", "*.cmrbin", ".cmrbin"};

}  // namespace

bool save_view_point_file() {
  std::string strPath;
  if (!KivPlatform::ShowSaveFileDialog(kSaveDialog, strPath)) {
    return false;
  }
  WriteViewPointFile(strPath, g_viewPoint.m_record);
  return true;
}

bool load_view_point_file() {
  std::string strPath;
  if (!KivPlatform::ShowOpenFileDialog(kOpenDialog, strPath)) {
    return false;
  }
  if (!ReadViewPointFile(strPath, g_viewPoint.m_record)) {
    return false;
  }
  g_viewPoint.ResetDrag();
  return true;
}

void save_view_point() {
  float fModelView[16];
  float fProjection[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, fModelView);
  glGetFloatv(GL_PROJECTION_MATRIX, fProjection);
  // Captured before the dialog: a cancelled save still keeps the matrices in the view point.
  g_viewPoint.SetMatrices(fModelView, fProjection);
  save_view_point_file();
}

void load_view_point() {
  if (!load_view_point_file()) {
    return;
  }
  // The start view saved below it on the matrix stack stays, so the view reset still reaches it.
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixf(g_viewPoint.m_record.m_fModelView);
}
