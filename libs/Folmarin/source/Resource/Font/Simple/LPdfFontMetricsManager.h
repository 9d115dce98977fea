// LPdfFontMetricsManager: the per-document cache of the AFM metrics of the
// standard 14 fonts, by font name, read on first use from "<name>.afm" in the
// process-wide metrics folder. Owned by the document; the metrics it holds
// are its own and go with it.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <map>
#include <memory>

class LPdfFontMetricsMap;
class LPdfPDFDoc;

// The folder of the AFM files, set once at library start (InitFontFolders).
void SetFontMetricsFolder(const UFileSpecCore& inFolder);
const UFileSpecCore& GetFontMetricsFolder();

class LPdfFontMetricsManager {
  public:
    explicit LPdfFontMetricsManager(LPdfPDFDoc* inDoc);
    ~LPdfFontMetricsManager();
    LPdfFontMetricsManager(const LPdfFontMetricsManager&) = delete;
    LPdfFontMetricsManager& operator=(const LPdfFontMetricsManager&) = delete;

    // The metrics of the font, loaded on first use; null when there is no
    // file. Not owned by the caller.
    LPdfFontMetricsMap* GetFontMetricsMap(const ustring& inFontName);
    // Loads and stores the metrics; a file whose FontName is not the name
    // fails with the user error "TSPDFErrCorruptAFMfile".
    LPdfFontMetricsMap* AddFontMetricsMap(const ustring& inFontName);
    // The metrics read from "<name>.afm" of the metrics folder; null when
    // the file does not exist.
    static std::unique_ptr<LPdfFontMetricsMap> LoadFontMetricsFile(const ustring& inFontName);

    // Drops every loaded metrics.
    void Clear();

    LPdfPDFDoc* GetDoc() const { return mDoc; }

  private:
    LPdfPDFDoc* mDoc;
    std::map<ustring, std::unique_ptr<LPdfFontMetricsMap>> mMetrics;
};
