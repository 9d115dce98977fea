// The walk over every page item of the document: each item's colours,
// pattern colours and shading through the colour-space checks, and each
// image through the image checks, with a count of images per page.
#include "Analyse/BColour.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "BCheckSettingList.h"
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"

#include <algorithm>
#include <vector>

namespace {

// The single settings of the item walk, resolved once per run in this
// order before the shared colour settings. A key the profile does not set
// resolves to an empty record, which counts as absent.
struct ItemCheckSettings {
    CheckSettingValues solidTextTooSmall;
    CheckSettingValues screenedTextTooSmall;
    CheckSettingValues separatedTextTooSmall;
    CheckSettingValues solidLineTooSmall;
    CheckSettingValues screenedLineTooSmall;
    CheckSettingValues separatedLineTooSmall;
    CheckSettingValues maxFlatness;
    CheckSettingValues minFlatness;
    CheckSettingValues minTextSizeFor1PlateKnockout;
    CheckSettingValues minTextSizeFor2PlateKnockout;
    CheckSettingValues minTextSizeForWhiteKnockout;
    CheckSettingValues maxBlackOnText;
    CheckSettingValues maxBlackOnVector;
    CheckSettingValues transparency;
    CheckSettingValues tooManyPointsOnPath;
};

ItemCheckSettings ResolveItemCheckSettings(ACheckSettingList& ioSettings) {
    ItemCheckSettings s;
    s.solidTextTooSmall = ioSettings.getSetting("SolidTextTooSmall");
    s.screenedTextTooSmall = ioSettings.getSetting("ScreenedTextTooSmall");
    s.separatedTextTooSmall = ioSettings.getSetting("SeparatedTextTooSmall");
    s.solidLineTooSmall = ioSettings.getSetting("SolidLineTooSmall");
    s.screenedLineTooSmall = ioSettings.getSetting("ScreenedLineTooSmall");
    s.separatedLineTooSmall = ioSettings.getSetting("SeparatedLineTooSmall");
    s.maxFlatness = ioSettings.getSetting("MaxFlatness");
    s.minFlatness = ioSettings.getSetting("MinFlatness");
    s.minTextSizeFor1PlateKnockout = ioSettings.getSetting("MinTextSizeFor1PlateKnockout");
    s.minTextSizeFor2PlateKnockout = ioSettings.getSetting("MinTextSizeFor2PlateKnockout");
    s.minTextSizeForWhiteKnockout = ioSettings.getSetting("MinTextSizeForWhiteKnockout");
    s.maxBlackOnText = ioSettings.getSetting("MaxBlackOnText");
    s.maxBlackOnVector = ioSettings.getSetting("MaxBlackOnVector");
    s.transparency = ioSettings.getSetting("Transparency");
    s.tooManyPointsOnPath = ioSettings.getSetting("TooManyPointsOnPath");
    return s;
}

} // namespace

void AJobChecker::CheckPageItems() {
    [[maybe_unused]] const ItemCheckSettings single = ResolveItemCheckSettings(mSettings);
    const ColourCheckSettings colours = ResolveColourCheckSettings(mSettings);

    // Items of no page (and pages past the document's count, which only a
    // damaged model could give) are not counted.
    std::vector<int32_t> imagesPerPage(size_t(std::max<int32_t>(mState.pageCount, 0)), 0);
    bool first = true;
    int32_t currentPage = -1;
    [[maybe_unused]] Rect2D mediaBox = Rect2D::unset();

    for (const std::shared_ptr<BPageItem>& held : mState.pageItems) {
        if (!held)
            continue;
        BPageItem& item = *held;

        if (first || item.pageIndex != currentPage) {
            first = false;
            currentPage = item.pageIndex;
            mediaBox = mBoxes.Record(currentPage).MediaBox;
        }

        BColour* fill = item.SolidFillColour();
        BColour* stroke = item.SolidStrokeColour();
        if (fill != nullptr)
            CheckColour(colours, &item, *fill);
        if (stroke != nullptr)
            CheckColour(colours, &item, *stroke);

        if (BColour* pattern = item.PatternFillColour())
            CheckPatternColour(colours, *pattern, &item);
        if (BColour* pattern = item.PatternStrokeColour())
            CheckPatternColour(colours, *pattern, &item);
        if (item.shading != nullptr)
            CheckShading(colours, *item.shading, &item);

        switch (item.kind) {
        case kItemImage:
            if (auto* image = dynamic_cast<BImageItem*>(&item))
                CheckImages(colours, *image);
            if (item.pageIndex >= 0 && size_t(item.pageIndex) < imagesPerPage.size())
                ++imagesPerPage[size_t(item.pageIndex)];
            break;
        default:
            break;
        }
    }
}
