// The object form of the file dialogs: configured, then shown from the
// event loop, its end reported by `finished`.
#include "widgets/TSFileDialog.h"

#include "utils/string/UstringQt.h"
#include "widgets/FileDialogRunner.h"
#include "widgets/FileFilters.h"
#include "widgets/RememberedPaths.h"

#include <QDir>
#include <QTimer>
#include <QWidget>

TSFileDialog::TSFileDialog(const ustring& settingsKey, const UFileSpecCore& defaultFolder,
                           QWidget* parent, const ustring& caption, const ustring& filter)
    : QObject(parent), m_parent(parent) {
    start(settingsKey, defaultFolder, caption, filter);
}

TSFileDialog::TSFileDialog(const ustring& settingsKey, int specialFolder, QWidget* parent,
                           const ustring& caption, const ustring& filter)
    : QObject(parent), m_parent(parent) {
    start(settingsKey, UFileSpecCore::from_folder_id(specialFolder), caption, filter);
}

// A remembered folder is the start; a remembered file (or a path that no
// longer exists) proposes its name in its folder. Without a remembered path
// the fallback folder is the start.
void TSFileDialog::start(const ustring& settingsKey, const UFileSpecCore& fallback,
                         const ustring& caption, const ustring& filter) {
    m_settingsKey = settingsKey;
    m_caption = toQString(caption);
    if (!filter.empty())
        m_filter = toQString(filter);
    // The remembered text is taken as it is: a '?' in it belongs to a name.
    const ustring rememberedText = filedialog::rememberedPath(settingsKey);
    const UFileSpecCore remembered(UFileSpecCore::is_absolute_path(rememberedText) ? rememberedText
                                                                                   : ustring());
    if (!remembered.is_valid()) {
        m_startFolder = toQString(fallback.path_text());
        return;
    }
    if (remembered.is_directory()) {
        m_startFolder = toQString(remembered.path_text());
        return;
    }
    m_suggestedName = toQString(remembered.name());
    UFileSpecCore folder = remembered;
    if (folder.go_up())
        m_startFolder = toQString(folder.path_text());
}

void TSFileDialog::open() {
    QTimer::singleShot(0, this, &TSFileDialog::showLater);
}

void TSFileDialog::showLater() {
    // Each showing makes its own choice; a cancel leaves none.
    m_selectedFiles.clear();
    FileDialogRequest request;
    request.parent = m_parent;
    request.caption = m_caption;
    request.filter = m_filter;
    request.path = m_suggestedName.isEmpty() || m_startFolder.isEmpty()
                       ? m_startFolder
                       : QDir(m_startFolder).filePath(m_suggestedName);
    bool run = true;
    if (m_acceptMode == 1) {
        request.kind = FileDialogRequest::SaveFile;
    } else if (m_acceptMode != 0 || m_fileMode < 1 || m_fileMode > 4) {
        run = false;
    } else if (m_fileMode == 1) {
        request.kind = FileDialogRequest::OpenFile;
    } else if (m_fileMode == 3) {
        request.kind = FileDialogRequest::OpenFiles;
    } else {
        // Folder modes list files too, so the user sees what a folder holds.
        request.kind = FileDialogRequest::Folder;
        request.path = m_startFolder;
    }
    if (run) {
        const QStringList chosen = runFileDialog(request);
        if (request.kind == FileDialogRequest::OpenFiles)
            m_selectedFiles = chosen;
        else if (!chosen.isEmpty() && !chosen.first().isEmpty())
            m_selectedFiles.append(chosen.first());
    }
    emit finished(run && !m_selectedFiles.isEmpty() ? 1 : 0);
}

void TSFileDialog::storeFolder() {
    if (!m_selectedFiles.isEmpty() && !m_selectedFiles.first().isEmpty())
        filedialog::rememberPath(m_settingsKey, m_selectedFiles.first());
}

bool TSFileDialog::parseFilters(const ustring& extension, const ustring& filter) {
    return filterAcceptsExtension(extension, filter);
}
