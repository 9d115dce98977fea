#pragma once

class QObject;
class QString;

// Window geometry and extra state across runs, kept in the per-user settings
// under the window's object name: "<name>_window" holds the geometry as
// hexadecimal text, "<name>_window_extra" the text the window's invokable
// `QString saveExtraState()` returned (given back to `loadExtraState(QString)`).
// An MDI child's geometry is that of its sub-window. Windows without an
// object name have no stored state.
//
// loadWindowState restores both and returns true when a geometry was saved
// and could be read; a window restored while others of the same name are
// open is placed 23 pixels right of and below the one furthest right. The
// window stays in the open-window list until saveWindowState, or until it is
// destroyed.
bool loadWindowState(QObject* window);
void saveWindowState(QObject* window);

// How many live windows of that object name the open-window list holds.
int openWindowCount(const QString& objectName);
