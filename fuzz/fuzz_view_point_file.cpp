// Fuzz target: a view-point file read into the view point, and the view commands that then
// take their camera from the loaded modelview.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ViewCommands.h"
#include "ViewPointFile.h"
#include "scratch_dir.h"

namespace {

// The view point before the load: the start view.
ViewPointRecord start_record() {
  ViewPointRecord record;
  for (int i = 0; i < 16; ++i)
    record.m_fModelView[i] = record.m_fProjection[i] = i % 5 == 0 ? 1.0f : 0.0f;
  return record;
}

bool same(const ViewPointRecord& a, const ViewPointRecord& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ViewPointRecord start = start_record();
  const auto path = fuzz::ScratchDir() / "view.cmrbin";
  if (!fuzz::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size))) return 0;

  ViewPointRecord record = start;
  const bool bLoaded = ReadViewPointFile(path.string(), record);
  // The file and its bytes in memory load alike; a refused file leaves the view point as it was.
  ViewPointRecord fromBytes = start;
  if (DecodeViewPointFile(data, size, fromBytes) != bLoaded || !same(record, fromBytes))
    __builtin_trap();
  if (!bLoaded) {
    if (!same(record, start)) __builtin_trap();
    return 0;
  }

  // The view keys divide by the zoom divisor and the drawing takes the line width as it stands:
  // both lie where the view shows the model.
  if (!(record.m_fZoomDivisor >= kMinZoomDivisor && record.m_fZoomDivisor <= kMaxZoomDivisor &&
        record.m_fLineWidth >= kMinLineWidth && record.m_fLineWidth <= kMaxLineWidth))
    __builtin_trap();

  // A loaded view point saves and loads again unchanged.
  unsigned char byImage[kViewPointFileSize];
  EncodeViewPointFile(record, byImage);
  ViewPointRecord reloaded = start;
  if (!DecodeViewPointFile(byImage, sizeof byImage, reloaded) || !same(reloaded, record))
    __builtin_trap();

  // The commands that work from the loaded camera: none may meet a zero-length axis.
  KivPoint ptRight, ptUp, ptForward;
  GetCameraAxes(record.m_fModelView, ptRight, ptUp, ptForward);
  KivQuaternion q;
  if (GetDragRotation(record.m_fModelView, 37.0f, -12.0f, q)) q.GetAngleDeg();
  if (GetFitZRotation(record.m_fModelView, q)) q.GetAngleDeg();
  float fPan[3];
  GetDragPan(record.m_fModelView, 5.0f, -3.0f, record.m_fZoomDivisor, fPan);
  return 0;
}
