// The static file dialogs: one modal choice per call, started at the
// purpose's remembered path and remembered again when made.
#include "widgets/TSFileDialog.h"

#include "utils/log/Logger.h"
#include "utils/string/StringTable.h"
#include "utils/string/UstringQt.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/MessageBoxes.h"
#include "widgets/RememberedPaths.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The remembered path of the purpose, else the special folder.
QString startPath(const ustring& settingsKey, int specialFolder) {
    const ustring remembered = filedialog::rememberedPath(settingsKey);
    if (!remembered.empty())
        return toQString(remembered);
    return toQString(UFileSpecCore::from_folder_id(specialFolder).path_text());
}

FileDialogRequest request(FileDialogRequest::Kind kind, QWidget* parent, const ustring& caption,
                          const QString& path, const ustring& filter) {
    FileDialogRequest made;
    made.kind = kind;
    made.parent = parent;
    made.caption = toQString(caption);
    made.path = path;
    made.filter = toQString(filter);
    made.foldersOnly = kind == FileDialogRequest::Folder;
    return made;
}

// The chosen path made absolute, its text kept as the dialog gave it: every
// name Linux takes ('?', '#', '%', blanks) stays part of it.
UFileSpecCore absolute(const QString& path) {
    return UFileSpecCore(toUstring(QFileInfo(path).absoluteFilePath()));
}

// Whether the chosen path can be kept: a text holding a NUL names no file,
// and the dialog shows bytes that are no UTF-8 as U+FFFD, so a text holding
// that character names the chosen file only when such a file (or, for a
// file to be saved, the folder it goes to) is there.
bool keepable(const QString& path, FileDialogRequest::Kind kind) {
    if (path.contains(QChar(0)))
        return false;
    if (!path.contains(QChar(QChar::ReplacementCharacter)))
        return true;
    const QFileInfo info(path);
    if (info.exists())
        return true;
    return kind == FileDialogRequest::SaveFile &&
           !info.fileName().contains(QChar(QChar::ReplacementCharacter)) &&
           info.absoluteDir().exists();
}

// A chosen path that cannot be kept is an error, not a cancel: the user is
// told, and the remembered path stays.
void sayUnusable(QWidget* parent, const ustring& caption, const QStringList& unusable) {
    if (unusable.isEmpty())
        return;
    QStringList names;
    for (const QString& path : unusable)
        names.append(QFileInfo(path).fileName());
    TS_LOG_WARN("TSFileDialog") << "chosen path cannot be used: " << toUstring(unusable.join(", "));
    const ustring text =
        ustring_load("The chosen name cannot be used, since it is not valid text:\n%0", "main_ui")
            .arg(toUstring(names.join("\n")));
    showMessageBox(QMessageBox::Warning, parent, caption, text, QMessageBox::Ok);
}

// Whether the filter takes the file, by the extension that decides its kind
// (the program's open path asks the same: "ad.pdf " is a PDF).
bool accepted(const QString& path, const ustring& filter) {
    return TSFileDialog::parseFilters(UFileSpecCore(toUstring(path)).type_extension(), filter);
}

// Tells the user which chosen files the filter refused, so that a refusal is
// not mistaken for a cancel.
void sayRefused(QWidget* parent, const ustring& caption, const QStringList& refused) {
    if (refused.isEmpty())
        return;
    QStringList names;
    for (const QString& path : refused)
        names.append(QFileInfo(path).fileName());
    TS_LOG_INFO("TSFileDialog") << "refused by the filter: " << toUstring(refused.join(", "));
    const ustring text =
        refused.size() == 1
            ? ustring_load("\"%0\" is not a file of the kinds this dialog opens.", "main_ui")
                  .arg(toUstring(names.first()))
            : ustring_load("These files are not of the kinds this dialog opens, so they were "
                           "left out:\n%0",
                           "main_ui")
                  .arg(toUstring(names.join("\n")));
    showMessageBox(QMessageBox::Warning, parent, caption, text, QMessageBox::Ok);
}

} // namespace

UFileSpecCore TSFileDialog::getFolder(const ustring& start, QWidget* parent,
                                      const ustring& caption) {
    const QStringList chosen = runFileDialog(
        request(FileDialogRequest::Folder, parent, caption, toQString(start), ustring()));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return UFileSpecCore();
    if (!keepable(chosen.first(), FileDialogRequest::Folder)) {
        sayUnusable(parent, caption, {chosen.first()});
        return UFileSpecCore();
    }
    return absolute(chosen.first());
}

UFileSpecCore TSFileDialog::getExistingDirectory(const ustring& settingsKey, int specialFolder,
                                                 QWidget* parent, const ustring& caption) {
    const QStringList chosen =
        runFileDialog(request(FileDialogRequest::Folder, parent, caption,
                              startPath(settingsKey, specialFolder), ustring()));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return UFileSpecCore();
    if (!keepable(chosen.first(), FileDialogRequest::Folder)) {
        sayUnusable(parent, caption, {chosen.first()});
        return UFileSpecCore();
    }
    const UFileSpecCore folder = absolute(chosen.first());
    filedialog::rememberPath(settingsKey, toQString(folder.path_text()));
    return folder;
}

UFileSpecCore TSFileDialog::getOpenFileName(const ustring& settingsKey, int specialFolder,
                                            QWidget* parent, const ustring& caption,
                                            const ustring& filter) {
    const QStringList chosen =
        runFileDialog(request(FileDialogRequest::OpenFile, parent, caption,
                              startPath(settingsKey, specialFolder), filter));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return UFileSpecCore();
    if (!keepable(chosen.first(), FileDialogRequest::OpenFile)) {
        sayUnusable(parent, caption, {chosen.first()});
        return UFileSpecCore();
    }
    if (!accepted(chosen.first(), filter)) {
        sayRefused(parent, caption, {chosen.first()});
        return UFileSpecCore();
    }
    const UFileSpecCore file = absolute(chosen.first());
    filedialog::rememberPath(settingsKey, toQString(file.path_text()));
    return file;
}

std::vector<UFileSpecCore> TSFileDialog::getOpenFileNames(const ustring& settingsKey,
                                                          int specialFolder, QWidget* parent,
                                                          const ustring& caption,
                                                          const ustring& filter) {
    const QStringList chosen =
        runFileDialog(request(FileDialogRequest::OpenFiles, parent, caption,
                              startPath(settingsKey, specialFolder), filter));
    std::vector<UFileSpecCore> files;
    QStringList unusable;
    QStringList refused;
    for (const QString& path : chosen) {
        if (path.isEmpty())
            continue;
        if (!keepable(path, FileDialogRequest::OpenFiles))
            unusable.append(path);
        else if (accepted(path, filter))
            files.push_back(absolute(path));
        else
            refused.append(path);
    }
    sayUnusable(parent, caption, unusable);
    sayRefused(parent, caption, refused);
    if (!files.empty())
        filedialog::rememberPath(settingsKey, toQString(files.front().path_text()));
    return files;
}

UFileSpecCore TSFileDialog::getSaveFileName(const ustring& settingsKey, int specialFolder,
                                            QWidget* parent, const ustring& caption,
                                            const ustring& filter) {
    const QStringList chosen =
        runFileDialog(request(FileDialogRequest::SaveFile, parent, caption,
                              startPath(settingsKey, specialFolder), filter));
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return UFileSpecCore();
    if (!keepable(chosen.first(), FileDialogRequest::SaveFile)) {
        sayUnusable(parent, caption, {chosen.first()});
        return UFileSpecCore();
    }
    const UFileSpecCore file = absolute(chosen.first());
    filedialog::rememberPath(settingsKey, toQString(file.path_text()));
    return file;
}
