// F8 and F9: the view point of the window saved to and loaded from a file chosen in a dialog.
#pragma once

// F8: captures the current matrices into the view point, then saves it through the save dialog.
void save_view_point();
// F9: loads a view point through the open dialog and makes its modelview the current one.
void load_view_point();

// Save dialog and file writing; false when the dialog was cancelled.
bool save_view_point_file();
// Open dialog and file reading; true when a file was opened and read into the view point.
bool load_view_point_file();
