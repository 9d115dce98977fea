#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

class QWidget;

// File and folder choices that start where the last choice for the same
// purpose ended: the chosen path is remembered in the per-user settings
// under a key per purpose. Open-file choices must pass the filter's
// extensions (ignoring ASCII case); a chosen file that does not is left out
// and the user is told so.
//
// Object form: configure, connect `finished`, call open(); the dialog runs
// from the event loop and `finished` gives 1 when something was chosen.
class TSFileDialog : public QObject {
    Q_OBJECT

  public:
    TSFileDialog(const ustring& settingsKey, const UFileSpecCore& defaultFolder, QWidget* parent,
                 const ustring& caption, const ustring& filter);
    TSFileDialog(const ustring& settingsKey, int specialFolder, QWidget* parent,
                 const ustring& caption, const ustring& filter);

    // QFileDialog::AcceptMode: 0 open, 1 save.
    void setAcceptMode(int mode) { m_acceptMode = mode; }
    // QFileDialog::FileMode in open mode: 1 a file, 2 and 4 a folder, 3 files.
    void setFileMode(int mode) { m_fileMode = mode; }
    void setSuggestedName(const QString& name) { m_suggestedName = name; }

    void open();
    QStringList selectedFiles() const { return m_selectedFiles; }
    // Remembers the first selected path under the settings key.
    void storeFolder();

    QString startFolder() const { return m_startFolder; }
    QString suggestedName() const { return m_suggestedName; }

    // ---- static form: a modal dialog, the choice on return ---------------------
    // A folder from `start`; nothing remembered. Empty when cancelled.
    static UFileSpecCore getFolder(const ustring& start, QWidget* parent, const ustring& caption);
    static UFileSpecCore getExistingDirectory(const ustring& settingsKey, int specialFolder,
                                              QWidget* parent, const ustring& caption);
    static UFileSpecCore getOpenFileName(const ustring& settingsKey, int specialFolder,
                                         QWidget* parent, const ustring& caption,
                                         const ustring& filter);
    static std::vector<UFileSpecCore> getOpenFileNames(const ustring& settingsKey,
                                                       int specialFolder, QWidget* parent,
                                                       const ustring& caption,
                                                       const ustring& filter);
    static UFileSpecCore getSaveFileName(const ustring& settingsKey, int specialFolder,
                                         QWidget* parent, const ustring& caption,
                                         const ustring& filter);
    // Whether the filter accepts a file with that extension (FileFilters.h).
    static bool parseFilters(const ustring& extension, const ustring& filter);

  signals:
    void finished(int result);

  private slots:
    void showLater();

  private:
    void start(const ustring& settingsKey, const UFileSpecCore& fallback, const ustring& caption,
               const ustring& filter);

    QString m_suggestedName;
    QStringList m_selectedFiles;
    int m_acceptMode = 0;
    int m_fileMode = 0;
    QWidget* m_parent = nullptr;
    QString m_caption;
    QString m_startFolder;
    QString m_filter;
    ustring m_settingsKey;
};
