/*
 * Runs a file dialog described by a request and gives the chosen paths as a list, empty when the
 * user cancels. An installed answerer takes the place of Qt's dialogs for requests of every kind,
 * so callers can run without a user.
 */
#include "main/ui/FileDialogRunner.h"

#include <QFileDialog>

#include <utility>

namespace {

// Holds the one answerer of the process, empty until one is installed.
FileDialogAnswerer& installedAnswerer() {
    static FileDialogAnswerer answerer;
    return answerer;
}

// Qt reports a cancelled dialog as an empty string. Without this step the caller would get a list
// of one empty path instead of an empty list.
QStringList nonEmpty(const QString& path) {
    return path.isEmpty() ? QStringList() : QStringList{path};
}

} // namespace

FileDialogAnswerer setFileDialogAnswerer(FileDialogAnswerer answerer) {
    // The old answerer is handed back so that a temporary one can be undone by installing the old
    // one again.
    return std::exchange(installedAnswerer(), std::move(answerer));
}

QStringList runFileDialog(const FileDialogRequest& request) {
    // A copy: the answerer may install another one while it runs.
    const FileDialogAnswerer answerer = installedAnswerer();
    if (answerer)
        return answerer(request);
    switch (request.kind) {
    case FileDialogRequest::OpenFile:
        return nonEmpty(QFileDialog::getOpenFileName(request.parent, request.caption, request.path,
                                                     request.filter));
    case FileDialogRequest::OpenFiles:
        // This dialog already gives a list, which is empty on cancel, so it needs no conversion.
        return QFileDialog::getOpenFileNames(request.parent, request.caption, request.path,
                                             request.filter);
    case FileDialogRequest::SaveFile:
        return nonEmpty(QFileDialog::getSaveFileName(request.parent, request.caption, request.path,
                                                     request.filter));
    case FileDialogRequest::Folder:
        // Plain files appear in the folder dialog unless the request asks for folders only.
        return nonEmpty(QFileDialog::getExistingDirectory(
            request.parent, request.caption, request.path,
            request.foldersOnly ? QFileDialog::ShowDirsOnly : QFileDialog::Options()));
    }
    // Reached only if kind holds a value outside the four cases; the caller then sees the same
    // result as for a cancel.
    return QStringList();
}
