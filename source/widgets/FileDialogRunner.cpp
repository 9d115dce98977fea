#include "widgets/FileDialogRunner.h"

#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>

#include <utility>

namespace {

FileDialogAnswerer& installedAnswerer() {
    static FileDialogAnswerer answerer;
    return answerer;
}

QStringList nonEmpty(const QString& path) {
    return path.isEmpty() ? QStringList() : QStringList{path};
}

// Qt's dialog gives its detail list's columns fixed widths that cut the
// date column in a dialog of ordinary size; the widths it remembers are no
// better. The columns after the name are sized to their contents each time
// the dialog is shown (its widgets exist by then, the remembered state is
// restored) and the name column stretches.
class ColumnsToContents : public QObject {
  public:
    using QObject::QObject;

    static void apply(QFileDialog& dialog) {
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (list == nullptr)
            return;
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QFileDialog*>(watched))
                apply(*dialog);
        return false;
    }
};

} // namespace

FileDialogAnswerer setFileDialogAnswerer(FileDialogAnswerer answerer) {
    return std::exchange(installedAnswerer(), std::move(answerer));
}

std::unique_ptr<QFileDialog> makeFileDialog(const FileDialogRequest& request) {
    auto dialog = std::make_unique<QFileDialog>(request.parent, request.caption);
    if (!request.filter.isEmpty())
        dialog->setNameFilter(request.filter);
    switch (request.kind) {
    case FileDialogRequest::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileDialogRequest::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogRequest::Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, request.foldersOnly);
        break;
    }
    // A folder opens as itself; any other path in its folder with its name
    // proposed.
    const QFileInfo path(request.path);
    if (path.isDir()) {
        dialog->setDirectory(path.absoluteFilePath());
    } else if (!request.path.isEmpty()) {
        dialog->setDirectory(path.absolutePath());
        dialog->selectFile(path.fileName());
    }
    dialog->installEventFilter(new ColumnsToContents(dialog.get()));
    ColumnsToContents::apply(*dialog);
    return dialog;
}

QStringList runFileDialog(const FileDialogRequest& request) {
    // A copy: the answerer may install another one while it runs.
    const FileDialogAnswerer answerer = installedAnswerer();
    if (answerer)
        return answerer(request);
    std::unique_ptr<QFileDialog> dialog = makeFileDialog(request);
    // A parent closed while the dialog waits takes the dialog with it.
    const QPointer<QFileDialog> alive(dialog.get());
    const int result = dialog->exec();
    if (alive.isNull()) {
        (void)dialog.release();
        return QStringList();
    }
    if (result != QDialog::Accepted)
        return QStringList();
    const QStringList chosen = dialog->selectedFiles();
    if (request.kind == FileDialogRequest::OpenFiles)
        return chosen;
    return nonEmpty(chosen.value(0));
}
