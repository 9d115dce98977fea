/*
 * Turns the graphics state at a painting command into the facts stored on a text-run or vector
 * page item. The free functions work on plain values, and the handler methods combine them for one
 * command at a time. AnalyseTextItem and AnalyseVectorItem take the same path: UseSpaces makes and
 * registers the colour spaces, UseColours needs the records that come from it, and SetStateFacts
 * and SetOverprintFacts follow. Placement and ink come next, and the finished item is appended to
 * the structure's pageItems. SpaceOf sits under all of this and keeps the colour-space objects for
 * later commands in caches that belong to the handler object.
 */
#include "Analyse/PageItemFacts.h"

#include "Analyse/BColourFamily.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/PageAnalysisContext.h"
#include "Core/CPdfOverprintTester.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFObject.h"
#include "Gfx/LPdfPath.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Resources/LPdfResources.h"
#include "Resource/Shadings/LPdfShading.h"

#include <algorithm>
#include <cmath>

// The two alphas are kept apart so that SetStateFacts can count just the one whose colour paints.
// A soft mask and a blend mode share one flag, because they affect the item whichever colour it
// uses.
TransparencyFacts GetTransparencyFacts(const FM::GraphicState& inTracker) {
    const FM::GraphicState::State& state = inTracker.topState();
    TransparencyFacts facts;
    // A NaN is not 1 either.
    facts.fillAlphaNotOne = !(state.fillAlpha == 1.0);
    facts.strokeAlphaNotOne = !(state.strokeAlpha == 1.0);
    // An empty mask and the name None both mean that no mask is set. Anything else that is
    // present, such as a mask dictionary, raises the flag.
    if (!state.softMask.IsEmpty())
        facts.softMaskOrBlend = !(state.softMask.isName() && state.softMask.getName() == "None");
    if (!state.blendMode.IsEmpty() && state.blendMode.isName()) {
        const std::string& mode = state.blendMode.getName();
        // Compatible is the older PDF name for Normal, so neither counts as blending.
        if (mode != "Normal" && mode != "Compatible")
            facts.softMaskOrBlend = true;
    }
    return facts;
}

// The match is exact and respects case, so an empty name also gives -1.
int32_t RenderingIntentCode(const std::string& inName) {
    if (inName == "Perceptual")
        return 0;
    if (inName == "RelativeColorimetric")
        return 1;
    if (inName == "Saturation")
        return 2;
    if (inName == "AbsoluteColorimetric")
        return 3;
    return -1;
}

// PDF modes 4 to 7 repeat 0 to 3 with clipping added, which is why the even ones fill: 0, 2, 4 and
// 6. The range test is needed because -2 % 2 is 0 too.
bool TextModeFills(int32_t inMode) {
    return inMode >= 0 && inMode <= 7 && inMode % 2 == 0;
}

// Modes 2 and 6 also pass TextModeFills, since they paint both colours. Modes 3 and 7 pass neither
// test: such text paints nothing.
bool TextModeStrokes(int32_t inMode) {
    return inMode == 1 || inMode == 2 || inMode == 5 || inMode == 6;
}

// Shifts the origin inside the combined matrix and leaves its scale and rotation alone. With a
// text matrix of (2, 0, 0, 2, 100, 50), an identity CTM, a box origin of (3, -1) and a rise of 4,
// the shift is (3, 3), so tx becomes 106 and ty 56.
tsu::Matrix2D TextPlacement(const tsu::Matrix2D& inTextMatrix, const tsu::Matrix2D& inCtm,
                            const Rect2D& inBox, double inRise) {
    tsu::Matrix2D m = inTextMatrix.multiply(inCtm);
    const double x = inBox.x, y = inBox.y + inRise;
    m.tx += m.a * x + m.c * y;
    m.ty += m.b * x + m.d * y;
    return m;
}

// Subtracting the transformed origin removes the translation, and measuring lengths makes the
// result independent of rotation and of a negative font size. Size 12 under a matrix that doubles
// x only gives max(12, 24) = 24.
double TextSize(const tsu::Matrix2D& inPlacement, double inFontSize) {
    const tsu::Point2D origin = inPlacement.transform_point({0, 0});
    const tsu::Point2D up = inPlacement.transform_point({0, inFontSize});
    const tsu::Point2D right = inPlacement.transform_point({inFontSize, 0});
    return std::max(std::hypot(up.x - origin.x, up.y - origin.y),
                    std::hypot(right.x - origin.x, right.y - origin.y));
}

// Keeps a running box for the current sub-path in path coordinates and tests it when the sub-path
// ends. Testing them one by one matters: pieces at x 0 to 10 and 90 to 100 do not touch a box from
// 40 to 60, though their joint bounds would. Curve control points go into the box as well, so it
// can be larger than the curve itself.
bool SubPathOverlaps(const LPdfPath& inPath, const tsu::Matrix2D& inCtm, const Rect2D& inBox) {
    const std::vector<Point2D>& points = inPath.GetPoints();
    const std::vector<uint8_t>& verbs = inPath.GetVerbs();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    size_t count = 0;
    // A lone point draws no extent, so a box is tested from two points on. This also makes the
    // test harmless at the first move, when the count is still 0.
    auto counted = [&] {
        return count > 1 && OverlapsBox(inCtm, Rect2D(minX, minY, maxX - minX, maxY - minY), inBox);
    };
    // The two lists run in parallel, a verb for the point at the same index; the loop stops at the
    // shorter one.
    for (size_t i = 0; i < points.size() && i < verbs.size(); ++i) {
        const Point2D& p = points[i];
        if (verbs[i] == LPdfPath::kMove) {
            // The previous sub-path has to be tested before the lines below overwrite its box.
            if (counted())
                return true;
            minX = maxX = p.x;
            minY = maxY = p.y;
            count = 1;
        } else if (verbs[i] == LPdfPath::kLine || verbs[i] == LPdfPath::kQuad ||
                   verbs[i] == LPdfPath::kCurve) {
            // Points that come before any move seed the box themselves; otherwise the initial
            // zeros would stretch it to the origin.
            if (count == 0) {
                minX = maxX = p.x;
                minY = maxY = p.y;
            }
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
            ++count;
        }
    }
    // No move follows the last sub-path, so it is tested here.
    return counted();
}

namespace {

// A component between nothing and full ink; NaN counts as nothing.
double InkOf(double inValue) {
    // The comparison is false for NaN and so filters it out; std::min alone would hand a NaN in
    // first place back.
    return inValue > 0 ? std::min(inValue, 1.0) : 0.0;
}

// A space without a base or alternate counts as not CMYK, which makes CmykInk return zeros for it.
bool IsCmykBased(const LPdfColorSpace& inSpace) {
    if (inSpace.GetCSType() == kColorSpace_DeviceCMYK)
        return true;
    const std::shared_ptr<LPdfColorSpace> base = inSpace.GetBaseAltColorSpace();
    return base && base->GetCSType() == kColorSpace_DeviceCMYK;
}

// The item methods use this to take a pattern colour as leaving ink without a white test; the text
// item also keeps it out of its ink sums.
bool IsPatternSpace(const FM::GraphicState::ColorSpace& inSpace) {
    return inSpace.family == "Pattern";
}

PdfDoubles ToDoubles(const std::vector<double>& inValues) {
    return PdfDoubles(inValues.begin(), inValues.end());
}

} // namespace

void CmykInk(const LPdfColorSpace& inSpace, const std::vector<double>& inColour, double& outTotal,
             double& outBlack) {
    outTotal = 0;
    outBlack = 0;
    if (!IsCmykBased(inSpace))
        return;
    PdfDoubles base;
    if (inSpace.GetCSType() == kColorSpace_DeviceCMYK)
        base = ToDoubles(inColour);
    else
        inSpace.ConvertToBaseColor(ToDoubles(inColour), base);
    // A colour with the wrong number of components counts as no ink, and the indexing below stays
    // in range.
    if (base.size() != 4)
        return;
    outTotal = InkOf(base[0]) + InkOf(base[1]) + InkOf(base[2]) + InkOf(base[3]);
    outBlack = InkOf(base[3]);
}

// Looks in one of two caches: spaces known by family name alone sit in mDevice under a fixed
// index, and spaces with an element of their own sit in mSpaces under the element's address. The
// result is empty for an unknown family without an element, so callers have to test it.
std::shared_ptr<LPdfColorSpace> ItemFactsHandlers::SpaceOf(FM::GraphicState& ioTracker,
                                                           bool inFill) {
    const FM::GraphicState::State& state = ioTracker.topState();
    const FM::GraphicState::ColorSpace& space =
        inFill ? state.fillColorSpace : state.strokeColorSpace;
    const auto& resources = ioTracker.GetResourceStack();
    LPdfPDFDoc* doc = nullptr;
    // Searches from the innermost resources outwards and stops at the first entry that yields a
    // document.
    for (auto it = resources.rbegin(); it != resources.rend() && doc == nullptr; ++it)
        if (*it)
            doc = (*it)->GetDocument();
    if (space.element.IsEmpty()) {
        const int index = space.family == "DeviceGray"   ? 0
                          : space.family == "DeviceRGB"  ? 1
                          : space.family == "DeviceCMYK" ? 2
                          : space.family == "Pattern"    ? 3
                                                         : -1;
        // The Pattern entry is built from a name object created in the document, so it cannot be
        // made without one.
        if (index < 0 || (index == 3 && doc == nullptr))
            return {};
        if (!mDevice[index]) {
            ++mSpacesMade;
            mDevice[index] = index == 0   ? LPdfColorSpace::NewDeviceGray(doc)
                             : index == 1 ? LPdfColorSpace::NewDeviceRGB(doc)
                             : index == 2 ? LPdfColorSpace::NewDeviceCMYK(doc)
                                          : LPdfColorSpace::NewColorSpace(StPdfElement(
                                                LPdfSimpleElement::NewName(doc, "Pattern")));
        }
        return mDevice[index];
    }
    auto found = mSpaces.find(space.element.get());
    if (found != mSpaces.end())
        return found->second.space;
    ++mSpacesMade;
    std::shared_ptr<LPdfColorSpace> made =
        doc != nullptr && doc->GetColorSpaceManager() != nullptr
            ? doc->GetColorSpaceManager()->FetchColorSpace(space.element)
            : LPdfColorSpace::NewColorSpace(space.element);
    // A failed attempt is stored too, as an empty space, so later lookups of the same element
    // return empty without trying again.
    mSpaces.emplace(space.element.get(), CachedSpace{space.element, made});
    return made;
}

// An unused or unmakeable space gives a null record, while the space pointer of an unused colour
// is left as the caller passed it. Call it once per item, since a second call would register a
// second use.
void ItemFactsHandlers::UseSpaces(FM::GraphicState& ioTracker, bool inFill, bool inStroke,
                                  std::shared_ptr<LPdfColorSpace>& outFill,
                                  std::shared_ptr<LPdfColorSpace>& outStroke,
                                  BColourSpace** outFillRecord, BColourSpace** outStrokeRecord) {
    BColourSpace* fillRecord = nullptr;
    BColourSpace* strokeRecord = nullptr;
    // The assignment inside the condition is intended: it hands the space to the caller and skips
    // the registration when the space is empty.
    if (inFill && (outFill = SpaceOf(ioTracker, true)))
        fillRecord = GetStructure().UseColourSpace(outFill, ioTracker);
    if (inStroke && (outStroke = SpaceOf(ioTracker, false)))
        strokeRecord = GetStructure().UseColourSpace(outStroke, ioTracker);
    if (outFillRecord != nullptr)
        *outFillRecord = fillRecord;
    if (outStrokeRecord != nullptr)
        *outStrokeRecord = strokeRecord;
}

// A stroke alpha of 0.5 does not make a fill-only item transparent, but a soft mask does.
// Invisible text uses neither colour, so its alphas do not count.
void ItemFactsHandlers::SetStateFacts(BPageItem& ioItem, const FM::GraphicState& inTracker,
                                      bool inFill, bool inStroke) {
    const FM::GraphicState::State& state = inTracker.topState();
    const TransparencyFacts transparency = GetTransparencyFacts(inTracker);
    ioItem.transparency = transparency.softMaskOrBlend ||
                          (inFill && transparency.fillAlphaNotOne) ||
                          (inStroke && transparency.strokeAlphaNotOne);
    ioItem.pageIndex = GetPageIndex();
    ioItem.renderingIntent = RenderingIntentCode(state.renderingIntent);
    ioItem.lineWidth = state.lineWidth;
    ioItem.flatness = state.flatness;
    ioItem.customHalftone = state.halftoneType != 0;
    ioItem.customTransfer = state.hasTransferFunction;
}

void ItemFactsHandlers::SetOverprintFacts(BPageItem& ioItem, const FM::GraphicState& inTracker,
                                          const std::shared_ptr<LPdfColorSpace>& inFillSpace,
                                          const std::shared_ptr<LPdfColorSpace>& inStrokeSpace,
                                          bool inFill, bool inStroke, bool inTestFill) {
    // A colour whose space could not be made (a damaged resource) is left
    // out rather than ending the page's walk.
    const bool fill = inFill && inFillSpace != nullptr;
    const bool stroke = inStroke && inStrokeSpace != nullptr;
    const OverprintState state =
        CPdfOverprintTester::StateOf(inTracker, inFillSpace, inStrokeSpace);
    // These tests respect inTestFill, while the light-overprint check further down takes the fill
    // whenever it is in use.
    CPdfOverprintTester::OverprintCheck(state, stroke, fill && inTestFill, true, true,
                                        ioItem.blackKnockout, ioItem.whiteOverprint,
                                        ioItem.greyOverprint);
    // The check answers into locals so that the item's grey value is replaced only when something
    // does overprint.
    bool overprinting = false;
    double grey = 0;
    CPdfOverprintTester::LightOverprintCheck(state, stroke, fill, overprinting, grey);
    if (overprinting)
        ioItem.overprintGreyValue = grey;
}

// Builds the item completely before appending it. UseColours may walk a pattern cell with these
// same handlers, and the cell's items are pushed while this one is still being filled in.
void ItemFactsHandlers::AnalyseTextItem(const std::string& inPath,
                                        FM::PDFCommandStream::iterator& ioCommand,
                                        FM::GraphicState& ioTracker) {
    auto item = std::make_shared<BTextRunItem>();
    StPageItemScope scope(GetContext(), item.get(), GetStructure().pageItems);
    const FM::GraphicState::State& state = ioTracker.topState();
    const int32_t mode = state.textRenderingMode;
    const bool fill = TextModeFills(mode), stroke = TextModeStrokes(mode);
    BDocumentStructure& structure = GetStructure();

    std::shared_ptr<LPdfColorSpace> fillSpace, strokeSpace;
    BColourSpace *fillRecord = nullptr, *strokeRecord = nullptr;
    UseSpaces(ioTracker, fill, stroke, fillSpace, strokeSpace, &fillRecord, &strokeRecord);
    UseColours(*item, inPath, ioTracker, fillRecord, strokeRecord);
    item->font = structure.UseFont(ioTracker.GetFont());
    const bool fillPattern = fill && IsPatternSpace(state.fillColorSpace);
    const bool strokePattern = stroke && IsPatternSpace(state.strokeColorSpace);

    SetStateFacts(*item, ioTracker, fill, stroke);
    SetOverprintFacts(*item, ioTracker, fillSpace, strokeSpace, fill, stroke, true);

    const Rect2D box = ioTracker.GetTextCommandBounds(ioCommand);
    // Text without bounds becomes an empty box at the text origin, so the item still gets a
    // placement.
    const Rect2D own = box.is_unset() ? Rect2D(0, 0, 0, 0) : box;
    const tsu::Matrix2D placement =
        TextPlacement(ioTracker.textMatrix, state.ctm, own, state.textRise);
    item->width = own.width;
    item->height = own.height;
    item->SetMatrix(&placement);
    // The placement already contains the box origin, so the overlap tests take a box that starts
    // at 0, 0; passing the original box would shift it twice.
    const Rect2D local(0, 0, own.width, own.height);
    item->overlapsTrim = GetContext().OverlapsTrim(placement, local);
    item->overlapsBleed = GetContext().OverlapsBleed(placement, local);
    item->textSize = TextSize(placement, state.fontSize);
    item->renderMode = mode;
    // The Tz operand is a percentage; the item keeps the factor.
    item->horizontalScaling = state.horizontalScaling / 100.0;
    item->outlineFailure = !GetContext().GetFontCache().RenderGlyphOutlines(ioTracker, ioCommand);

    double total = 0, black = 0;
    bool visible = fillPattern || strokePattern;
    if (stroke && strokeSpace && !strokePattern) {
        const std::vector<double> colour = ioTracker.GetStrokeColor().components.Get();
        CmykInk(*strokeSpace, colour, total, black);
        visible = visible || !strokeSpace->IsWhite(ToDoubles(colour));
    }
    if (fill && fillSpace && !fillPattern) {
        const std::vector<double> colour = ioTracker.GetFillColor().components.Get();
        double fillTotal = 0, fillBlack = 0;
        CmykInk(*fillSpace, colour, fillTotal, fillBlack);
        // Stroke and fill are not added up. The larger value is taken for total and black
        // separately, so the two can come from different colours: a pure black stroke and a fill
        // of 3.0 without black give 300 and 100.
        total = std::max(total, fillTotal);
        black = std::max(black, fillBlack);
        visible = visible || !fillSpace->IsWhite(ToDoubles(colour));
    }
    // The cast drops the fraction, so 1.759 becomes 175. With each ink limited to 1, the total is
    // at most 400 and the black at most 100.
    item->totalInk = int32_t(total * 100);
    item->blackInk = int32_t(black * 100);
    item->leavesInk = visible;
    structure.pageItems.push_back(std::move(item));
}

// Derives the use of fill and stroke from the operator, which must not be empty because its first
// character is read. Shadings take their extent from the clip, other operators from the current
// path.
void ItemFactsHandlers::AnalyseVectorItem(const std::string& inPath,
                                          FM::PDFCommandStream::iterator& ioCommand,
                                          FM::GraphicState& ioTracker) {
    auto item = std::make_shared<BVectorItem>();
    StPageItemScope scope(GetContext(), item.get(), GetStructure().pageItems);
    const FM::GraphicState::State& state = ioTracker.topState();
    const std::string_view op = ioCommand.GetOperator();
    const bool shading = op == "sh";
    bool fill = !shading && (op[0] == 'b' || op[0] == 'B' || op[0] == 'f' || op[0] == 'F');
    // Here "B*" paints both colours, "f*" only the fill, and "n" neither. Without the shading
    // test, "sh" would be taken for a stroke because of its first letter.
    const bool stroke = !shading && (op[0] == 'b' || op[0] == 'B' || op[0] == 's' || op[0] == 'S');
    BDocumentStructure& structure = GetStructure();

    std::shared_ptr<LPdfColorSpace> fillSpace, strokeSpace;
    BColourSpace *fillRecord = nullptr, *strokeRecord = nullptr;
    UseSpaces(ioTracker, fill, stroke, fillSpace, strokeSpace, &fillRecord, &strokeRecord);
    bool inked = (fill && IsPatternSpace(state.fillColorSpace)) ||
                 (stroke && IsPatternSpace(state.strokeColorSpace));
    // A shading found under its name paints with its own colours: its
    // record (made and sampled once per dictionary) marks the item, and the
    // fill counts as used for transparency and the light-overprint value.
    TPdfElement<LPdfDict> shadingDict;
    if (shading && ioCommand.GetOperandCount() > 0 && ioCommand.GetOperand(0) &&
        ioCommand.GetOperand(0)->AsName() &&
        ioTracker.FetchShading(ioCommand.GetOperand(0)->AsName()->GetText(), shadingDict)) {
        if (std::shared_ptr<LPdfShading> made = LPdfShading::NewShading(StPdfElement(shadingDict)))
            item->shading = structure.AddShading(made, ioTracker, this);
        // Without a record the shading still becomes an item with the size of the clip, but with
        // no colour in use it is marked as leaving no ink.
        if (item->shading != nullptr) {
            inked = true;
            fill = true;
            // Fetched with SpaceOf rather than UseSpaces, so the overprint check gets the space
            // without a use of it being registered.
            fillSpace = SpaceOf(ioTracker, true);
        }
    }
    UseColours(*item, inPath, ioTracker, fillRecord, strokeRecord);

    SetStateFacts(*item, ioTracker, fill, stroke);
    SetOverprintFacts(*item, ioTracker, fillSpace, strokeSpace, fill, stroke,
                      item->shading == nullptr);

    const LPdfPath& path = ioTracker.currentPath;
    Rect2D bounds;
    // The clip box is tested under the identity, so the CTM is not applied to it; the placement
    // only moves the item to the clip's corner.
    if (shading) {
        const Rect2D clip = ioTracker.GetClipBox();
        item->width = clip.width;
        item->height = clip.height;
        const tsu::Matrix2D identity;
        item->overlapsTrim = GetContext().OverlapsTrim(identity, clip);
        item->overlapsBleed = GetContext().OverlapsBleed(identity, clip);
        const tsu::Matrix2D placement(1, 0, 0, 1, clip.x, clip.y);
        item->SetMatrix(&placement);
    } else if (path.GetBounds(bounds)) {
        item->width = bounds.width;
        item->height = bounds.height;
        // Moves to the corner of the bounds first and applies the CTM after that: bounds at (10,
        // 20) under a CTM that scales by 2 put the item at (20, 40).
        const tsu::Matrix2D placement =
            tsu::Matrix2D(1, 0, 0, 1, bounds.x, bounds.y).multiply(state.ctm);
        item->SetMatrix(&placement);
        // Tested per sub-path, so an item can miss the trim box although its overall bounds cross
        // it.
        item->overlapsTrim = SubPathOverlaps(path, state.ctm, GetContext().GetTrim());
        item->overlapsBleed = SubPathOverlaps(path, state.ctm, GetContext().GetBleed());
    } else {
        item->SetMatrix(&state.ctm);
        item->overlapsTrim = false;
        item->overlapsBleed = false;
    }

    // The white tests run only while nothing has marked the item yet. That also keeps a shading
    // from being judged by the fill colour, which it does not paint with.
    if (!inked && stroke && strokeSpace)
        inked = !strokeSpace->IsWhite(ToDoubles(ioTracker.GetStrokeColor().components.Get()));
    if (!inked && fill && fillSpace)
        inked = !fillSpace->IsWhite(ToDoubles(ioTracker.GetFillColor().components.Get()));
    item->leavesInk = inked;
    // The count is capped at the largest 32-bit value, because a plain cast would wrap round.
    item->pointCount = uint32_t(std::min<size_t>(path.GetCount(), UINT32_MAX));
    structure.pageItems.push_back(std::move(item));
}
