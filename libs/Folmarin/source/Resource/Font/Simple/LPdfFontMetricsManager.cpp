// LPdfFontMetricsManager: the per-document metrics cache.
#include "Resource/Font/Simple/LPdfFontMetricsManager.h"

#include "Base/UPdfDebugging.h"
#include "Parsing/LPdfTokenizer.h"
#include "Resource/Font/Simple/LPdfFontMetricsMap.h"

#include <fstream>

namespace {

// Turns font names into parsed metrics: a lookup asks the document's map first and on a miss
// builds the path in the process-wide folder, parses the file and stores the result. The folder
// must be set before the first lookup, because an empty path makes loading return null. Returned
// pointers are borrowed and end with Clear, with a repeated AddFontMetricsMap for the same name,
// or with the manager.
UFileSpecCore& MetricsFolder() {
    static UFileSpecCore folder;
    return folder;
}

} // namespace

void SetFontMetricsFolder(const UFileSpecCore& inFolder) {
    MetricsFolder() = inFolder;
}

const UFileSpecCore& GetFontMetricsFolder() {
    return MetricsFolder();
}

LPdfFontMetricsManager::LPdfFontMetricsManager(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

LPdfFontMetricsManager::~LPdfFontMetricsManager() = default;

void LPdfFontMetricsManager::Clear() {
    mMetrics.clear();
}

LPdfFontMetricsMap* LPdfFontMetricsManager::GetFontMetricsMap(const ustring& inFontName) {
    if (auto it = mMetrics.find(inFontName); it != mMetrics.end())
        return it->second.get();
    return AddFontMetricsMap(inFontName);
}

LPdfFontMetricsMap* LPdfFontMetricsManager::AddFontMetricsMap(const ustring& inFontName) {
    // A failed load is not stored, so the next request for the name tries the file again.
    std::unique_ptr<LPdfFontMetricsMap> metrics = LoadFontMetricsFile(inFontName);
    if (!metrics)
        return nullptr;
    if (metrics->GetFontName() != inFontName) {
        PDF_USER_ERROR("TSPDFErrCorruptAFMfile", kPdfErrAssert);
        // Only logged: the metrics are kept all the same.
    }
    // The key is the requested name, even where the file's FontName differs.
    std::unique_ptr<LPdfFontMetricsMap>& slot = mMetrics[inFontName];
    slot = std::move(metrics);
    return slot.get();
}

std::unique_ptr<LPdfFontMetricsMap>
LPdfFontMetricsManager::LoadFontMetricsFile(const ustring& inFontName) {
    UFileSpecCore path = GetFontMetricsFolder();
    if (path.path_text().empty() || !path.append(inFontName + ".afm") || !path.exists())
        return nullptr;
    std::ifstream in(path.native_path(), std::ios::binary);
    if (!in)
        return nullptr;
    auto metrics = std::make_unique<LPdfFontMetricsMap>();
    LPdfTokenizer tokenizer(in);
    metrics->ReadAFMStream(tokenizer);
    return metrics;
}
