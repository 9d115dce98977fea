// The modes the program entry hands over to. Each lives in a file of its
// own, so a mode's real implementation replaces its file alone.
#pragma once

#include "app/CommandLine.h"

// -process: one command-line job; 0 when done, -1 when it failed.
int runProcessMode(const CommandLine& commandLine);
// -sync: the database update; 0 when done, -1 when it failed.
int runSyncMode(const CommandLine& commandLine);
// -plugins: installs the layout-application plug-ins through the installer
// the program registers (without one no host qualifies); 0, or 1 when an
// installation failed.
int runPluginsMode(const CommandLine& commandLine);
using PluginsModeRunner = int (*)(const CommandLine& commandLine);
void setPluginsModeRunner(PluginsModeRunner runner);

// No mode: the desktop program, which lives in the desktop program's module
// (DesktopModule.h); the module registers it before it runs. Without one
// the usage is printed. The runner answers the exit code.
using GuiModeRunner = int (*)(const CommandLine& commandLine);
void setGuiModeRunner(GuiModeRunner runner);
// The desktop program (GuiMode.cpp, linked into the desktop module only).
int runGuiMode(const CommandLine& commandLine);
