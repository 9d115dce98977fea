// The page, spread and output-intent passes.
#include "Fixing/PDFFixer.h"

#include "Analyse/BOutputIntent.h"
#include "Analyse/FBI.h"
#include "Analyse/PageBoxAreas.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Fixing/CPdfColorFixer.h"
#include "Fixing/FixWalkMemo.h"
#include "Fixing/HighResolutionImages.h"
#include "Fixing/ImagePlacements.h"
#include "Fixing/ImageResampler.h"
#include "Fixing/PageBoxFixes.h"
#include "Fixing/PrintAreaRemoval.h"
#include "Gfx/FMGraphicState.h"
#include "IO/PdfDecodeCut.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileStreams.h"
#include "Resource/Resources/LPdfResources.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <cmath>

namespace {

// The problems whose fix needs the colour conversion of the whole document.
constexpr const char* kColourConversionKeys[] = {
    "DeviceRGBColourSpaceUsed",
    "CalRGBColourSpaceUsed",
    "ICCBasedRGBUsed",
    "LabColourSpaceUsed",
    "DeviceGrayWithNoOutputIntent",
    "DeviceGrayUsedInCMYKJobs",
    "CalGrayColourSpaceUsed",
    "ICCBasedGrayUsed",
    "DeviceCMYKUsedInGrayscale",
    "SeparationImagesCustom",
    "ICCBasedCMYKImage",
    "InkWeightTAC",
    "DeviceCMYKVectorWithNoOutputIntent",
    "DeviceCMYKImageWithNoOutputIntent",
    "ICCBasedCMYKVector",
    "MaxSpotsUsed",
    "SpotAlternateNotDevice",
    "ImageNotJPEGEncoded",
    "ImageJPEGEncoded",
    "ContainsJPEG2000Compression",
    "ContainsJBIG2Compression",
    "CMYKBlackUsedInGrayscale",
};

// The page's resources, or resources without a dictionary for a page that
// has none, pushed for the scope.
class StPageResources {
  public:
    StPageResources(FM::GraphicState& ioTracker, LPdfPage& inPage) : mTracker(ioTracker) {
        std::shared_ptr<LPdfResources> resources = inPage.GetResources();
        if (!resources)
            resources = LPdfResources::NewResources(inPage.GetDoc(), TPdfElement<LPdfDict>(),
                                                    inPage.GetPageDict());
        mTracker.PushResources(resources);
    }
    ~StPageResources() { mTracker.PopResources(); }
    StPageResources(const StPageResources&) = delete;
    StPageResources& operator=(const StPageResources&) = delete;

  private:
    FM::GraphicState& mTracker;
};

LPdfPage& PageAt(LPdfCatalog& inCatalog, int32_t inIndex) {
    LPdfPage* page = inCatalog.GetPageAt(inIndex);
    if (page == nullptr)
        throw std::runtime_error("page " + std::to_string(inIndex + 1) + " cannot be read");
    return *page;
}

// Images shown above the plan's resolution are resampled once each, to the
// lowest resolution any placement gives them: the placements of every page
// are gathered first, through forms with their Matrix and the CTM that
// places them, so a form's image is judged where it is shown and an image
// shared between pages keeps what its largest placement needs.
void ResizeHighResolutionImages(PDFFixer& ioFixer, LPdfCatalog& inCatalog) {
    const FixPlan& plan = ioFixer.plan();
    FixTally& tally = ioFixer.tally();
    ImagePlacements placements;
    const int32_t pageCount = inCatalog.GetPageCount();
    for (int32_t i = 0; i < pageCount; ++i) {
        placements.AddPage(PageAt(inCatalog, i));
        boost::this_thread::interruption_point();
    }
    ResampleSession session;
    const bool resampled =
        ResizePlacedImages(placements, plan.resolutionLimit, plan.jpegMode == 1, &session);
    tally.Outcome("HighResolutionImages", resampled);
    tally.Count("images resized", session.resized);
    for (const auto& [reason, n] : session.refused)
        tally.Count("images refused: " + reason, n);
}

} // namespace

void PDFFixer::FixPages() {
    bool convert = false;
    for (const char* key : kColourConversionKeys) {
        if (mFixableProblems.count(key) != 0 && IsFixRequested(key)) {
            convert = true;
            break;
        }
    }
    LPdfCatalog* catalog = mDocument.GetCatalog();
    const int32_t pageCount = catalog->GetPageCount();

    if (mFixableProblems.count("OutOfPrintArea") != 0) {
        const FixSetting setting = mSettings.getSetting("OutOfPrintArea");
        if (setting.exists() && setting.fix != 0)
            RemoveOutsidePrintArea(std::trunc(setting.parameterValue) != 0);
    }

    if (convert)
        ConvertColours();

    for (int32_t i = 0; i < pageCount; ++i) {
        LPdfPage& page = PageAt(*catalog, i);
        FM::GraphicState tracker;
        StPageResources pushed(tracker, page);
        FixPageContent(page, tracker);
    }
    // Every painting of a removed XObject is gone now: its entries follow.
    walkMemo().RemoveDroppedEntries();
    if (mPlan.resolutionLimit > 0)
        ResizeHighResolutionImages(*this, *catalog);
    // The fonts whose text all became outlines leave the resources.
    if (!mPlan.outlineFontTypes.empty()) {
        const int64_t removed = walkMemo().fontSweep.Sweep(mDocument);
        mTally.Outcome("UnusedFonts", removed > 0);
        mTally.Count("removed: unused font entries", removed);
    }
    mDocument.ResetFontManager();
}

void PDFFixer::RemoveOutsidePrintArea(bool trim) {
    LPdfCatalog* catalog = mDocument.GetCatalog();
    const int32_t pageCount = catalog->GetPageCount();
    for (int32_t i = 0; i < pageCount; ++i) {
        LPdfPage& page = PageAt(*catalog, i);
        // A damaged box counts as missing, as in the check.
        const PageBoxRecord& boxes = mBoxes->Record(i);
        const Rect2D area = trim ? TrimBoxOrBaseOf(boxes) : BleedBoxOrBaseOf(boxes);
        if (area.is_unset())
            continue;
        TS_LOG_DEBUG("PDFFixer::RemoveOutsidePrintArea")
            << "page " << (i + 1) << ": print area " << (trim ? "TrimBox" : "BleedBox");
        FM::GraphicState tracker;
        PrintAreaCounts counts;
        try {
            StPageResources pushed(tracker, page);
            RemoveObjectsOutsidePrintArea(area, page, tracker, counts);
        } catch (const PdfDecodeCutError& e) {
            // The page keeps its content; the next page goes on.
            TS_LOG_WARN("PDFFixer::RemoveOutsidePrintArea") << e.what();
            mTally.Failed("PrintArea", e.what());
            continue;
        }
        // A page counts as changed only when something left it.
        mTally.Outcome("PrintArea",
                       counts.objectsRemoved + counts.pathsEnded + counts.textOperatorsRemoved > 0);
        mTally.Count("removed outside the print area: objects", counts.objectsRemoved);
        mTally.Count("removed outside the print area: paths", counts.pathsEnded);
        mTally.Count("removed outside the print area: text operators", counts.textOperatorsRemoved);
        boost::this_thread::interruption_point();
    }
}

void PDFFixer::ConvertColours() {
    CPdfColorFixer colourFixer(mDocument, mPlan);
    if (!colourFixer.ConfigureFromPlan()) {
        mTally.Failed("ColourConversion", "no output colour space can be made from the process "
                                          "profile; no colour was converted");
        return;
    }
    colourFixer.ConvertDocument();
    // An object whose data was cut at the size limit was left as it was:
    // the conversion failed for it.
    for (const std::string& reason : colourFixer.GetCutObjects()) {
        TS_LOG_WARN("PDFFixer::ConvertColours") << reason;
        mTally.Failed("ColourConversion", reason);
    }
    // Conversion data is made for a colour space only when colours of it
    // are converted; an assignment replaces the space without data.
    const int64_t changes = colourFixer.GetConvDataMade() + colourFixer.GetAssignments();
    if (changes > 0 || colourFixer.GetCutObjects().empty())
        mTally.Outcome("ColourConversion", changes > 0);
    mTally.Count("colour conversion: colour spaces converted", colourFixer.GetConvDataMade());
    mTally.Count("colour conversion: colour spaces assigned", colourFixer.GetAssignments());
}

void PDFFixer::FixSpreads() {
    LPdfCatalog* catalog = mDocument.GetCatalog();
    const int32_t pageCount = catalog->GetPageCount();
    for (int32_t i = 0; i < pageCount; ++i) {
        LPdfPage& page = PageAt(*catalog, i);
        FBI::ProblemListAccess access(mSettings.pageBoxSettings());
        Rect2D art, trim, bleed, media, crop;
        mBoxes->CheckArtBox(true, i, art, access);
        mBoxes->CheckTrimAndBleedBoxes(true, i, trim, bleed, media, access);
        mBoxes->CheckCropBox(true, i, media, crop, access);
        FBI::AlignBoxes(media, bleed, trim, crop);
        mTally.Outcome("PageBoxes",
                       WritePageBoxes(page, mBoxes->Record(i), art, trim, bleed, media, crop));
    }

    if (mFixableProblems.count("DoublePageSpread") != 0) {
        // Only a one-page document is a spread this fix can split.
        if (SplitSpread(mDocument))
            mTally.Applied("DoublePageSpread");
        else
            mTally.Failed("DoublePageSpread", "not split: the document has " +
                                                  std::to_string(pageCount) +
                                                  " pages, the split needs exactly one");
    }
}

void PDFFixer::FixOutputIntents() {
    if (mPlan.hasOutputIntents && IsFixRequested("PDFXOutputIntentIsSpecified")) {
        mTally.Outcome("OutputIntent",
                       mDocument.GetCatalog()->GetCatalogDict()->RemoveKey("OutputIntents"));
        return;
    }
    if (!AddPDFXOutputIntent())
        return;
    const UICCUtils::ProfilePtr& profile = mPlan.processProfile();
    if (!profile) {
        mTally.Failed("OutputIntent", "the process profile cannot be read");
        return;
    }
    UICCUtils::SaveOutputIntent(&mDocument, profile);
    mTally.Applied("OutputIntent");
}

bool PDFFixer::AddPDFXOutputIntent() {
    if (!mPlan.hasOutputIntents) {
        return IsFixRequested("PDFXOutputIntentIsNotSpecified") ||
               (mPaintedDeviceGray && IsFixRequested("DeviceGrayWithNoOutputIntent")) ||
               (mPaintedDeviceCMYKImage && IsFixRequested("DeviceCMYKImageWithNoOutputIntent")) ||
               (mPaintedDeviceCMYK && IsFixRequested("DeviceCMYKVectorWithNoOutputIntent"));
    }
    if (IsFixRequested("PDFXOutputIntentDoesNotMatchCustomProfile"))
        return true;
    if (!IsFixRequested("PDFXOutputIntentIsNotICCBased"))
        return false;
    BOutputIntentList intents;
    ReadOutputIntents(mDocument, &intents);
    for (const auto& intent : intents) {
        if (intent && intent->subtype == "GTS_PDFX" && intent->hasProfile)
            return false;
    }
    return true;
}
