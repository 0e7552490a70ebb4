// File chooser for the view-point commands, built on the GTK 3 file chooser dialog.
#include "FileDialog.h"

#include <GL/glx.h>  // last: Xlib's macros must not meet the headers above
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace KivPlatform {

namespace {

// GTK is started on first use only, so a viewer that never opens a dialog never needs it.
// GTK must not switch the process locale: the numbers the viewer formats keep theirs.
bool StartGtk() {
  static int s_nState = -1;
  if (s_nState < 0) {
    setenv("NO_AT_BRIDGE", "1", 0);  // no accessibility-bus warnings on the console
    // Without a session bus the chooser's settings store cannot be reached and warns at every
    // dialog; its settings (sort order, hidden files) then live for the run only.
    if (getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
      setenv("GSETTINGS_BACKEND", "memory", 0);
    }
    // The dialogs belong on the display of the viewer's window, which a -display option may
    // have chosen over DISPLAY.
    if (Display* pDisplay = glXGetCurrentDisplay()) {
      setenv("DISPLAY", DisplayString(pDisplay), 1);
    }
    gtk_disable_setlocale();
    s_nState = gtk_init_check(nullptr, nullptr) ? 1 : 0;
  }
  return s_nState == 1;
}

// Lets GTK finish unmapping a closed dialog before the viewer's window takes over again.
void FlushGtkEvents() {
  while (gtk_events_pending()) {
    gtk_main_iteration_do(FALSE);
  }
}

bool IsRegularFile(const std::string& strPath) {
  std::error_code ec;
  return std::filesystem::is_regular_file(strPath, ec);
}

bool Exists(const std::string& strPath) {
  std::error_code ec;
  return std::filesystem::exists(strPath, ec);
}

// A question or a notice over the chooser; true when the user answered yes.
bool AskUser(GtkWidget* pParent, GtkMessageType type, GtkButtonsType buttons, const char* pszFormat,
             const std::string& strPath) {
  // File names need not be valid UTF-8; the message shows them in their display form.
  gchar* pszShown = g_filename_display_name(strPath.c_str());
  GtkWidget* pMsg = gtk_message_dialog_new(
      GTK_WINDOW(pParent), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      buttons, pszFormat, pszShown);
  g_free(pszShown);
  gtk_window_set_title(GTK_WINDOW(pMsg), gtk_window_get_title(GTK_WINDOW(pParent)));
  const gint nResponse = gtk_dialog_run(GTK_DIALOG(pMsg));
  gtk_widget_destroy(pMsg);
  return nResponse == GTK_RESPONSE_YES;
}

// Finds the chooser widget inside the dialog and opens its name field (the Ctrl+L binding).
void ShowNameField(GtkWidget* pDialog) {
  GtkWidget* pContent = gtk_dialog_get_content_area(GTK_DIALOG(pDialog));
  GList* pChildren = gtk_container_get_children(GTK_CONTAINER(pContent));
  for (GList* p = pChildren; p != nullptr; p = p->next) {
    if (GTK_IS_FILE_CHOOSER_WIDGET(p->data)) {
      g_signal_emit_by_name(p->data, "location-popup", "");
      break;
    }
  }
  g_list_free(pChildren);
}

// The chooser sizes itself from its font (about 1100 x 820 pixels with the usual one) or from
// the size it last had on this desktop, and does so again whenever its contents change: on a
// small screen its buttons would lie beyond the edge. Its size is therefore bounded by the work
// area of the main monitor (the first one when none is marked main), and every later resize
// keeps the bound.
void FitToScreen(GtkWidget* pDialog) {
  GdkDisplay* pDisplay = gtk_widget_get_display(pDialog);
  GdkMonitor* pMonitor = gdk_display_get_primary_monitor(pDisplay);
  if (pMonitor == nullptr) pMonitor = gdk_display_get_monitor(pDisplay, 0);
  if (pMonitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(pMonitor, &area);
  GdkGeometry geometry{};
  geometry.max_width = area.width;
  geometry.max_height = area.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(pDialog), nullptr, &geometry, GDK_HINT_MAX_SIZE);
}

bool RunChooser(const FileDialogSettings& settings, bool bSave, std::string& strPath) {
  if (!StartGtk()) {
    return false;
  }
  GtkWidget* pDialog = gtk_file_chooser_dialog_new(
      settings.pszTitle, nullptr,
      bSave ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
      GTK_RESPONSE_CANCEL, bSave ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* pChooser = GTK_FILE_CHOOSER(pDialog);
  gtk_window_set_modal(GTK_WINDOW(pDialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(pDialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(pChooser, TRUE);
  gtk_file_chooser_set_select_multiple(pChooser, FALSE);
  // The replace question is asked below, after the default extension has made the final name.
  gtk_file_chooser_set_do_overwrite_confirmation(pChooser, FALSE);

  GtkFileFilter* pFilter = gtk_file_filter_new();
  gtk_file_filter_set_name(pFilter, settings.pszFilterLabel);
  gtk_file_filter_add_pattern(pFilter, settings.pszFilterPattern);
  gtk_file_chooser_add_filter(pChooser, pFilter);  // the chooser takes the filter over

  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec) {
    gtk_file_chooser_set_current_folder(pChooser, cwd.c_str());
  }

  FitToScreen(pDialog);

  // The open dialog starts with its name field showing, as the save dialog does: typed text
  // then names a file instead of starting a search below the current directory.
  if (!bSave) {
    gtk_widget_show(pDialog);
    ShowNameField(pDialog);
  }

  bool bChosen = false;
  while (!bChosen) {
    if (gtk_dialog_run(GTK_DIALOG(pDialog)) != GTK_RESPONSE_ACCEPT) {
      break;
    }
    gchar* pszName = gtk_file_chooser_get_filename(pChooser);
    if (pszName == nullptr) {
      continue;  // nothing local chosen: the dialog stays open
    }
    const std::string strTyped(pszName);
    g_free(pszName);
    const std::string strWithExt = AddDefaultExtension(strTyped, settings.pszDefaultExt);

    if (bSave) {
      if (Exists(strWithExt) &&
          !AskUser(pDialog, GTK_MESSAGE_WARNING, GTK_BUTTONS_YES_NO,
                   "%s already exists.\nDo you want to replace it?", strWithExt)) {
        continue;
      }
      strPath = strWithExt;
      bChosen = true;
    } else if (IsRegularFile(strWithExt)) {
      strPath = strWithExt;
      bChosen = true;
    } else if (IsRegularFile(strTyped)) {
      strPath = strTyped;
      bChosen = true;
    } else {
      AskUser(pDialog, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
              "%s\nFile not found.\nCheck the file name and try again.", strTyped);
    }
  }
  gtk_widget_destroy(pDialog);
  FlushGtkEvents();
  return bChosen;
}

}  // namespace

bool ShowSaveFileDialog(const FileDialogSettings& settings, std::string& strPath) {
  return RunChooser(settings, true, strPath);
}

bool ShowOpenFileDialog(const FileDialogSettings& settings, std::string& strPath) {
  return RunChooser(settings, false, strPath);
}

}  // namespace KivPlatform
