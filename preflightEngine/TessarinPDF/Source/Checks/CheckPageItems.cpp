// The walk over every page item of the document: each item's colours,
// pattern colours and shading through the colour-space checks, its lines,
// flatness, transfer, screen, transparency, rich black and overprint mode,
// the per-item checks of its kind (text runs, vectors, images, PostScript),
// reference XObjects, rendering intents and whether it reaches off its page; after the walk the
// number of images on each page.
#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "Analyse/Quad2D.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/ColourCheckSettings.h"
#include "Checks/ItemChecks.h"
#include "Settings/BCheckSettingList.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// The single settings of the item walk, resolved once per run in this
// order before the shared colour settings. A key the profile does not set
// resolves to an empty record, which counts as absent.
struct ItemCheckSettings {
    TextSizeChecks text; // solid, screened, separated, then the knockouts
    CheckSettingValues solidLineTooSmall;
    CheckSettingValues screenedLineTooSmall;
    CheckSettingValues separatedLineTooSmall;
    CheckSettingValues maxFlatness;
    CheckSettingValues minFlatness;
    CheckSettingValues maxBlackOnText;
    CheckSettingValues maxBlackOnVector;
    CheckSettingValues transparency;
    CheckSettingValues tooManyPointsOnPath;
};

ItemCheckSettings ResolveItemCheckSettings(ACheckSettingList& ioSettings) {
    ItemCheckSettings s;
    s.text.settings[TextSizeChecks::kSolid] = ioSettings.getSetting(checkid::SolidTextTooSmall);
    s.text.settings[TextSizeChecks::kScreened] =
        ioSettings.getSetting(checkid::ScreenedTextTooSmall);
    s.text.settings[TextSizeChecks::kSeparated] =
        ioSettings.getSetting(checkid::SeparatedTextTooSmall);
    s.solidLineTooSmall = ioSettings.getSetting(checkid::SolidLineTooSmall);
    s.screenedLineTooSmall = ioSettings.getSetting(checkid::ScreenedLineTooSmall);
    s.separatedLineTooSmall = ioSettings.getSetting(checkid::SeparatedLineTooSmall);
    s.maxFlatness = ioSettings.getSetting(checkid::MaxFlatness);
    s.minFlatness = ioSettings.getSetting(checkid::MinFlatness);
    s.text.settings[TextSizeChecks::kOnePlate] =
        ioSettings.getSetting(checkid::MinTextSizeFor1PlateKnockout);
    s.text.settings[TextSizeChecks::kTwoPlate] =
        ioSettings.getSetting(checkid::MinTextSizeFor2PlateKnockout);
    s.text.settings[TextSizeChecks::kWhite] =
        ioSettings.getSetting(checkid::MinTextSizeForWhiteKnockout);
    s.maxBlackOnText = ioSettings.getSetting(checkid::MaxBlackOnText);
    s.maxBlackOnVector = ioSettings.getSetting(checkid::MaxBlackOnVector);
    s.transparency = ioSettings.getSetting(checkid::Transparency);
    s.tooManyPointsOnPath = ioSettings.getSetting(checkid::TooManyPointsOnPath);
    return s;
}

// Details of a crossed limit: the limit with two decimals as the argument,
// the level as the severity.
ProblemDetails LimitDetails(double inLimit, int inLevel) {
    ProblemDetails details(ucomposed_string(ustring::from_double(inLimit, 2)));
    details.severity = inLevel;
    return details;
}

// Some placement of the item is not wholly inside the box (shared edges
// count as inside; an unset placement box counts as outside).
bool ReachesOff(const BPageItem& inItem, const Rect2D& inBox) {
    for (const tsu::Matrix2D& placement : inItem.placements) {
        const Rect2D bounds =
            Quad2D::fromRectAndMatrix(placement, inItem.width, inItem.height).boundingRect();
        if (bounds.is_unset() || bounds.extends_beyond(inBox, 0))
            return true;
    }
    return false;
}

} // namespace

void AJobChecker::CheckPageItems() {
    ItemCheckSettings single = ResolveItemCheckSettings(mSettings);
    const ColourCheckSettings colours = ResolveColourCheckSettings(mSettings);
    const bool mono = mSettings.style() == "mono";

    // Items of no page, of the document level and of pages past the
    // document's count (only a damaged model gives those) count on no page.
    std::vector<int32_t> imagesPerPage(size_t(std::max<int32_t>(mState.pageCount, 0)), 0);
    const auto pageSlot = [&](int32_t inPage) -> int32_t* {
        if (inPage < 0 || size_t(inPage) >= imagesPerPage.size())
            return nullptr;
        return &imagesPerPage[size_t(inPage)];
    };
    bool first = true;
    int32_t currentPage = -1;
    Rect2D mediaBox = Rect2D::unset();
    // The once-per-run keys, so that their look-up is not made per item.
    bool opiNoted = false;
    bool offPageNoted = false;

    for (const std::shared_ptr<BPageItem>& held : mState.pageItems) {
        if (!held)
            continue;
        BPageItem& item = *held;

        // 1. The media box of the item's page; none off the document's pages.
        if (first || item.pageIndex != currentPage) {
            first = false;
            currentPage = item.pageIndex;
            mediaBox = pageSlot(currentPage) != nullptr ? mBoxes.Record(currentPage).MediaBox
                                                        : Rect2D::unset();
        }

        // 2. Colours, and the line of a stroke in a colour of its own.
        BColour* fill = item.SolidFillColour();
        BColour* stroke = item.SolidStrokeColour();
        if (fill != nullptr)
            CheckColour(colours, &item, *fill);
        if (stroke != nullptr) {
            CheckColour(colours, &item, *stroke);
            if (fill == nullptr || stroke != fill) {
                if (item.lineWidth < 0.25)
                    ReportSimpleProblem(checkid::Hairline, &item);
                const int32_t inkClass = stroke->colourSpace != nullptr
                                             ? stroke->colourSpace->InkClass(stroke->components)
                                             : 0;
                const CheckSettingValues* line = inkClass == 1   ? &single.solidLineTooSmall
                                                 : inkClass == 2 ? &single.screenedLineTooSmall
                                                 : inkClass == 3 ? &single.separatedLineTooSmall
                                                                 : nullptr;
                const ustring& lineKey = inkClass == 1   ? checkid::SolidLineTooSmall
                                         : inkClass == 2 ? checkid::ScreenedLineTooSmall
                                                         : checkid::SeparatedLineTooSmall;
                if (line != nullptr && !line->empty()) {
                    double limit = 0;
                    const int level = ClassifyItemValue(mSettings, *line, item.lineWidth, limit);
                    if (level > 1)
                        ReportProblem(lineKey, &item, LimitDetails(limit, level));
                }
            }
        }

        // 3. Flatness, when the content sets it.
        if (item.flatness > 0) {
            const std::pair<const CheckSettingValues*, const ustring*> tests[] = {
                {&single.minFlatness, &checkid::MinFlatness},
                {&single.maxFlatness, &checkid::MaxFlatness}};
            for (const auto& [setting, key] : tests) {
                double limit = 0;
                const int level = ClassifyItemValue(mSettings, *setting, item.flatness, limit);
                if (level > 1)
                    ReportProblem(*key, &item, LimitDetails(limit, level));
            }
        }

        // 4. Transfer functions and halftone screens of its own.
        if (item.customTransfer)
            ReportSimpleProblem(checkid::CustomTransfer, &item);
        if (item.customHalftone)
            ReportSimpleProblem(checkid::CustomScreen, &item);

        // 5. Transparency; a setting that would flatten it only on a
        // destination's request leaves the profile's own finding unfixed.
        if (item.transparency && !single.transparency.empty()) {
            ProblemDetails details;
            details.noFix =
                single.transparency.fix == 2 && !single.transparency.hasDestinationSource();
            ReportProblem(checkid::Transparency, &item, details);
        }

        // 6. Pattern colours and the shading.
        if (BColour* pattern = item.PatternFillColour())
            CheckPatternColour(colours, *pattern, &item);
        if (BColour* pattern = item.PatternStrokeColour())
            CheckPatternColour(colours, *pattern, &item);
        if (item.shading != nullptr)
            CheckShading(colours, *item.shading, &item);

        // 7. Rich black and the overprint mode, which a mono job ignores.
        if (!mono) {
            const InkValue black = std::max(fill != nullptr ? fill->RichBlackValue() : kNoInk,
                                            stroke != nullptr ? stroke->RichBlackValue() : kNoInk);
            if (black > kNoInk) {
                const bool text = item.kind == kItemTextRun;
                const CheckSettingValues& setting =
                    text ? single.maxBlackOnText : single.maxBlackOnVector;
                const ustring& key = text ? checkid::MaxBlackOnText : checkid::MaxBlackOnVector;
                double limit = 0;
                const int level = ClassifyItemValue(mSettings, setting, black / 10000.0, limit);
                if (level > 1) {
                    ProblemDetails details = LimitDetails(limit, level);
                    details.alwaysGroup = true;
                    ReportProblem(key, &item, details);
                }
            }
            if (item.fillOverprint || item.strokeOverprint)
                ReportSimpleProblem(item.overprintMode != 0 ? checkid::OverprintModeSetToOne
                                                            : checkid::OverprintModeSetToZero,
                                    &item);
        }

        // 8. The checks of the item's kind.
        switch (item.kind) {
        case kItemTextRun:
            if (auto* text = dynamic_cast<BTextRunItem*>(&item)) {
                CheckTextSize(*text, single.text);
                CheckTextOverprint(colours, *text);
                CheckTextScaling(colours, *text);
                if (text->outlineFailure)
                    ReportSimpleProblem(checkid::TextUseUndefinedGlyph, &item);
                if (text->font != nullptr && text->font->name.view() == "Courier")
                    ReportObjectProblem(checkid::CourierUsed, any_ptr::PtrHolder<BFont>(text->font),
                                        ProblemDetails(), &item);
                CheckTextInkWeight(colours, *text);
            }
            break;
        case kItemVector:
            CheckVectorOverprint(colours, item);
            if (auto* vector = dynamic_cast<BVectorItem*>(&item);
                vector != nullptr && !single.tooManyPointsOnPath.empty()) {
                double limit = 0;
                const int level = ClassifyItemValue(mSettings, single.tooManyPointsOnPath,
                                                    double(vector->pointCount), limit);
                if (level > 1) {
                    ProblemDetails details(
                        ucomposed_string(WholeLimit(limit)),
                        ucomposed_string(ustring::format("%u", unsigned(vector->pointCount))));
                    details.severity = level;
                    ReportProblem(checkid::TooManyPointsOnPath, &item, details);
                }
            }
            break;
        case kItemImage:
            if (auto* image = dynamic_cast<BImageItem*>(&item))
                CheckImages(colours, *image);
            if (int32_t* count = pageSlot(item.pageIndex))
                ++*count;
            break;
        case kItemPostScript:
            // Joins the record of the document's embedded PostScript, which
            // the document checks made first, as the place it is painted.
            ReportSimpleProblem(checkid::EmbeddedPostScript, &item);
            break;
        default:
            break;
        }

        // 9. Reference XObjects, OPI references of the document and
        // rendering intents.
        if (item.referenceXObject)
            ReportSimpleProblem(checkid::ReferenceXObjects, &item);
        if (mState.opiDetected && !opiNoted) {
            mProblems.AddKeyOnce(checkid::OPIDetected);
            opiNoted = true;
        }
        if (item.renderingIntent >= 0)
            ReportSimpleProblem(checkid::RenderingIntentPresent, &item);

        // 10. Reaching off the page, recorded once for the whole run.
        if (!offPageNoted && !mediaBox.is_unset() && ReachesOff(item, mediaBox)) {
            mProblems.AddKeyOnce(checkid::ObjectsOffPage);
            offPageNoted = true;
        }
    }

    // The number of images on each page.
    const CheckSettingValues tooManyImages = mSettings.getSetting(checkid::TooManyImages);
    if (tooManyImages.empty())
        return;
    for (size_t page = 0; page < imagesPerPage.size(); ++page) {
        double limit = 0;
        const int level = ClassifyItemValue(mSettings, tooManyImages, imagesPerPage[page], limit);
        if (level <= 1)
            continue;
        ProblemDetails details(ucomposed_string(ustring::format("%d", imagesPerPage[page])),
                               ucomposed_string(WholeLimit(limit)));
        details.severity = level;
        if (level == 4 && limit > 0)
            details.alternateText = 1;
        // One record per page, each with its own count: the raising that
        // ReportProblem does would fold pages of one level into one record.
        ProblemRecord* record = mProblems.AddProblem(checkid::TooManyImages, details);
        BPageItem* area = MakeAreaItem(int32_t(page), mBoxes.Record(int32_t(page)).MediaBox, false);
        if (record != nullptr && area != nullptr)
            record->AddObject(any_ptr::PtrHolder<BPageItem>(area));
    }
}
