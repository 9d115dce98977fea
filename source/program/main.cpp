// Tessarin program entry. The command-line modes run here; the desktop
// program lives in a module of its own (DesktopModule.h), loaded only when
// the command line asks for no mode, so that a command-line job never maps
// the GUI toolkit's widgets, web engine and scene graph.
#include "app/ProgramEntry.h"
#include "program/DesktopModule.h"
#include "program/ProgramStart.h"

int main(int argc, char** argv) {
    if (choosesDesktopProgram(programArguments(argc, argv)))
        return runDesktopModule(argc, argv);
    return startProgram(argc, argv);
}
