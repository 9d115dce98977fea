// The document-level checks (version, identification, the facts of the whole
// document, annotations, empty pages, file size) and the output-intent check,
// which also decides whether the document's PDF/X intent is the job's own
// process profile: the colour and image checks read that answer.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BOutputIntent.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "Base/PdfDate.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/FormatFileSize.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/StandardsHandler.h"
#include "utils/string/NumberText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

// A PDF version as a header names it: with its minor part ("1.4", "2.0"),
// a second decimal only when there is one ("1.45"), '.' whatever the
// process locale. A limit of zero (no version accepted), a number that
// prints as zero or one that is not finite is "0".
ustring VersionText(double inVersion) {
    if (!std::isfinite(inVersion) || std::fabs(inVersion) < 0.005)
        return ustring("0");
    const tsu::NumberText fixed(inVersion, std::chars_format::fixed, 2);
    std::string_view text = fixed.view();
    if (text.size() >= 4 && text[text.size() - 3] == '.' && text.back() == '0')
        text.remove_suffix(1); // "1.40" is "1.4", "2.00" is "2.0"
    return ustring(text);
}

constexpr const char* kPDFXSubtype = "GTS_PDFX";

// The annotation subtypes that print advertisements may not carry.
bool IsGWG2005InvalidAnnotation(std::string_view inSubtype) {
    static constexpr std::string_view kInvalid[] = {"FileAttachment", "Sound",     "Movie",
                                                    "Widget",         "Screen",    "PrinterMark",
                                                    "TrapNet",        "WaterMark", "3D"};
    return std::find(std::begin(kInvalid), std::end(kInvalid), inSubtype) != std::end(kInvalid);
}

bool ContainsWordIgnoringCase(const ustring& inText, std::string_view inLowerWord) {
    std::string lower = inText.str();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(inLowerWord) != std::string::npos;
}

// A fact of the document and the key that reports it.
using FlagKey = std::pair<bool, const ustring*>;

void AddKeysOfSetFlags(ProblemList& ioProblems, std::span<const FlagKey> inFlags) {
    for (const auto& [set, key] : inFlags)
        if (set)
            ioProblems.AddKey(*key);
}

bool AllZero(const std::array<uint8_t, 16>& inID) {
    return std::all_of(inID.begin(), inID.end(), [](uint8_t b) { return b == 0; });
}

// An annotation's area as a rectangle; unset when it covers nothing (no
// width, no height, or numbers that are not finite).
Rect2D AnnotationRect(const BAnnotationArea& inArea) {
    const double left = std::min(inArea.rect[0], inArea.rect[2]);
    const double bottom = std::min(inArea.rect[1], inArea.rect[3]);
    const double width = std::fabs(inArea.rect[2] - inArea.rect[0]);
    const double height = std::fabs(inArea.rect[3] - inArea.rect[1]);
    if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(width) ||
        !std::isfinite(height) || width == 0 || height == 0)
        return Rect2D::unset();
    return Rect2D(left, bottom, width, height);
}

} // namespace

void AJobChecker::CheckCutStreams() {
    const std::string limit = std::to_string(mState.decodedSizeCap);
    for (const BDocumentStructure::CutStream& cut : mState.cutStreams) {
        const bool onPage = cut.page >= 0 && cut.page < mState.pageCount;
        const std::string page = std::to_string(int64_t(cut.page) + 1);
        const std::string object = std::to_string(cut.object.mObjNum);
        ProblemDetails details;
        // What was not read is not checked: never a clean verdict, and
        // nothing a fix can mend.
        details.severity = 4;
        details.noFix = true;
        if (cut.object.IsValid() && onPage) {
            details.alternateText = 1;
            details.arguments = {ucomposed_string(ustring(object)), ucomposed_string(ustring(page)),
                                 ucomposed_string(ustring(limit))};
        } else if (cut.object.IsValid()) {
            details.alternateText = 2;
            details.arguments = {ucomposed_string(ustring(object)),
                                 ucomposed_string(ustring(limit))};
        } else if (onPage) {
            details.alternateText = 3;
            details.arguments = {ucomposed_string(ustring(page)), ucomposed_string(ustring(limit))};
        }
        ProblemRecord* record = mProblems.AddProblem(checkid::PDFLibFailed, details);
        BPageItem* item =
            onPage ? MakeAreaItem(cut.page, mBoxes.Record(cut.page).MediaBox, false) : nullptr;
        if (record != nullptr && item != nullptr)
            record->AddObject(any_ptr::PtrHolder<BPageItem>(item));
    }
}

void AJobChecker::CheckRepairedStreams() {
    for (const BDocumentStructure::RepairedStream& repair : mState.repairedStreams) {
        const bool onPage = repair.page >= 0 && repair.page < mState.pageCount;
        const std::string page = std::to_string(int64_t(repair.page) + 1);
        const std::string object = std::to_string(repair.object.mObjNum);
        ProblemDetails details;
        // A repair that kept the whole data is told; one where data may be
        // lost is never a clean verdict, and nothing a fix can mend.
        details.severity = repair.endMissing ? 4 : 2;
        details.noFix = true;
        if (repair.object.IsValid() && onPage) {
            details.alternateText = repair.endMissing ? 6 : 4;
            details.arguments = {ucomposed_string(ustring(object)),
                                 ucomposed_string(ustring(page))};
        } else if (repair.object.IsValid()) {
            details.alternateText = repair.endMissing ? 7 : 5;
            details.arguments = {ucomposed_string(ustring(object))};
        } else if (onPage) {
            details.alternateText = repair.endMissing ? 9 : 8;
            details.arguments = {ucomposed_string(ustring(page))};
        }
        ProblemRecord* record = mProblems.AddProblem(checkid::PDFLibFailed, details);
        BPageItem* item =
            onPage ? MakeAreaItem(repair.page, mBoxes.Record(repair.page).MediaBox, false)
                   : nullptr;
        if (record != nullptr && item != nullptr)
            record->AddObject(any_ptr::PtrHolder<BPageItem>(item));
    }
}

void AJobChecker::CheckRepairs() {
    for (const std::string& repair : mState.repairs) {
        ProblemDetails details;
        // The file is damaged; what was left out cannot be checked and no
        // fix brings it back, while every page that is there is checked.
        details.severity = 3;
        details.noFix = true;
        details.alternateText = 10;
        details.arguments = {ucomposed_string(ustring(repair))};
        mProblems.AddProblem(checkid::PDFLibFailed, details);
    }
}

void AJobChecker::CheckDocument() {
    const BDocumentStructure& state = mState;
    CheckCutStreams();
    CheckRepairedStreams();
    CheckRepairs();

    // Version: the classification's reported limit, or the limit of the
    // crossed level when it reports none, so the text never shows a number
    // that no setting holds.
    if (state.pdfVersion != 0) {
        for (const ustring* key : {&checkid::PDFVersionTooLow, &checkid::PDFVersionTooHigh}) {
            double limit = std::numeric_limits<double>::quiet_NaN();
            const int level = mSettings.classifyValue(*key, state.pdfVersion, &limit);
            if (level == 1)
                continue;
            if (std::isnan(limit))
                limit = mSettings.getSetting(*key).limitAt(level);
            ProblemDetails details(ucomposed_string(VersionText(state.pdfVersion)),
                                   ucomposed_string(VersionText(limit)));
            details.severity = level;
            if (limit == 0)
                details.alternateText = 1;
            mProblems.AddProblem(*key, details);
        }
    }

    ustring expectedPDFX;
    mSettings.getParameter(checkid::Setting_PDFXVersion, expectedPDFX);
    if (!expectedPDFX.empty()) {
        // PDF/X-1a:2001 files name the version of PDF/X-1 and the
        // conformance level apart.
        bool matches = !state.pdfxVersion.empty();
        if (matches && expectedPDFX == "PDF/X-1a:2001")
            matches =
                state.pdfxVersion == "PDF/X-1:2001" && state.pdfxConformance == "PDF/X-1a:2001";
        else if (matches)
            matches = state.pdfxVersion == expectedPDFX;
        if (!matches)
            mProblems.AddProblem(checkid::PDFXVersionKeyDoesNotMatch,
                                 ProblemDetails(ucomposed_string(expectedPDFX)));
    }

    if (state.title.empty())
        mProblems.AddKey(checkid::PDFTitleAbsent);
    if (!IsValidPdfDate(state.creationDate))
        mProblems.AddKey(checkid::PDFCreationDateAbsent);
    if (!IsValidPdfDate(state.modificationDate))
        mProblems.AddKey(checkid::PDFModificationDateAbsent);

    const FlagKey plainFacts[] = {
        {state.containsLZWCompression, &checkid::ContainsLZWCompression},
        {state.containsASCIICompression, &checkid::ContainsASCIICompression},
        {state.halftonePhaseSet, &checkid::HalftonePhaseSet},
        {state.underColourRemovalSet, &checkid::UnderColourRemovalSet},
        {state.blackGenerationSet, &checkid::BlackGenerationSet},
        {state.embeddedPostScript, &checkid::EmbeddedPostScript},
        {state.usesRGBBlendingColourspace, &checkid::UsesRGBBlendingColourspace},
        {state.viewerPreferences, &checkid::ViewerPreferences},
        {state.missingTrailerID, &checkid::MissingTrailerID},
        {state.containsRawStreams, &checkid::ContainsRawStreams},
        {state.compressedMetaDataDetected, &checkid::CompressedMetaDataDetected},
        {state.invalidXMP, &checkid::InvalidXMP},
        {state.objectLevelCompression, &checkid::ObjectLevelCompression},
        {state.unknownObjects, &checkid::UnknownObjects},
        {state.pageScalingSpecified, &checkid::PageScalingSpecified},
    };
    AddKeysOfSetFlags(mProblems, plainFacts);

    // Two pages make one spread file where a destination wants spreads.
    if (state.pageCount > 1 && !(RequiresDPSFiles() && state.pageCount == 2)) {
        ProblemRecord* record = mProblems.AddProblem(
            checkid::PDFMultiPage,
            ProblemDetails(ucomposed_string(ustring::format("%d", int(state.pageCount)))));
        if (record != nullptr && record->fix() != 0)
            record->setAlternateText(1);
    }

    // A file that stays locked cannot be checked further: that is a fault.
    if (state.hasSecurity)
        mProblems.AddProblem(checkid::PDFHasSecurity, ProblemDetails(state.isLocked ? 4 : 0));

    if (ContainsWordIgnoringCase(state.producer, "pdfwriter"))
        mProblems.AddKey(checkid::PDFWriter);
    if (state.creator.empty())
        mProblems.AddKey(checkid::EmptyCreator);
    if (state.producer.empty())
        mProblems.AddKey(checkid::EmptyProducer);

    const uint64_t bytes = mFile.size();
    const int sizeLevel =
        mSettings.classifyValue(checkid::PDFFileSize, double(bytes) / kBytesPerMegabyte, nullptr);
    if (sizeLevel != 1) {
        ProblemDetails details(FormatFileSize(bytes));
        details.severity = sizeLevel;
        mProblems.AddProblem(checkid::PDFFileSize, details);
    }

    if (state.pdfRotated)
        mProblems.AddKey(checkid::PDFRotated);
    if (state.trappingState == 0)
        mProblems.AddKey(checkid::PDFTrapped);
    else if (state.trappingState == 1)
        mProblems.AddKey(checkid::PDFNotTrapped);
    else
        mProblems.AddKey(checkid::PDFTrappingNotDefined);

    for (const auto& [page, areas] : state.annotationAreas) {
        for (const BAnnotationArea& area : areas) {
            const bool invalid = IsGWG2005InvalidAnnotation(area.subtype);
            const Rect2D rect = AnnotationRect(area);
            if (rect.is_unset()) {
                if (invalid)
                    mProblems.AddKeyOnce(checkid::GWG2005InvalidAnnotations);
                continue;
            }
            BPageItem* item = MakeAreaItem(page, rect, true);
            ReportSimpleProblem(checkid::Annotations, item);
            if (area.subtype == "Widget")
                ReportSimpleProblem(checkid::FormFields, item);
            if (invalid)
                mProblems.AddKey(checkid::GWG2005InvalidAnnotations);
        }
    }

    const FlagKey interactiveFacts[] = {
        {state.layersInPDF, &checkid::LayersInPDF},
        {state.javaScripts, &checkid::JavaScripts},
        {state.embeddedFiles, &checkid::EmbeddedFiles},
        {state.alternatePresentations, &checkid::AlternatePresentations},
        {state.streamsReferringToExternalFiles, &checkid::StreamsReferringToExternalFiles},
        {state.formFields, &checkid::FormFields},
        {state.fieldActions || state.openAction || state.documentActions || state.annotationActions,
         &checkid::Actions},
        {state.preSeparatedPages, &checkid::PreSeparatedPages},
    };
    AddKeysOfSetFlags(mProblems, interactiveFacts);

    // Empty pages: a page without a visible item, or without one inside its
    // trim box when what lies outside the print area is itself judged. Items
    // of no page (-1), of the document (-2) or of a page the document does
    // not have mark nothing.
    if (mSettings.getSeverity(checkid::ContainsEmptyPages) > 1 && state.pageCount > 0) {
        const size_t pages = size_t(state.pageCount);
        std::vector<bool> empty(pages, true);
        std::vector<bool> trimEmpty(pages, true);
        for (const std::shared_ptr<BPageItem>& item : state.pageItems) {
            if (!item || !item->leavesInk || item->pageIndex < 0 ||
                size_t(item->pageIndex) >= pages)
                continue;
            empty[size_t(item->pageIndex)] = false;
            if (item->overlapsTrim)
                trimEmpty[size_t(item->pageIndex)] = false;
        }
        const bool someTrimEmpty =
            std::find(trimEmpty.begin(), trimEmpty.end(), true) != trimEmpty.end();
        const bool someEmpty = std::find(empty.begin(), empty.end(), true) != empty.end();
        if (someTrimEmpty && (OutOfPrintAreaSetting().severity != 0 || someEmpty))
            mProblems.AddKey(checkid::ContainsEmptyPages);
    }

    if (state.hasUnequalPageSizes)
        mProblems.AddKey(checkid::HasUnequalPageSizes);
}

void AJobChecker::CheckOutputIntent() {
    mOutputIntentMatches = false;
    bool requested = false;
    const ICCProfileRecord& process = mSettings.getProcessProfile(requested);
    ustring standard;
    mSettings.getParameter(checkid::Setting_Standard, standard);
    const StandardsHandler& standards = mSettings.standards();

    // An intent whose profile the standard does not hold: when the fix will
    // write the job's profile into the intent, the profile found now is
    // only worth a warning. Resolved once, not per intent.
    ProblemDetails notRecommended;
    if (!standard.empty() && mInitialRun) {
        const CheckSettingValues replace =
            mSettings.getSetting(checkid::PDFXOutputIntentDoesNotMatchCustomProfile);
        if (!replace.empty() && replace.fix != 0)
            notRecommended.severity =
                mSettings.getSeverity(checkid::PDFXOutputIntentNotRecommendedICCProfile) == 4 ? 3
                                                                                              : 0;
    }
    const ProblemDetails mismatch(FormatQuotedItem(process.description, process.path));

    bool anyPDFX = false;
    for (const std::shared_ptr<BOutputIntent>& intent : mState.outputIntents) {
        if (!intent || intent->subtype != kPDFXSubtype)
            continue;
        anyPDFX = true;
        if (!intent->hasProfile) {
            mProblems.AddKey(checkid::PDFXOutputIntentIsNotICCBased);
            continue;
        }
        if (AllZero(process.profileID) || process.profileID == intent->profile.id)
            mOutputIntentMatches = true;
        else
            mProblems.AddProblem(checkid::PDFXOutputIntentDoesNotMatchCustomProfile, mismatch);
        if (!standard.empty() && !standards.isGWGProfile(standard, intent->profile.id))
            mProblems.AddProblem(checkid::PDFXOutputIntentNotRecommendedICCProfile, notRecommended);
    }
    mProblems.AddKey(anyPDFX ? checkid::PDFXOutputIntentIsSpecified
                             : checkid::PDFXOutputIntentIsNotSpecified);

    // The profile a fix would write must itself suit the standard.
    if (mInitialRun && !standard.empty()) {
        bool wanted = false;
        bool processSwitch = false;
        const ICCProfileRecord& written =
            mSettings.style() == "mono" ? mSettings.getGrayProcessProfile(wanted)
                                        : mSettings.getCMYKProcessProfile(wanted, processSwitch);
        if (wanted && !standards.isGWGProfile(standard, written.profileID))
            if (ProblemRecord* record =
                    mProblems.AddKey(checkid::PDFXOutputIntentNotRecommendedICCProfile))
                record->setAlternateText(1);
    }
}

bool AJobChecker::RequiresDPSFiles() const {
    const WTicketT* ticket = mSettings.profile();
    if (ticket == nullptr)
        return false;
    const uint64_t count = ticket->destinationCount();
    for (uint64_t i = 0; i < count; ++i) {
        const std::shared_ptr<umessage> destination = ticket->destination(i);
        bool spreads = false;
        if (destination && destination->get_bool("requires2DPSFiles", 0, spreads) && spreads)
            return true;
    }
    return false;
}
