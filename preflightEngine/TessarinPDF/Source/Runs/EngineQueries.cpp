// The engine's document facts without a check, and the setting queries:
// what the check settings of an effective profile say about one key.
#include "Analyse/BDocumentStructure.h"
#include "Document/LPdfPDFDoc.h"
#include "Metadata/DocumentFacts.h"
#include "PDFPreflight.h"
#include "Settings/RunSupport.h"

bool PDFPreflight::extractMetadata(const UFileSpecCore& file, umessage& report) {
    EnsureEngineThreadInit();
    report.clear();
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenRunDocument(file, mContext);
        BDocumentStructure state;
        ReadDocumentInfo(mUnits, *doc, state, report);
        return true;
    } catch (const std::exception& e) {
        // A query, not a run: the caller gets the text and decides. The
        // command line looks for a stored ticket this way before the check,
        // which reports the same failure as the job's one error line.
        ReportRunFailure(report, "PDFPreflight::extractMetadata", e, tsu::kLogInfo);
        return false;
    }
}

int PDFPreflight::getSeverity(const WTicketT& profile, const ustring& key) {
    SettingsBinding binding(mSettings, profile, SettingsBinding::kQuery);
    return mSettings.getSeverity(key);
}

ustring PDFPreflight::getParameter(const WTicketT& profile, const ustring& key) {
    SettingsBinding binding(mSettings, profile, SettingsBinding::kQuery);
    ustring text;
    mSettings.getParameter(key, text);
    return text;
}

bool PDFPreflight::getParameterAt(const WTicketT& profile, const ustring& key, int index,
                                  double& value) {
    // Limits 0 note, 1 warn, 2 fault, 3 ignore; no other index is a limit.
    if (index < 0 || index > 3)
        return false;
    SettingsBinding binding(mSettings, profile, SettingsBinding::kQuery);
    const CheckSettingValues setting = mSettings.getSetting(key);
    if (setting.empty() || !setting.hasLimit(index))
        return false;
    value = setting.limits[index];
    return true;
}

bool PDFPreflight::classifyValue(const WTicketT& profile, const ustring& key, int& fix, int& level,
                                 double value, double& limit) {
    SettingsBinding binding(mSettings, profile, SettingsBinding::kQuery);
    const CheckSettingValues setting = mSettings.getSetting(key);
    if (setting.empty())
        return false;
    fix = setting.fix;
    level = setting.classify(mSettings.descriptions(), value, mSettings.units(), &limit);
    return true;
}
