// Qt's file dialog as the program makes it, for a scene that shows it while
// its request waits, and what the run asks of it: a save dialog proposes a
// name that the filter it has selected accepts.
#pragma once

#include <QString>

#include <memory>

class QFileDialog;
class Stage;
struct FileDialogRequest;

// The program's dialog for the request, Qt's own (never a native one); a
// save dialog whose proposed name its selected filter refuses is a fault of
// the stage.
std::unique_ptr<QFileDialog> sceneFileDialog(Stage& stage, const FileDialogRequest& request);

// For a save dialog, why the filter it has selected (the first of its list
// until the user picks another) refuses its proposed name; empty when the
// filter accepts it, when no name is proposed and for the other dialogs.
// Patterns match the whole name, with case (as the dialog lists files on
// this system); a filter without patterns accepts every name.
QString refusedProposedName(const QFileDialog& dialog);
