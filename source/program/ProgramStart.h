// The program's start as both of its halves run it: the command-line
// program (main.cpp) and the desktop program's module (GuiMode.cpp) each
// register the services every mode may use and then run the program.
#pragma once

#include "utils/string/ustring.h"

#include <vector>

// The argument vector as the program's texts, the program path first.
std::vector<ustring> programArguments(int argc, char** argv);

// Registers the normaliser driver, the plug-in installer and the job-list
// sessions, then runs the program (runProgram) on the arguments and
// answers its exit code.
int startProgram(int argc, char** argv);
