#include "Runs/FixRun.h"

#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/StartedRenderers.h"
#include "Analyse/FBI.h"
#include "Checks/InkCoverageRender.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Fixing/PDFFixer.h"
#include "IO/PdfDecodeCut.h"
#include "Output/PrinterMarks.h"
#include "Output/Thumbnail.h"
#include "PDFPreflight.h"
#include "Resource/Font/Common/LPdfFontEmbedding.h"
#include "Runs/CheckRun.h"
#include "Runs/EngineFixSettings.h"
#include "Settings/RunSupport.h"
#include "utils/log/Logger.h"

#include <filesystem>
#include <stdexcept>

namespace {

bool FixRequested(ACheckSettingList& ioSettings, const char* inKey) {
    const CheckSettingValues setting = ioSettings.getSetting(inKey);
    return !setting.empty() && setting.fix != 0;
}

// Removes the file, when there is one, as the scope is left.
class RemoveOnExit {
  public:
    ~RemoveOnExit() {
        if (path.is_valid() && path.exists())
            path.remove();
    }
    UFileSpecCore path;
};

// The input flattened into a new file of the process's temporary folder;
// an invalid path when that failed (the fixes then go on on the input).
UFileSpecCore FlattenTransparency(ACheckSettingList& ioSettings, const UFileSpecCore& inFile,
                                  const std::string& inPassword) {
    ustring rgbName, rgbPath, cmykName, cmykPath, grayName, grayPath;
    ioSettings.getWorkingSpaceProfiles(rgbName, rgbPath, cmykName, cmykPath, grayName, grayPath);
    UFileSpecCore flattened;
    try {
        if (UFileSpecCore::temporary_folder(flattened) && flattened.make_unique_child("t", "")) {
            APDFLAPI::APDFLENGINE* engine = APDFLAPI::APDFLENGINE::instance();
            if (engine != nullptr &&
                engine->flattenTransparency(inFile, ustring(inPassword), flattened, rgbPath,
                                            cmykPath, grayPath, 1200, 300))
                return flattened;
        }
    } catch (const std::exception& e) {
        TS_LOG_WARN("PDFPreflight::fixFile") << e.what();
    }
    TS_LOG_WARN("PDFPreflight::fixFile")
        << "transparency of " << inFile.path() << " not flattened; fixing the file as it is";
    if (flattened.is_valid() && flattened.exists())
        flattened.remove();
    return UFileSpecCore();
}

} // namespace

bool TransparencyToFix(const umessage* inProfile) {
    std::shared_ptr<umessage> previous;
    if (inProfile == nullptr || !inProfile->get_message_ptr("previous_report", 0, previous) ||
        previous == nullptr)
        return false;
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; previous->get_message_ptr("problems", i, problem); ++i) {
        uint64_t fixes = 0;
        if (problem != nullptr && problem->what() == "Transparency" &&
            problem->value_count("fix", fixes) && fixes > 0)
            return true;
    }
    return false;
}

bool ApplyFixes(PDFPreflight& ioEngine, LPdfPDFDoc& ioDoc, const ustring& inJobName,
                std::vector<std::string>* outUnfinished) {
    ACheckSettingList& settings = ioEngine.settings();
    EngineFixSettings fixSettings(settings);
    PDFFixer fixer(ioDoc, fixSettings);
    // The document may be a flattened working copy: its title comes from
    // the input's name.
    fixer.SetDocumentName(inJobName);
    fixer.PlanFixes(ioEngine.transparencyFlattened());
    fixer.FixPages();
    fixer.FixSpreads();
    fixer.FixDocument();
    fixer.FixOutputIntents();

    const double size = fixer.boxes().PrinterMarkSize();
    // Marks are added to or removed from the pages' content page by page: a
    // page whose content was cut at the size limit keeps it, and the fix
    // fails for that page alone.
    std::vector<std::string> cutPages;
    if (size > 0) {
        // Marks an earlier run put in are renewed; otherwise they are added
        // when the missing marks are to be fixed.
        const umessage* profile = settings.boundProfile();
        const bool earlierMarks =
            profile != nullptr &&
            profile->has_number_at_path("previous_report/details/printerMarksSize");
        if (earlierMarks || FixRequested(settings, "PrinterMarksNotSet")) {
            PrinterMarkSettings marks;
            marks.jobStyle = settings.style();
            marks.offset = fixer.boxes().PrinterMarkOffset();
            marks.size = size;
            AddPrinterMarks(marks, ioDoc, inJobName, &cutPages);
        }
    } else if (FixRequested(settings, "PrinterMarksDetected")) {
        LPdfCatalog* catalog = ioDoc.GetCatalog();
        const int32_t pages = catalog != nullptr ? catalog->GetPageCount() : 0;
        LPdfFontEmbedding embedding(&ioDoc);
        for (int32_t i = 0; i < pages; ++i) {
            try {
                embedding.RemovePrinterMarksFromPage(i);
            } catch (const PdfDecodeCutError& e) {
                cutPages.push_back("page " + std::to_string(i + 1) + ": " + e.what());
            }
        }
    }
    for (const std::string& reason : cutPages)
        fixer.tally().Failed("PrinterMarks", reason);
    bool complete = true;
    for (const auto& [fix, entry] : fixer.tally().entries()) {
        if (entry.failed == 0)
            continue;
        complete = false;
        const std::string line =
            fix + ": " + (entry.messages.empty() ? std::string("failed") : entry.messages.front()) +
            (entry.failed > 1 ? " (" + std::to_string(entry.failed) + " times)" : std::string());
        TS_LOG_WARN("PDFPreflight::fixFile") << "fix not completed: " << line;
        if (outUnfinished != nullptr)
            outUnfinished->push_back(line);
    }
    return complete;
}

bool PDFPreflight::fixFile(const UFileSpecCore& file, const WTicketT& profile,
                           const UFileSpecCore& outputFolder, umessage& report) {
    EnsureEngineThreadInit();
    report.clear();
    SettingsBinding binding(mSettings, profile, SettingsBinding::kRun);
    UFileSpecCore output = outputFolder;
    output.append(file.name(true));
    RemoveOnExit flattened;
    RemoveOnExit staging;
    bool outputWritten = false;
    // The fixes that could not be completed: warnings of the fix report.
    std::vector<std::string> unfinished;
    const auto addWarnings = [&] {
        for (const std::string& line : unfinished)
            report.append<ustring>(kFixWarningsField, umessage_details::type_string, ustring(line),
                                   true);
    };
    // The re-check's renderer starts while the fixes are made (one the
    // re-check does not take is ended with the run); when post-processing
    // follows, the thumbnail's renderer too.
    APDFLAPI::StartedRendererHandle recheckAhead(StartInkRenderAhead(mSettings, false));
    if (mContext.bool_at_path_or("postProcessFollows", false))
        StartThumbnailRendererAhead();
    try {
        mTransparencyFlattened = TransparencyToFix(mSettings.boundProfile());
        UFileSpecCore working = file;
        const std::string password = ContextPassword(mContext);
        if (mTransparencyFlattened) {
            flattened.path = FlattenTransparency(mSettings, file, password);
            if (flattened.path.is_valid())
                working = flattened.path;
        }

        // The fixed copy is written under a name of its own in the output
        // folder and takes the output's name only once the document is
        // closed: an input that lies in the output folder is never written
        // while it is open.
        staging.path = outputFolder;
        if (!staging.path.make_unique_child("fixing", "pdf"))
            throw std::runtime_error("cannot write into the output folder " +
                                     outputFolder.path().str());
        {
            std::shared_ptr<LPdfPDFDoc> doc = OpenRunDocument(working, mContext);
            ApplyFixes(*this, *doc, file.name(false), &unfinished);
            if (!doc->SavePDFDocAs(staging.path))
                throw std::runtime_error("cannot write " + staging.path.path().str());
            doc->CloseDoc();
        }
        std::error_code error;
        std::filesystem::rename(staging.path.native_path(), output.native_path(), error);
        if (error)
            throw std::runtime_error("cannot write " + output.path().str() + ": " +
                                     error.message());
        outputWritten = true;
        report.add_string("fixedMedia", output.path());

        std::shared_ptr<LPdfPDFDoc> fixed = OpenRunDocument(output, mContext);
        const bool checked = RunPreflight(*this, *fixed, report, false);
        addWarnings();
        return checked;
    } catch (const std::exception& e) {
        ReportRunFailure(report, "PDFPreflight::fixFile", e);
        addWarnings();
        // The fixed file is there even though its check failed.
        if (outputWritten)
            report.add_string("fixedMedia", output.path());
        return false;
    }
}
