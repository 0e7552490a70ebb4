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

// Lays the bytes of a file over the record as far as they reach (the header is not looked at;
// bytes after the 144th are ignored). A result whose modelview cannot orient the camera (a zero
// row in its rotation part, or a value that is not finite), or whose line width or zoom divisor is
// not a finite positive number, is refused: false, record unchanged.
bool DecodeViewPointFile(const unsigned char* pbyFile, std::size_t szLength,
                         ViewPointRecord& record);

// Writes the file image of the record; a file that cannot be written is left as it comes.
void WriteViewPointFile(const std::string& strPath, const ViewPointRecord& record);
// Reads a file into the record; false when it cannot be opened or is refused.
bool ReadViewPointFile(const std::string& strPath, ViewPointRecord& record);
