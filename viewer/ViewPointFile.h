// View-point files (*.cmrbin): the modelview, projection, line width and zoom kept by F8, restored
// by F9.
#pragma once

#include <cstddef>
#include <string>

#include "ViewState.h"

// F8: captures the current matrices into the view point, then saves it through the save dialog.
void save_view_point();
// F9: loads a view point through the open dialog and makes its modelview the current one.
void load_view_point();

// Save dialog and file writing; false when the dialog was cancelled.
bool save_view_point_file();
// Open dialog and file reading; true when a file was opened and read into the view point.
bool load_view_point_file();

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
