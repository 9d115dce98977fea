/*
 * Writes the analysed document structure into a message tree in which records refer to each other
 * by list position. WriteStructureReport numbers the records first, because the entry builders
 * copy those numbers into references, and then fills each list in the same order and with the same
 * exclusions as the numbering. WritePageAreas is meant to follow it: it looks up the finished
 * section, counts the page items in it and continues from there. Changing what a list leaves out
 * therefore means changing the numbering as well.
 */
#include "Analyse/StructureReport.h"

#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Analyse/BShading.h"
#include "utils/geom/Matrix2D.h"
#include "utils/record/umessage.h"
#include "utils/string/Utf8Text.h"

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_set>

using namespace umessage_details;

namespace {

// NaN as 0, an infinity as the nearest finite value: a placement keeps its
// layout and the report stays JSON.
double Finite(double inValue) {
    if (std::isnan(inValue))
        return 0;
    if (std::isinf(inValue))
        return inValue > 0 ? std::numeric_limits<double>::max()
                           : std::numeric_limits<double>::lowest();
    return inValue;
}

// With inArray set, repeated calls under one name build a list, one value a call, so the order of
// the calls is the order of the values.
void AppendInt(umessage& ioMessage, const char* inName, int inValue, bool inArray = false) {
    ioMessage.append<int>(inName, type_int, inValue, inArray);
}

// Flags are written only when they hold, so a reader takes a missing name as false.
void AppendTrue(umessage& ioMessage, const char* inName) {
    ioMessage.append<bool>(inName, type_bool, true);
}

void AppendMessage(umessage& ioMessage, const char* inName, std::shared_ptr<umessage> inValue,
                   bool inArray) {
    ioMessage.append<umessage>(inName, type_message, std::move(inValue), inArray);
}

// Whether the colour is written under "colours" (and so may be referred to).
bool IsWritten(const BColour* inColour) {
    return inColour != nullptr && inColour->useCount > 0 && inColour->number >= 0;
}

// Each counter must skip exactly what the writing loop skips, or every later reference would be
// off by one. Colours with use counts 2, 0 and 1 get the numbers 0, none and 1, and are written as
// two entries.
void NumberRecords(BDocumentStructure& ioStructure) {
    int32_t n = 0;
    for (const std::shared_ptr<BColourSpace>& space : ioStructure.colourSpaces)
        space->number = n++;
    n = 0;
    for (const std::shared_ptr<BColour>& colour : ioStructure.colours) {
        if (colour->useCount > 0)
            colour->number = n++;
    }
    n = 0;
    // Group markers take no number, so the items after them close up; ItemEntry in turn never
    // names a group as a parent.
    for (const std::shared_ptr<BPageItem>& item : ioStructure.pageItems) {
        if (item && item->kind != kItemTransparencyGroup)
            item->number = n++;
    }
}

// The sample colours are written out in full instead of by number: sampling does not count as a
// use, so a sample may have no entry under "colours" to refer to.
std::shared_ptr<umessage> ShadingEntry(const BShading& inShading) {
    auto entry = std::make_shared<umessage>();
    if (inShading.colourSpace != nullptr)
        AppendInt(*entry, "colourspace", inShading.colourSpace->number);
    AppendInt(*entry, "shadingType", inShading.shadingType);
    for (const BColour* colour : inShading.colours) {
        auto written = std::make_shared<umessage>();
        colour->ToMessage(*written);
        AppendMessage(*entry, "colours", std::move(written), true);
    }
    return entry;
}

std::shared_ptr<umessage> FontEntry(const BFont& inFont) {
    auto entry = std::make_shared<umessage>();
    entry->add_string("type", inFont.TypeName());
    entry->add_string("printerName", utf8_or_latin1(inFont.name.view()));
    if (inFont.embedded)
        AppendTrue(*entry, "isEmbedded");
    if (inFont.subset)
        AppendTrue(*entry, "isSubset");
    return entry;
}

// An identity placement gives an empty "m" entry, which is still appended, so the number of
// entries equals the number of placements.
void AppendPlacements(umessage& ioEntry, const BPageItem& inItem) {
    for (const tsu::Matrix2D& placement : inItem.placements) {
        auto matrix = std::make_shared<umessage>();
        WriteMatrix(placement, *matrix);
        AppendMessage(ioEntry, "m", std::move(matrix), true);
    }
}

void AppendImageFields(umessage& ioEntry, const BImageItem& inImage) {
    AppendInt(ioEntry, "id", inImage.imageNumber);
    if (inImage.colourSpace != nullptr)
        AppendInt(ioEntry, "colourspace", inImage.colourSpace->number);
    // The comparison already fails for NaN, and the second test stops infinity. A value of 0
    // leaves the name out as well.
    if (inImage.inkValue > 0 && std::isfinite(inImage.inkValue))
        ioEntry.append<double>("inkWeight", type_double, inImage.inkValue);
    // Two calls make one pair, horizontal before vertical; "size" below follows the same order
    // with width first.
    AppendInt(ioEntry, "dpi", inImage.horizontalResolution, true);
    AppendInt(ioEntry, "dpi", inImage.verticalResolution, true);
    for (const ustring& filter : inImage.filterNames) {
        if (filter != "datalimiter")
            ioEntry.append<ustring>("filters", type_string, utf8_or_latin1(filter.view()), true);
    }
    // Counts beyond the int range (never met in a readable image) are
    // written as the nearest int.
    auto clampInt = [](uint32_t inValue) {
        // The limit is applied while the value is still unsigned: 3000000000 becomes 2147483647,
        // where a plain cast would give a negative number.
        return static_cast<int>(std::min<uint32_t>(inValue, std::numeric_limits<int>::max()));
    };
    AppendInt(ioEntry, "bpc", clampInt(inImage.bitsPerComponent));
    AppendInt(ioEntry, "size", clampInt(inImage.pixelWidth), true);
    AppendInt(ioEntry, "size", clampInt(inImage.pixelHeight), true);
    if (inImage.interpolate)
        AppendTrue(ioEntry, "interpolate");
    if (inImage.hasMask)
        AppendTrue(ioEntry, "isMask");
}

void AppendTextFields(umessage& ioEntry, const BTextRunItem& inText) {
    // Text shown before any font was selected has no font record: no
    // "font" is written for it.
    if (inText.font != nullptr)
        AppendInt(ioEntry, "font", inText.font->number);
    if (std::isfinite(inText.textSize))
        ioEntry.append<double>("textSize", type_double, inText.textSize);
    AppendInt(ioEntry, "renderMode", inText.renderMode);
}

// Builds the entry of one page item from numbers already set by NumberRecords. inLive holds the
// addresses of the items still in the list and is used only to judge the parent pointer.
std::shared_ptr<umessage> ItemEntry(const BPageItem& inItem,
                                    const std::unordered_set<const BPageItem*>& inLive) {
    auto entry = std::make_shared<umessage>();
    umessage& e = *entry;
    // A kind without a type name still gets an entry, since it has been given a number and leaving
    // it out would shift the items after it.
    if (const char* type = ReportTypeName(inItem.kind))
        e.add_string("type", type);
    AppendInt(e, "page", inItem.pageIndex);
    if (inItem.customHalftone)
        AppendTrue(e, "customScreen");
    if (inItem.customTransfer)
        AppendTrue(e, "customTransfer");
    // Once either flag is set both are written, fill first, so an item with stroke overprint alone
    // reads [false, true]. With neither set the name is absent.
    if (inItem.fillOverprint || inItem.strokeOverprint) {
        e.append<bool>("ov", type_bool, inItem.fillOverprint, true);
        e.append<bool>("ov", type_bool, inItem.strokeOverprint, true);
    }
    if (IsWritten(inItem.fillColour))
        AppendInt(e, "fill", inItem.fillColour->number);
    if (IsWritten(inItem.strokeColour))
        AppendInt(e, "stroke", inItem.strokeColour->number);
    if (inItem.shading != nullptr)
        AppendInt(e, "shading", inItem.shading->number);
    AppendPlacements(e, inItem);
    // The kind selects the fields and the cast confirms the class; an item whose class does not
    // match its kind keeps its entry without the extra fields.
    if (inItem.kind == kItemImage) {
        if (const auto* image = dynamic_cast<const BImageItem*>(&inItem))
            AppendImageFields(e, *image);
    }
    if (inItem.kind == kItemTextRun) {
        if (const auto* text = dynamic_cast<const BTextRunItem*>(&inItem))
            AppendTextFields(e, *text);
    }
    // The address is looked up before the parent is read. A parent that has left the list may no
    // longer exist, so its kind and number must not be touched until the lookup succeeds.
    if (inItem.parent != nullptr && inLive.count(inItem.parent) != 0 &&
        inItem.parent->kind != kItemTransparencyGroup)
        AppendInt(e, "parent", inItem.parent->number);
    return entry;
}

} // namespace

const char* ReportTypeName(uint32_t inKind) {
    switch (inKind) {
    case kItemTextRun:
        return "txt";
    case kItemVector:
        return "vec";
    case kItemImage:
        return "img";
    case kItemPlacedGraphic:
        return "placed";
    default:
        return nullptr;
    }
}

void WriteMatrix(const tsu::Matrix2D& inMatrix, umessage& outMessage) {
    // Values are made finite before the tests below, so the choice of form is based on the numbers
    // that are written.
    const double a = Finite(inMatrix.a), b = Finite(inMatrix.b), c = Finite(inMatrix.c),
                 d = Finite(inMatrix.d), tx = Finite(inMatrix.tx), ty = Finite(inMatrix.ty);
    // The reader tells the forms apart by the count of values alone: a move by 5, 0 gives [5 0], a
    // scale by 2 and 3 gives [2 3 0 0], and any b or c other than 0 gives all six. This is why tx
    // and ty are written even when both are 0.
    const bool unitLinear = a == 1 && b == 0 && c == 0 && d == 1;
    if (unitLinear && tx == 0 && ty == 0)
        return;
    auto put = [&](double inValue) { outMessage.append<double>("v", type_double, inValue, true); };
    if (!unitLinear) {
        put(a);
        if (b != 0 || c != 0) {
            put(b);
            put(c);
        }
        put(d);
    }
    put(tx);
    put(ty);
}

void WriteStructureReport(BDocumentStructure& ioStructure, umessage& ioReport) {
    NumberRecords(ioStructure);
    auto section = std::make_shared<umessage>();
    umessage& s = *section;

    for (const std::shared_ptr<BColourSpace>& space : ioStructure.colourSpaces) {
        auto entry = std::make_shared<umessage>();
        space->ToMessage(*entry);
        AppendMessage(s, "colourspaces", std::move(entry), true);
    }
    for (const std::shared_ptr<BColour>& colour : ioStructure.colours) {
        // The exact opposite of the test in NumberRecords, which keeps numbers and positions
        // equal.
        if (colour->useCount <= 0)
            continue;
        auto entry = std::make_shared<umessage>();
        colour->ToMessage(*entry);
        AppendMessage(s, "colours", std::move(entry), true);
    }
    // Shadings and fonts are written without any exclusion, because their numbers are their
    // positions in the structure's own lists.
    for (const std::shared_ptr<BShading>& shading : ioStructure.shadings)
        AppendMessage(s, "shadings", ShadingEntry(*shading), true);
    for (const std::shared_ptr<BFont>& font : ioStructure.fonts)
        AppendMessage(s, "fonts", FontEntry(*font), true);

    // Parents are written only while they are items of the list: one
    // merged away or dropped with its page's items is not referred to.
    std::unordered_set<const BPageItem*> live;
    // The set is complete before the first entry is built, since a parent may stand later in the
    // list than its child.
    live.reserve(ioStructure.pageItems.size());
    for (const std::shared_ptr<BPageItem>& item : ioStructure.pageItems)
        live.insert(item.get());
    for (const std::shared_ptr<BPageItem>& item : ioStructure.pageItems) {
        if (item && item->kind != kItemTransparencyGroup)
            AppendMessage(s, "pageItems", ItemEntry(*item, live), true);
    }

    AppendMessage(ioReport, "structure", std::move(section), false);
}

// Besides writing the entries this sets the number of each area item, so that later references to
// an area can use it.
void WritePageAreas(umessage& ioReport, PageAreaSource& ioAreas) {
    std::shared_ptr<umessage> section;
    if (!ioReport.get_message_ptr("structure", 0, section) || section == nullptr) {
        section = std::make_shared<umessage>();
        // The pointer is copied, not moved, because the section is still filled below.
        AppendMessage(ioReport, "structure", section, false);
    }
    // Starts at 0, the first number when the section holds no items. With five items already
    // written, 0 to 4, the first area becomes 5.
    uint64_t count = 0;
    section->value_count("pageItems", count);
    int32_t n = static_cast<int32_t>(count);
    for (size_t i = 0; i < ioAreas.PageAreaCount(); ++i) {
        BPageItem& area = ioAreas.PageAreaAt(i);
        area.number = n++;
        auto entry = std::make_shared<umessage>();
        AppendInt(*entry, "page", area.pageIndex);
        entry->add_string("type", "pageArea");
        AppendPlacements(*entry, area);
        AppendMessage(*section, "pageItems", std::move(entry), true);
    }
}
