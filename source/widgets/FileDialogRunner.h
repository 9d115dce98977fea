#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QFileDialog;
class QWidget;

// One request for Qt's modal file dialog.
struct FileDialogRequest {
    enum Kind { OpenFile, OpenFiles, SaveFile, Folder };
    Kind kind = OpenFile;
    QWidget* parent = nullptr;
    QString caption;
    // The folder the dialog opens in, with a proposed file name joined to it.
    QString path;
    QString filter;
    // Folder choices: only folders are listed.
    bool foldersOnly = false;
};

// Runs the request through Qt's dialog (or the installed answerer): the
// chosen paths, none when cancelled.
QStringList runFileDialog(const FileDialogRequest& request);

// Qt's file dialog for the request, not yet shown: caption, filter, mode,
// the folder of the path and, when the path names no folder, its name
// selected. Where Qt's own dialog is shown (no native one), the size, type
// and date columns of its detail list take the width of their contents and
// the name column the rest, so that no heading or date is cut.
std::unique_ptr<QFileDialog> makeFileDialog(const FileDialogRequest& request);

// What answers a request in place of Qt's dialog. Tests and tools install one
// so that no dialog waits for a person.
using FileDialogAnswerer = std::function<QStringList(const FileDialogRequest& request)>;
// Installs the answerer (null restores Qt's dialogs) and returns the previous one.
FileDialogAnswerer setFileDialogAnswerer(FileDialogAnswerer answerer);
