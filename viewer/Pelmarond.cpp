// Lumetrax: start-up, the freeglut callbacks that draw a stage and take the view commands.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "KivFunc.h"
#include "KivModelStructure.h"
#include "SystemInfo.h"
#include "ViewCommands.h"
#include "ViewPointDialogs.h"
#include "ViewerGlobals.h"

namespace {

constexpr double kGiB = 1073741824.0;

// Half the edge of the cube that the view shows: the axes reach its faces, the ground covers its
// width, and the axis letters stand a little beyond the axes' ends.
constexpr float kSceneHalf = 500000.0f;
constexpr int kAxisLetter = 510000;

// Height of a line of the 8 x 13 font on the screen, in pixels.
constexpr float kLineHeight8By13 = 13.0f;

// Number of stages, as the stage commands count them.
int stage_count() { return static_cast<int>(g_modelStructure.GetStageCount()); }

// Model coordinate to the integer raster position; values beyond the int range are clamped.
int to_raster(double r) {
  if (!(r == r)) return 0;
  if (r >= 2147483647.0) return std::numeric_limits<int>::max();
  if (r <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// The element's end nodes lie in its stage: a record from outside the solver's format is skipped.
bool has_end_nodes(const KivModelStructure::ElementData& elm,
                   const KivModelStructure::StageData& stage) {
  return elm.m_szNodeI < stage.m_szNodeCount && elm.m_szNodeJ < stage.m_szNodeCount;
}

void draw_string(int x, int y, int z, void* font, const char* psz);

}  // namespace

// ---------------------------------------------------------------- start-up

void init_environment() {
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LINE_SMOOTH);
  glEnable(GL_BLEND);

  Kiv::RequestConsoleSize(70, 50);

  const std::uint64_t szAvailable = Kiv::GetAvailablePhysicalMemory();
  g_szBufferSize = Kiv::GetBufferBudget(szAvailable);
  std::printf("Available memory is %.3f[GB]\n", static_cast<double>(szAvailable) / kGiB);
  std::printf("Buffer size is %.3f[GB]\n", static_cast<double>(g_szBufferSize) / kGiB);
}

void read_data() {
  std::printf("\n Reading data ...\n");
  std::fflush(stdout);
  // Without stages there is nothing to show: the reports above say why.
  if (!g_modelStructure.Init("post.out", "zeq.tmp", g_szBufferSize)) Kiv::Exit(1);

  const KivModelStructure::StageData& stage =
      g_modelStructure.GetStageData(static_cast<std::uint64_t>(g_iStep));
  for (int a = 0; a < 3; ++a)
    g_viewPoint.m_ptCenter.m_r[a] = (stage.m_ptMax.m_r[a] + stage.m_ptMin.m_r[a]) * 0.5;

  std::printf("Temporary file size is %.3f[GB]\n",
              static_cast<double>(g_modelStructure.GetTmpFileSize()) / kGiB);
}

// Closing the window needs no question and saves nothing; freeglut then ends the run.
void close_window() {}

// ---------------------------------------------------------------- drawing

void reshape(int /*width*/, int /*height*/) {
  static bool bFirst = true;
  glViewport(0, 0, 1200, 1200);
  // A resized window keeps the view: the matrices and their saved copies are set up once.
  if (!bFirst) return;
  bFirst = false;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-kSceneHalf, kSceneHalf, -kSceneHalf, kSceneHalf, -kSceneHalf, kSceneHalf);
  glTranslatef(-23000.0f, -43000.0f, 0.0f);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0.0f, 0.0f, 10000.0f);
  glPushMatrix();
}

namespace {

// Lines of text one under the other, the first at a point of the model, each further one a line
// of the font lower on the screen and starting in the same column. The steps are taken in window
// pixels, not in the model, so the lines stay apart at every magnification and after every turn;
// when the first line's point lies outside the view, none of them is drawn.
void draw_lines(int x, int y, int z, void* font, float fLineHeight, const char* const* ppszLines,
                int nLines) {
  glRasterPos3i(x, y, z);
  for (int i = 0; i < nLines; ++i) {
    if (i > 0) {
      // The line above left the raster position at its end: back to its start, one line down.
      const int nWidth =
          glutBitmapLength(font, reinterpret_cast<const unsigned char*>(ppszLines[i - 1]));
      glBitmap(0, 0, 0.0f, 0.0f, -static_cast<float>(nWidth), -fLineHeight, nullptr);
    }
    for (const char* p = ppszLines[i]; *p != '\0'; ++p)
      glutBitmapCharacter(font, static_cast<unsigned char>(*p));
  }
}

void draw_string(int x, int y, int z, void* font, const char* psz) {
  draw_lines(x, y, z, font, 0.0f, &psz, 1);
}

void set_band_colour(std::int32_t nColor) {
  const std::int32_t nBlue = g_modelStructure.GetColorRange(nColor, 2);
  const std::int32_t nGreen = g_modelStructure.GetColorRange(nColor, 1);
  const std::int32_t nRed = g_modelStructure.GetColorRange(nColor, 0);
  glColor3ub(static_cast<GLubyte>(nRed & 0xFF), static_cast<GLubyte>(nGreen & 0xFF),
             static_cast<GLubyte>(nBlue & 0xFF));
}

}  // namespace

void draw_information() {
  const KivModelStructure::StageData& stage =
      g_modelStructure.GetStageData(static_cast<std::uint64_t>(g_iStep));
  const float d = g_viewPoint.m_record.m_fZoomDivisor;
  glColor3ub(0, 0, 0);
  char szElements[50], szNodes[50], szTime[50];
  std::snprintf(szElements, sizeof szElements, "nelm = %lld",
                static_cast<long long>(stage.m_szElementCount));
  std::snprintf(szNodes, sizeof szNodes, "node = %lld",
                static_cast<long long>(stage.m_szNodeCount));
  std::snprintf(szTime, sizeof szTime, "time = %6.3f [s]", static_cast<double>(stage.m_fTime));
  const char* const ppszLines[] = {szElements, szNodes, szTime};
  // Beside the origin, at an offset that grows as the zoom shrinks the model: the text keeps its
  // place on the screen.
  draw_lines(to_raster(d * -15000.0f), 0, to_raster(d * 2500.0f), GLUT_BITMAP_8_BY_13,
             kLineHeight8By13, ppszLines, 3);
}

void draw_axes() {
  glColor3ub(0, 0, 0);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(kSceneHalf, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, kSceneHalf, 0.0f);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 0.0f, kSceneHalf);
  glEnd();
  draw_string(kAxisLetter, 0, 0, GLUT_BITMAP_8_BY_13, "X");
  draw_string(0, kAxisLetter, 0, GLUT_BITMAP_8_BY_13, "Y");
  draw_string(0, 0, kAxisLetter, GLUT_BITMAP_8_BY_13, "Z");
}

void draw_ground() {
  glBegin(GL_QUADS);
  glColor3ub(230, 230, 230);
  glVertex3f(-kSceneHalf, -kSceneHalf, -70.0f);
  glVertex3f(kSceneHalf, -kSceneHalf, -70.0f);
  glVertex3f(kSceneHalf, kSceneHalf, -70.0f);
  glVertex3f(-kSceneHalf, kSceneHalf, -70.0f);
  glEnd();
}

void draw_element_numbers() {
  const KivModelStructure::StageData& stage =
      g_modelStructure.GetStageData(static_cast<std::uint64_t>(g_iStep));
  glColor3ub(0, 0, 0);
  char szText[50];
  for (std::uint64_t e = 0; e < stage.m_szElementCount; ++e) {
    const KivModelStructure::ElementData& elm = stage.m_vElement[e];
    if (!has_end_nodes(elm, stage)) continue;
    const KivPoint& ptI = stage.m_vNode[elm.m_szNodeI];
    const KivPoint& ptJ = stage.m_vNode[elm.m_szNodeJ];
    std::snprintf(szText, sizeof szText, "%d", elm.m_nNumber);
    draw_string(to_raster((ptJ.m_r[0] + ptI.m_r[0]) * 0.5),
                to_raster((ptJ.m_r[1] + ptI.m_r[1]) * 0.5),
                to_raster((ptJ.m_r[2] + ptI.m_r[2]) * 0.5), GLUT_BITMAP_9_BY_15, szText);
  }
}

void display_scene() {
  const KivModelStructure::StageData& stage =
      g_modelStructure.GetStageData(static_cast<std::uint64_t>(g_iStep));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLineWidth(g_viewPoint.m_record.m_fLineWidth);
  glBegin(GL_LINES);
  for (std::uint64_t e = 0; e < stage.m_szElementCount; ++e) {
    const KivModelStructure::ElementData& elm = stage.m_vElement[e];
    if ((g_iHideFractured == 1 && elm.m_nKind == 1) || (g_iHideGap == 1 && elm.m_nKind == 2) ||
        (g_iHideRigidFloorBrace == 1 && elm.m_nKind == 3))
      continue;
    if (!has_end_nodes(elm, stage)) continue;
    const KivPoint& ptI = stage.m_vNode[elm.m_szNodeI];
    const KivPoint& ptJ = stage.m_vNode[elm.m_szNodeJ];
    set_band_colour(elm.m_nColorI);
    glVertex3f(static_cast<float>(ptI.m_r[0]), static_cast<float>(ptI.m_r[1]),
               static_cast<float>(ptI.m_r[2]));
    set_band_colour(elm.m_nColorJ);
    glVertex3f(static_cast<float>(ptJ.m_r[0]), static_cast<float>(ptJ.m_r[1]),
               static_cast<float>(ptJ.m_r[2]));
  }
  glEnd();
  if (g_iShowInfo == 1) draw_information();
  if (g_iShowAxes == 1) draw_axes();
  if (g_iShowGround == 1) draw_ground();
  if (g_iShowElementNumbers == 1) draw_element_numbers();
  glutSwapBuffers();
}

// ---------------------------------------------------------------- commands

namespace {

// Back to the modelview that reshape saved; everything applied since is dropped.
void reset_view() {
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPushMatrix();
}

// The magnification in force survives a reset of the view direction.
void reapply_zoom() {
  const double s = 1.0 / g_viewPoint.m_record.m_fZoomDivisor;
  glScalef(static_cast<float>(s), static_cast<float>(s), static_cast<float>(s));
}

// Scales the model about its origin, unless the zoom stands at its bound.
void zoom(float fScale, bool bIn, float fFactor) {
  if (!StepZoomDivisor(g_viewPoint.m_record.m_fZoomDivisor, bIn, fFactor)) return;
  glScalef(fScale, fScale, fScale);
}

// A translation key's step: 500 units of the model at the zoom in force, signed.
float pan_step(double rSign) {
  return static_cast<float>(static_cast<double>(g_viewPoint.m_record.m_fZoomDivisor) *
                            (rSign * 500.0));
}

// Moves the origin to the rotation centre (sign +1) or back (sign -1), so that turns act about it.
void shift_to_center(double rSign) {
  const KivPoint& c = g_viewPoint.m_ptCenter;
  glTranslatef(static_cast<float>(rSign * c.m_r[0]), static_cast<float>(rSign * c.m_r[1]),
               static_cast<float>(rSign * c.m_r[2]));
}

// Turns by a rotation quaternion: its angle about its vector part.
void turn(const KivQuaternion& q) {
  glRotatef(static_cast<float>(q.GetAngleDeg()), static_cast<float>(q.m_rX),
            static_cast<float>(q.m_rY), static_cast<float>(q.m_rZ));
}

}  // namespace

void fit_z_axis_vertical() {
  float fModelView[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, fModelView);
  KivQuaternion q;
  // Z along the view, or already upright or upside down: the view stays as it is.
  if (!GetFitZRotation(fModelView, q)) return;
  shift_to_center(1.0);
  turn(q);
  shift_to_center(-1.0);
}

namespace {

// The keys of the commands: a character, or one of freeglut's special keys (function, arrow and
// page keys); the manual's heading and its "New" line belong to no key.
enum class KeyKind { kNone, kCharacter, kSpecial };

// A key, what it does, and the line of the console manual that shows it: empty where the line of
// the key before already shows it, or where the manual names no such key.
struct KeyCommand {
  KeyKind eKind;
  int nKey;
  void (*pfnAction)();
  const char* pszManual;
};

constexpr KeyKind kChar = KeyKind::kCharacter;
constexpr KeyKind kSpecial = KeyKind::kSpecial;

// Every command in the order of the manual, which is printed from here at start-up; the keys the
// manual does not name come last.
const KeyCommand kKeyCommands[] = {
    {KeyKind::kNone, 0, nullptr, "\n------------------MANUAL-------------------- \n\n"},
    {kChar, 'x', [] { glRotatef(-5.0f, 1.0f, 0.0f, 0.0f); },
     "  [x]        [X]        rotate X axis\n"},
    {kChar, 'X', [] { glRotatef(5.0f, 1.0f, 0.0f, 0.0f); }, ""},
    {kChar, 'y', [] { glRotatef(-5.0f, 0.0f, 1.0f, 0.0f); },
     "  [y]        [Y]        rotate Y axis\n"},
    {kChar, 'Y', [] { glRotatef(5.0f, 0.0f, 1.0f, 0.0f); }, ""},
    {kChar, 'z', [] { glRotatef(-5.0f, 0.0f, 0.0f, 1.0f); },
     "  [z]        [Z]        rotate Z axis\n\n"},
    {kChar, 'Z', [] { glRotatef(5.0f, 0.0f, 0.0f, 1.0f); }, ""},
    {kSpecial, GLUT_KEY_LEFT, [] { glTranslatef(pan_step(-1.0), 0.0f, 0.0f); },
     "  [\u2190]       [\u2192]       translate X direction\n"},
    {kSpecial, GLUT_KEY_RIGHT, [] { glTranslatef(pan_step(1.0), 0.0f, 0.0f); }, ""},
    {kSpecial, GLUT_KEY_UP, [] { glTranslatef(0.0f, pan_step(1.0), 0.0f); },
     "  [\u2191]       [\u2193]       translate Y direction\n"},
    {kSpecial, GLUT_KEY_DOWN, [] { glTranslatef(0.0f, pan_step(-1.0), 0.0f); }, ""},
    {kSpecial, GLUT_KEY_PAGE_UP, [] { glTranslatef(0.0f, 0.0f, pan_step(1.0)); },
     "[PageUp]   [PageDown]   translate Z direction\n\n"},
    {kSpecial, GLUT_KEY_PAGE_DOWN, [] { glTranslatef(0.0f, 0.0f, pan_step(-1.0)); }, ""},
    {kChar, 'i', [] { zoom(kZoomIn, true, kZoomIn); },
     "  [i]        [I]        magnify model size\n"},
    {kChar, 'I', [] { zoom(kZoomInFive, true, kZoomInFive); }, ""},
    {kChar, 'o', [] { zoom(kZoomOut, false, kZoomIn); },
     "  [o]        [O]        reduce  model size\n\n"},
    {kChar, 'O', [] { zoom(kZoomOutFive, false, kZoomInFive); }, ""},
    {kChar, 'g', [] { g_iStep = StepForward(g_iStep, 1, stage_count()); },
     "  [g]        [G]        forward   1 or   2 steps\n"},
    {kChar, 'G', [] { g_iStep = StepForward(g_iStep, 2, stage_count()); }, ""},
    {kChar, 'f', [] { g_iStep = StepForward(g_iStep, 5, stage_count()); },
     "  [f]        [F]        forward   5 or  10 steps\n"},
    {kChar, 'F', [] { g_iStep = StepForward(g_iStep, 10, stage_count()); }, ""},
    {kChar, 'h', [] { g_iStep = StepForward(g_iStep, 50, stage_count()); },
     "  [h]        [H]        forward  50 or 100 steps\n"},
    {kChar, 'H', [] { g_iStep = StepForward(g_iStep, 100, stage_count()); }, ""},
    {kChar, 'b', [] { g_iStep = StepBackward(g_iStep, 1, stage_count()); },
     "  [b]        [B]        backward  1 or   2 steps\n"},
    {kChar, 'B', [] { g_iStep = StepBackward(g_iStep, 2, stage_count()); }, ""},
    {kChar, 'r', [] { g_iStep = StepBackward(g_iStep, 5, stage_count()); },
     "  [r]        [R]        backward  5 or  10 steps\n\n"},
    {kChar, 'R', [] { g_iStep = StepBackward(g_iStep, 10, stage_count()); }, ""},
    {kChar, 's', [] { g_iStep = 0; }, "  [s]  return to first step\n"},
    {kChar, 'S',
     [] {
       reset_view();
       g_viewPoint.m_record.m_fZoomDivisor = 1.0f;
     },
     "  [S]  return to initial condition\n"},
    {kChar, '+', [] { SpreadLineWidth(g_viewPoint.m_record); },
     "  [+]  spread line width     [-]  reduce line width\n"},
    {kChar, '-', [] { ReduceLineWidth(g_viewPoint.m_record); }, ""},
    {kSpecial, GLUT_KEY_F1, [] { Toggle(g_iShowInfo); }, "  [F1] display or erase information\n"},
    {kSpecial, GLUT_KEY_F2, [] { Toggle(g_iShowAxes); }, "  [F2] display or erase axes\n"},
    {kSpecial, GLUT_KEY_F3, [] { Toggle(g_iShowGround); }, "  [F3] display or erase ground\n"},
    {kSpecial, GLUT_KEY_F4, [] { Toggle(g_iShowElementNumbers); },
     "  [F4] display or erase element information\n"},
    {kSpecial, GLUT_KEY_F5, [] { Toggle(g_iHideFractured); },
     "  [F5] display or erase fractured elements\n"},
    {kSpecial, GLUT_KEY_F6, [] { Toggle(g_iHideGap); }, "  [F6] display or erase gap elements\n"},
    {kSpecial, GLUT_KEY_F7, [] { Toggle(g_iHideRigidFloorBrace); },
     "  [F7] display or erase rigid floor braces\n"},
    {KeyKind::kNone, 0, nullptr, "  \nNew\u2193 \n\n"},
    {kChar, '|', fit_z_axis_vertical, "  [|]  fit Z axis to vertical line\n"},
    {kSpecial, GLUT_KEY_F8, save_view_point, "  [F8] save view point\n"},
    {kSpecial, GLUT_KEY_F9, load_view_point, "  [F9] load view point\n"},
    {kSpecial, GLUT_KEY_F10, output_vtk_files, "  [F10] output vtk files!!\n"},
    {kChar, 'c',
     [] {
       reset_view();
       g_viewPoint.m_record.m_fZoomDivisor = 1.0f;
       g_iStep = StepForward(g_iStep, 1, stage_count());
     },
     ""},
    {kChar, '5',
     [] {
       reset_view();
       reapply_zoom();
     },
     ""},
    {kChar, '2',
     [] {
       reset_view();
       glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
       reapply_zoom();
     },
     ""},
    {kChar, '8',
     [] {
       reset_view();
       glRotatef(-180.0f, 0.0f, 0.0f, 1.0f);
       glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
       reapply_zoom();
     },
     ""},
    {kChar, '4',
     [] {
       reset_view();
       glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
       glRotatef(90.0f, 0.0f, 1.0f, 0.0f);
       reapply_zoom();
     },
     ""},
    {kChar, '6',
     [] {
       reset_view();
       glRotatef(-90.0f, 0.0f, 0.0f, 1.0f);
       glRotatef(-90.0f, 0.0f, 1.0f, 0.0f);
       reapply_zoom();
     },
     ""},
    {kChar, 'v',
     [] {
       glMatrixMode(GL_MODELVIEW);
       glFrustum(0.0, 4.0, 2.0, 0.0, 2.0, 10.0);
     },
     ""},
    {kChar, 'q', [] { Kiv::Exit(0); }, ""},
};

// Runs the command of a key; a key without one does nothing.
void run_key_command(KeyKind eKind, int nKey) {
  for (const KeyCommand& command : kKeyCommands) {
    if (command.eKind == eKind && command.nKey == nKey) {
      command.pfnAction();
      return;
    }
  }
}

}  // namespace

void print_manual() {
  for (const KeyCommand& command : kKeyCommands) std::fputs(command.pszManual, stdout);
  std::fflush(stdout);
}

void keyboard(unsigned char key, int /*x*/, int /*y*/) {
  run_key_command(KeyKind::kCharacter, key);
  glutPostRedisplay();
}

void special_key(int key, int /*x*/, int /*y*/) {
  run_key_command(KeyKind::kSpecial, key);
  glutPostRedisplay();
}

void mouse_click(int button, int state, int x, int y) {
  if (button == GLUT_LEFT_BUTTON || button == GLUT_RIGHT_BUTTON) {
    MouseButtonState& btn =
        button == GLUT_LEFT_BUTTON ? g_mouseState.GetLeft() : g_mouseState.GetRight();
    if (state == GLUT_DOWN) {
      btn.m_bPressed = true;
      btn.m_nDownX = x;
      btn.m_nDownY = y;
      g_viewPoint.ResetDrag();
      glGetFloatv(GL_MODELVIEW_MATRIX, g_fDragStartMatrix);
    } else if (state == GLUT_UP) {
      btn.m_bPressed = false;
      g_viewPoint.ResetDrag();
    }
  } else if (button < 0) {
    // No pointer gives a negative button number.
    Kiv::Verify(false, Kiv::Site::kMouseButton);
    Kiv::Exit(1);
  }
  // The middle button and the further buttons that X passes on (the tilted wheel, thumb
  // buttons) have no command of their own: a touch of them must not end the run, only redraw.
  glutPostRedisplay();
}

void mouse_wheel(int /*wheel*/, int direction, int /*x*/, int /*y*/) {
  if (g_mouseState.GetRight().m_bPressed) {
    const int n = stage_count();
    g_iStep = direction == 1 ? StepForward(g_iStep, 1, n) : StepBackward(g_iStep, 1, n);
  } else if (direction == 1) {
    zoom(kZoomIn, true, kZoomIn);
  } else {
    zoom(kZoomOut, false, kZoomIn);
  }
  glutPostRedisplay();
}

void mouse_motion(int x, int y) {
  const MouseButtonState& left = g_mouseState.GetLeft();
  const MouseButtonState& right = g_mouseState.GetRight();
  if (left.m_bPressed) {
    const float fDx = static_cast<float>(x) - static_cast<float>(left.m_nDownX);
    const float fDy = static_cast<float>(y) - static_cast<float>(left.m_nDownY);
    KivQuaternion q;
    if (GetDragRotation(g_fDragStartMatrix, fDx, fDy, q)) {
      // Take back this drag's previous step, then turn by the whole drag so far.
      shift_to_center(1.0);
      turn(g_viewPoint.m_qDrag.GetConjugate());
      turn(q);
      shift_to_center(-1.0);
      g_viewPoint.m_qDrag = q;
    }
  } else if (right.m_bPressed) {
    const float fDx = static_cast<float>(x) - static_cast<float>(right.m_nDownX);
    const float fDy = static_cast<float>(y) - static_cast<float>(right.m_nDownY);
    glMatrixMode(GL_MODELVIEW);
    float fModelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, fModelView);
    float* pfPan = g_viewPoint.m_fPan;
    glTranslatef(-pfPan[0], -pfPan[1], -pfPan[2]);
    GetDragPan(fModelView, fDx, fDy, g_viewPoint.m_record.m_fZoomDivisor, g_viewPoint.m_fPan);
    glTranslatef(pfPan[0], pfPan[1], pfPan[2]);
  } else {
    return;
  }
  glutPostRedisplay();
}

// ---------------------------------------------------------------- entry

namespace {

// A command line the viewer does not take ends the run with this status, before anything is
// read or written (the solver refuses its arguments with the same one).
constexpr int kStatusBadArgument = 3;

const char kUsage[] =
    "Usage: Lumetrax [-display NAME] [-geometry WxH+X+Y] [-direct | -indirect] [-iconic]\n"
    "                [-gldebug] [-sync]\n"
    "       Lumetrax -h | --help\n"
    "\n"
    "Shows the results of framesolver stage by stage in a window. Run it in the directory of\n"
    "the results: it reads post.out, eqs.out and color_range.txt there and keeps the stages in\n"
    "zeq.tmp while it runs (deleted at the end); F8 saves view points (*.cmrbin), F10 writes\n"
    "ZEQ0000_bin.vtk, ... The keys are listed on the console at start. The options are\n"
    "freeglut's (the X display, the window, the OpenGL context). See README.md.\n";

// freeglut's own options, which it takes out of the command line itself.
struct GlutOption {
  const char* pszName;
  bool bTakesValue;
};
constexpr GlutOption kGlutOptions[] = {
    {"-display", true}, {"-geometry", true}, {"-direct", false}, {"-indirect", false},
    {"-iconic", false}, {"-gldebug", false}, {"-sync", false}};

// An argument as the user typed it, with every byte that does not print as itself as \xHH.
std::string shown(const char* psz) {
  std::string str;
  for (const char* p = psz; *p != '\0'; ++p) {
    const unsigned char by = static_cast<unsigned char>(*p);
    if (by >= 0x20 && by < 0x7F) {
      str += static_cast<char>(by);
    } else {
      char szHex[8];
      std::snprintf(szHex, sizeof szHex, "\\x%02X", by);
      str += szHex;
    }
  }
  return str;
}

// The command line before freeglut sees it: -h or --help prints the usage and ends the run with
// 0; an argument that is neither that nor one of freeglut's options (with its value) prints the
// usage on standard error and ends it with kStatusBadArgument. Both before the display is opened
// and before any file is touched. Otherwise the run goes on (-1).
int check_command_line(int argc, char** argv) {
  bool bHelp = false;
  for (int i = 1; i < argc; ++i) {
    const std::string strArg = argv[i];
    if (strArg == "-h" || strArg == "--help") {
      bHelp = true;
      continue;
    }
    const GlutOption* pOption = nullptr;
    for (const GlutOption& option : kGlutOptions)
      if (strArg == option.pszName) pOption = &option;
    if (pOption == nullptr) {
      std::fprintf(stderr, "Lumetrax: unknown argument \"%s\"\n\n%s", shown(argv[i]).c_str(),
                   kUsage);
      return kStatusBadArgument;
    }
    if (pOption->bTakesValue && ++i >= argc) {
      std::fprintf(stderr, "Lumetrax: %s must be followed by its value\n\n%s", pOption->pszName,
                   kUsage);
      return kStatusBadArgument;
    }
  }
  if (bHelp) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int nStatus = check_command_line(argc, argv);
  if (nStatus >= 0) Kiv::Exit(nStatus);

  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(700, 700);
  glutCreateWindow("Display");

  init_environment();
  read_data();
  print_manual();

  glutCloseFunc(close_window);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  glutDisplayFunc(display_scene);
  glutReshapeFunc(reshape);
  glutKeyboardFunc(keyboard);
  glutSpecialFunc(special_key);
  glutMouseFunc(mouse_click);
  glutMouseWheelFunc(mouse_wheel);
  glutMotionFunc(mouse_motion);
  glutMainLoop();
  return 0;
}
