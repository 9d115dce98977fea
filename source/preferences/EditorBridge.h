// The object the profile editor's page reaches over the web channel as
// "tessarin": the profile to edit, the page's texts, the user's unit, the
// colour profiles a standard may use as working spaces, and trace lines
// for the log. Everything crosses as text (JSON or plain) or a boolean.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <QObject>
#include <QString>

#include <istream>
#include <memory>
#include <utility>
#include <vector>

// A ".strings" table as the page gets it: pairs in key order, the later of
// a repeated key winning; a value's trailing '*' are dropped unless it is
// nothing but '*'. A syntax error ends the table (the pairs read before it
// stay, an entry counts once its value is read) and is logged at ERROR
// with the table's name.
using EditorStringTable = std::vector<std::pair<ustring, ustring>>;
void readEditorStringTable(std::istream& input, const ustring& tableName, EditorStringTable& out);
// The table "<name>.strings" of the user's language; empty when missing.
EditorStringTable loadEditorStringTable(const ustring& name);
// One table as a record of string fields; keys that cannot name a field
// (empty, "/" or "?" in them) are left out.
umessage stringTableRecord(const EditorStringTable& table);
// The texts record of the page: one nested record per table.
umessage editorTranslations();

// Where the working-space profiles come from (the program's resources and
// the user's own profiles by default).
struct WorkingProfileSources {
    UFileSpecCore standardsFile; // JSON: standard name -> CMYK profile names
    UFileSpecCore cmykFolder;
    UFileSpecCore rgbFolder;
    UFileSpecCore grayFolder;
    UFileSpecCore customFolder; // the user's profiles, sorted by their header
    static WorkingProfileSources installed();
};
// JSON [[RGB...],[CMYK...],[Gray...]] of file names for the standard: its
// own CMYK list when the standards file names it, else the CMYK folder and
// the user's CMYK profiles. Names are JSON-escaped; only regular files are
// opened. An empty CMYK list is logged at ERROR.
QString workingProfilesJson(const ustring& standard, const WorkingProfileSources& sources);

class JSTessarin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString translations READ translations CONSTANT)
    Q_PROPERTY(QString profileToEdit READ profileToEdit CONSTANT)
    Q_PROPERTY(QString userUnits READ userUnits CONSTANT)
    Q_PROPERTY(bool debugMode READ debugMode CONSTANT)

  public:
    // Shares the record with the window that shows it.
    explicit JSTessarin(std::shared_ptr<umessage> profile);

    QString translations() const;
    QString profileToEdit() const;
    QString userUnits() const;
    bool debugMode() const { return false; }

    // Longest trace line kept; the rest is cut.
    static constexpr int kMaxTraceBytes = 4096;

  public slots:
    QString queryWorkingProfiles(const QString& i_standard);
    void OUTPUTTRACE(const QString& s);

  private:
    std::shared_ptr<umessage> mProfile;
};
