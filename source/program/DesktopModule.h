// The desktop program is a module beside the program (libtessarin-desktop.so,
// built from GuiMode.cpp over the GUI libraries and the application core).
// The module holds the whole program: its entry registers the desktop
// program and runs the command line as main does, with the module's own
// copies of the application core, so that nothing of the program's copies
// (preferences, log, engine) is shared with it. It exports its entry alone.
#pragma once

// The module's entry, a C function: int (int argc, char** argv).
#define TS_DESKTOP_MODULE_ENTRY "tessarin_desktop_main"
// The module's file name, looked for in the program's folder.
#define TS_DESKTOP_MODULE_FILE "libtessarin-desktop.so"

// Loads the module from the program's folder and runs its entry; its exit
// code. When the module is missing or cannot be loaded, says so on the
// standard error and answers 1.
int runDesktopModule(int argc, char** argv);
