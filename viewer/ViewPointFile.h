// View-point files (*.cmrbin): the image of the modelview, projection, line width and zoom that
// F8 keeps and F9 restores.
#pragma once

#include <cstddef>
#include <string>

#include "ViewTypes.h"

// A view-point file: a 4-byte header holding 1, then the 140-byte image of the record.
constexpr std::size_t kViewPointFileSize = 144;
constexpr std::size_t kViewPointHeaderSize = 4;

// The file image of a record; its padding bytes are written as zeros.
void EncodeViewPointFile(const ViewPointRecord& record,
                         unsigned char (&byImage)[kViewPointFileSize]);

// The zoom divisors and line widths with which the view shows the model (bounds included): the
// view draws about 0.8 m of model per pixel times the zoom divisor, so from 8 micrometres (below,
// the single-precision view matrix no longer places the model's points to a pixel) to 800 m (a
// model kilometres long is then a few pixels); lines from one pixel (thinner ones fade away) to
// 100 pixels wide (wider ones cover the model they draw). The zoom and line-width keys stay
// within them, so every view they make can be saved and loaded again.
constexpr float kMinZoomDivisor = 1.0e-5f;
constexpr float kMaxZoomDivisor = 1.0e3f;
constexpr float kMinLineWidth = 1.0f;
constexpr float kMaxLineWidth = 100.0f;

// Lays the bytes of a file over the record as far as they reach (the header is not looked at;
// bytes after the 144th are ignored). A result whose modelview cannot orient the camera (a zero
// row in its rotation part, or a value that is not finite), or whose line width or zoom divisor
// lies outside its range above, is refused: false, record unchanged.
bool DecodeViewPointFile(const unsigned char* pbyFile, std::size_t szLength,
                         ViewPointRecord& record);

// Writes the file image of the record; a file that cannot be written is left as it comes.
void WriteViewPointFile(const std::string& strPath, const ViewPointRecord& record);
// Reads a file into the record; false when it cannot be opened or is refused.
bool ReadViewPointFile(const std::string& strPath, ViewPointRecord& record);
