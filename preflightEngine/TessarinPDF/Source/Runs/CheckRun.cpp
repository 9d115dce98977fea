/*
 * Runs one check of a PDF and writes its findings into a report record. checkFile binds the
 * profile and opens the document, then RunPreflight wires the page boxes, the checker and the
 * report into callbacks that the document analysis calls. The checks run on the state which that
 * analysis filled, and the report sections follow from both. A thread-local chain of observers can
 * adjust a run before its analysis and look at the checker after its report.
 */
#include "Runs/CheckRun.h"

#include "APDFLAPI/StartedRenderers.h"
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "Analyse/PageBoxAreas.h"
#include "Analyse/StructureReport.h"
#include "Checks/AJobChecker.h"
#include "Checks/InkCoverageRender.h"
#include "Document/LPdfPDFDoc.h"
#include "Metadata/DocumentFacts.h"
#include "PDFPreflight.h"
#include "Settings/EnginePageBoxJob.h"
#include "Settings/RunSupport.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <memory>
#include <utility>

namespace {

// Head of this thread's observer chain; each observer remembers the one it covered, so runs on
// other threads are not seen.
thread_local ScopedCheckRunObserver* tCheckRunObserver = nullptr;

// "pages" element: the media box always, the other boxes the page has;
// each as left, bottom, width, height.
void AppendPageBoxes(const PageBoxRecord& inPage, umessage& ioReport) {
    auto entry = std::make_shared<umessage>();
    const auto put = [&](const char* inName, const Rect2D& inBox, bool inAlways) {
        if (!inAlways && inBox.is_unset())
            return;
        // Four values are appended under one name: a box at 0, 0 of 595 by 842 becomes the list 0,
        // 0, 595, 842.
        for (double value : {inBox.x, inBox.y, inBox.width, inBox.height})
            entry->append<double>(inName, umessage_details::type_double, value, true);
    };
    put("mediaBox", inPage.MediaBox, true);
    put("cropBox", inPage.CropBox, false);
    put("artBox", inPage.ArtBox, false);
    put("trimBox", inPage.TrimBox, false);
    put("bleedBox", inPage.BleedBox, false);
    ioReport.append<umessage>("pages", umessage_details::type_message, entry, true);
}

} // namespace

ScopedCheckRunObserver::ScopedCheckRunObserver(Observer inObserver, Preparation inPreparation)
    : mObserver(std::move(inObserver)), mPreparation(std::move(inPreparation)),
      mOuter(tCheckRunObserver) {
    tCheckRunObserver = this;
}

ScopedCheckRunObserver::~ScopedCheckRunObserver() {
    // Puts the covered observer back, which is right only if observers end in reverse order of
    // their making, as scoped locals do.
    tCheckRunObserver = mOuter;
}

void ScopedCheckRunObserver::Notify(const AJobChecker& inChecker, const CheckRunTimes& inTimes) {
    if (tCheckRunObserver != nullptr && tCheckRunObserver->mObserver)
        tCheckRunObserver->mObserver(inChecker, inTimes);
}

void ScopedCheckRunObserver::Prepare(AJobChecker& ioChecker, AnalysisOptions& ioOptions) {
    // An inner observer without a preparation hides the outer one's; the call is not passed
    // outwards.
    if (tCheckRunObserver != nullptr && tCheckRunObserver->mPreparation)
        tCheckRunObserver->mPreparation(ioChecker, ioOptions);
}

bool RunPreflight(PDFPreflight& ioEngine, LPdfPDFDoc& ioDoc, umessage& ioReport, bool inInitialRun,
                  const std::function<void(const BDocumentStructure&)>& inInspect) {
    const auto start = std::chrono::steady_clock::now();
    ACheckSettingList& settings = ioEngine.settings();
    bool requested = false;
    AnalysisOptions options;
    options.processProfilePath = settings.getProcessProfile(requested).path.str();

    BDocumentStructure state;
    EnginePageBoxSettings boxSettings(settings);
    FBI boxes(ioDoc, boxSettings);
    // Declared after the state and the boxes it is given, so it is destroyed before them.
    AJobChecker checker(ioEngine.context(), ioDoc.GetFileSpec(), inInitialRun, state, boxes,
                        settings);
    const WTicketT* profile = settings.profile();
    const bool hasDestinations = profile != nullptr && profile->destinationCount() > 0;

    // The steps capture locals by reference, so the options must not be used after this function
    // returns.
    options.firstPassPage = [&](int32_t inPage) {
        // The exception thrown here is not a std::exception, so the handler in checkFile does not
        // turn a cancelled job into a failure report.
        boost::this_thread::interruption_point();
        AppendPageBoxes(boxes.Record(inPage), ioReport);
    };
    options.afterFirstPass = [&] { checker.StartInkCoverage(); };
    options.readDocumentInfo = [&](LPdfPDFDoc& inDoc, BDocumentStructure& ioState) {
        ReadDocumentInfo(ioEngine.units(), inDoc, ioState, ioReport);
    };
    options.secondPassPage = [&](int32_t inPage, Rect2D& ioTrim, Rect2D& ioBleed) {
        boost::this_thread::interruption_point();
        const PageBoxRecord& page = boxes.Record(inPage);
        // With no base box set, the values passed in stay as they are.
        if (!BaseBoxOf(page).is_unset()) {
            ioTrim = TrimBoxOrBaseOf(page);
            ioBleed = BleedBoxOrBaseOf(page);
        }
        // The boxes the destinations ask for, as the page-group check left
        // them.
        if (hasDestinations) {
            // Trim and bleed are replaced independently: if the checker has only a trim rectangle,
            // the bleed keeps the page's own box.
            if (!checker.TrimRect().is_unset())
                ioTrim = checker.TrimRect();
            if (!checker.BleedRect().is_unset())
                ioBleed = checker.BleedRect();
        }
    };
    // Must come before the renderer is started, because a preparation may supply a separation
    // source, and then no renderer is needed.
    ScopedCheckRunObserver::Prepare(checker, options);
    // The ink render's renderer starts now, so that its start-up overlaps
    // the first pass; the render takes it over once the pass is done. One
    // the run did not take is ended with the run.
    APDFLAPI::StartedRendererHandle ahead(
        checker.HasSeparationSource() ? 0 : StartInkRenderAhead(settings, inInitialRun));
    AnalyseDocument(ioDoc, state, options);

    const auto analysed = std::chrono::steady_clock::now();
    // Needs the finished analysis; the result is held back until the report is written and the
    // observer has been told.
    const bool result = checker.RunAllChecks();
    const auto checked = std::chrono::steady_clock::now();
    WriteStructureReport(state, ioReport);
    WritePageAreas(ioReport, checker);
    WriteFixReport(checker, ioReport);
    // Time spent in this callback counts towards the report time.
    if (inInspect)
        inInspect(state);
    const auto seconds = [](auto inFrom, auto inTo) {
        return std::chrono::duration<double>(inTo - inFrom).count();
    };
    CheckRunTimes times;
    times.analysis = seconds(start, analysed);
    times.checks = seconds(analysed, checked);
    times.report = seconds(checked, std::chrono::steady_clock::now());
    ScopedCheckRunObserver::Notify(checker, times);
    return result;
}

bool PDFPreflight::checkFile(const UFileSpecCore& file, const WTicketT& profile, umessage& report,
                             bool initialRun) {
    EnsureEngineThreadInit();
    report.clear();
    // Holds the profile in the settings list until the function is left, so the run and its
    // failure report both happen while it is bound.
    SettingsBinding binding(mSettings, profile, SettingsBinding::kRun);
    try {
        std::shared_ptr<LPdfPDFDoc> doc = OpenRunDocument(file, mContext);
        return RunPreflight(*this, *doc, report, initialRun);
    } catch (const std::exception& e) {
        // The first pass may already have added page boxes to the report by now.
        ReportRunFailure(report, "PDFPreflight::checkFile", e);
        return false;
    }
}
