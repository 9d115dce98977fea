// White and grey overprint, rich black.
//
// The overprint fix copies the content into a new command stream while the
// tracker follows the old one; around each painting operator whose white
// (or grey) colour overprints it puts a gs that switches that overprint off
// and, after it, a gs that sets back what the content had. The rich-black
// fix rewrites CMYK colour operators in place.
#include "Fixing/CPdfOverprintFixer.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Outlining/TextObjectSplit.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>
#include <tuple>

namespace {

bool IsPathPainting(std::string_view inOp) {
    return inOp == "b" || inOp == "B" || inOp == "b*" || inOp == "B*" || inOp == "f" ||
           inOp == "F" || inOp == "f*" || inOp == "s" || inOp == "S";
}

// Commands that belong to the path a painting operator ends: its
// construction and the clip that is set with it (W and W* stand between the
// construction and the painting operator). A gs may not stand among them.
bool IsPathPart(std::string_view inOp) {
    return inOp == "m" || inOp == "l" || inOp == "c" || inOp == "v" || inOp == "y" || inOp == "h" ||
           inOp == "re" || inOp == "W" || inOp == "W*";
}

bool PaintsStroke(std::string_view inOp, int32_t inRenderingMode) {
    if (IsTextShowingOperator(inOp))
        return inRenderingMode == 1 || inRenderingMode == 2 || inRenderingMode == 5 ||
               inRenderingMode == 6;
    return inOp == "b" || inOp == "B" || inOp == "b*" || inOp == "B*" || inOp == "s" || inOp == "S";
}

bool PaintsFill(std::string_view inOp, int32_t inRenderingMode) {
    if (IsTextShowingOperator(inOp))
        return inRenderingMode == 0 || inRenderingMode == 2 || inRenderingMode == 4 ||
               inRenderingMode == 6;
    return inOp == "b" || inOp == "B" || inOp == "b*" || inOp == "B*" || inOp == "f" ||
           inOp == "F" || inOp == "f*";
}

// Only the device and calibrated grey families: a grey ICCBased space is
// left alone.
bool IsGrey(const FM::GraphicState::ColorSpace& inSpace) {
    return inSpace.family == "DeviceGray" || inSpace.family == "G" || inSpace.family == "CalGray";
}

// The colour-space objects of one walk, made once per space element (the
// device spaces once each), for their white test.
class WhiteTest {
  public:
    explicit WhiteTest(const FM::GraphicState& inTracker) {
        const auto& stack = inTracker.GetResourceStack();
        for (auto it = stack.rbegin(); it != stack.rend() && mDoc == nullptr; ++it)
            if (*it)
                mDoc = (*it)->GetDocument();
    }

    bool IsWhite(const FM::GraphicState::ColorSpace& inSpace,
                 const FM::GraphicState::Color& inColor) {
        if (!inColor.patternName.empty())
            return false;
        const std::shared_ptr<LPdfColorSpace> space = SpaceOf(inSpace);
        if (!space)
            return false;
        const std::vector<double>& values = inColor.components.Get();
        return space->IsWhite(PdfDoubles(values.begin(), values.end()));
    }

  private:
    std::shared_ptr<LPdfColorSpace> SpaceOf(const FM::GraphicState::ColorSpace& inSpace) {
        if (inSpace.element.IsEmpty()) {
            std::shared_ptr<LPdfColorSpace>& device = mDevice[inSpace.family];
            if (!device) {
                if (inSpace.family == "DeviceGray")
                    device = LPdfColorSpace::NewDeviceGray(mDoc);
                else if (inSpace.family == "DeviceRGB")
                    device = LPdfColorSpace::NewDeviceRGB(mDoc);
                else if (inSpace.family == "DeviceCMYK")
                    device = LPdfColorSpace::NewDeviceCMYK(mDoc);
            }
            return device;
        }
        auto found = mSpaces.find(inSpace.element.get());
        if (found != mSpaces.end())
            return found->second.second;
        std::shared_ptr<LPdfColorSpace> made =
            mDoc != nullptr && mDoc->GetColorSpaceManager() != nullptr
                ? mDoc->GetColorSpaceManager()->FetchColorSpace(inSpace.element)
                : LPdfColorSpace::NewColorSpace(inSpace.element);
        // The element is held with its object so that its address is not
        // given to another element during the walk.
        mSpaces.emplace(inSpace.element.get(), std::make_pair(inSpace.element, made));
        return made;
    }

    LPdfPDFDoc* mDoc = nullptr;
    std::map<std::string, std::shared_ptr<LPdfColorSpace>> mDevice;
    std::map<const void*, std::pair<StPdfElement, std::shared_ptr<LPdfColorSpace>>> mSpaces;
};

// The overprint values a painting operator should be drawn with, when they
// differ from those in force.
struct Knockout {
    bool stroke;
    bool fill;
};

bool WantKnockout(std::string_view inOp, const FM::GraphicState::State& inState, bool inWhite,
                  bool inGrey, WhiteTest& ioWhite, Knockout& outValues) {
    const bool overprintStroke = inState.strokeOverprint;
    const bool overprintFill = inState.fillOverprint;
    const bool stroke = PaintsStroke(inOp, inState.textRenderingMode) && overprintStroke;
    const bool fill = PaintsFill(inOp, inState.textRenderingMode) && overprintFill;
    if (!stroke && !fill)
        return false;
    // The same rule for white and for grey: a stroke in the colour turns
    // both overprints off where the fill qualifies too, else a qualifying
    // fill turns its own off.
    const auto decide = [&](auto&& inQualifies) {
        const bool strokeQualifies =
            stroke && inQualifies(inState.strokeColorSpace, inState.strokeColor);
        if (strokeQualifies) {
            const bool fillQualifies =
                fill && inQualifies(inState.fillColorSpace, inState.fillColor);
            outValues = {false, fillQualifies ? false : overprintFill};
            return true;
        }
        if (fill && inQualifies(inState.fillColorSpace, inState.fillColor)) {
            outValues = {overprintStroke, false};
            return true;
        }
        return false;
    };
    if (inWhite && decide([&](const FM::GraphicState::ColorSpace& inSpace,
                              const FM::GraphicState::Color& inColor) {
            return ioWhite.IsWhite(inSpace, inColor);
        }))
        return true;
    if (inGrey && decide([](const FM::GraphicState::ColorSpace& inSpace,
                            const FM::GraphicState::Color&) { return IsGrey(inSpace); }))
        return true;
    return false;
}

// Where the gs before a path-painting operator goes in the new stream: before
// the construction (and clip) of its path, that is, the earliest position
// reached walking back over such commands from the end.
size_t PathStart(const FM::PDFCommandStream& inCommands) {
    size_t at = inCommands.GetCount();
    while (at > 0) {
        const uint8_t* command = inCommands.GetCommandAt(at - 1);
        if (command != nullptr && !IsPathPart(FM::PDFCommandStream::OperatorOf(command)))
            break;
        --at;
    }
    return at;
}

// An integer percentage of a colour component. The tolerance keeps a
// component written with two decimals at its percentage (0.57 × 100 is just
// below 57 in binary floating point).
int32_t Percent(double inComponent) {
    return int32_t(std::trunc(inComponent * 100.0 + 1e-9));
}

} // namespace

std::string
CPdfOverprintFixer::getExtGState(bool inStroke, bool inFill, int32_t inMode,
                                 ExtGStateCache& ioCache,
                                 const std::vector<std::shared_ptr<LPdfResources>>& inResources) {
    const auto key = [](const ExtGStateEntry& inEntry) {
        return std::make_tuple(inEntry.stroke, inEntry.fill, inEntry.mode);
    };
    ExtGStateEntry wanted{inStroke, inFill, inMode, std::string()};
    auto at = std::lower_bound(
        ioCache.begin(), ioCache.end(), wanted,
        [&](const ExtGStateEntry& a, const ExtGStateEntry& b) { return key(a) < key(b); });
    if (at != ioCache.end() && key(*at) == key(wanted))
        return at->name;

    LPdfResources* resources = inResources.empty() ? nullptr : inResources.back().get();
    if (!PDF_ASSERT(resources != nullptr, "!( inResources.back() )"))
        return std::string();
    TPdfElement<LPdfDict> dict;
    SPdfObjRef ref;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewDict(resources->GetDocument(), dict, &ref),
                    "!( UPdfObjectUtils::CreateNewDict( i_rsrc.top()->GetDoc(), theDict, "
                    "&theRef ) )"))
        return std::string();
    dict->SetNameWithKey("Type", "ExtGState");
    if (inMode != -1)
        dict->SetIntWithKey("OPM", inMode);
    dict->SetBoolWithKey("OP", inStroke);
    dict->SetBoolWithKey("op", inFill);
    dict->SetModified(true);

    wanted.name = std::string("TSGS") + (inStroke ? "1" : "0") + (inFill ? "1" : "0");
    if (inMode != -1)
        wanted.name += std::to_string(inMode);
    // The content may have switched overprint on through a state of an
    // outer resource dictionary; the innermost one then gets an ExtGState
    // dictionary of its own.
    resources->AddExtGState(wanted.name, ref);
    const std::string name = wanted.name;
    ioCache.insert(at, std::move(wanted));
    return name;
}

bool CPdfOverprintFixer::FixWhiteAndGreyOverprint(FM::PDFCommandStream& ioCommands,
                                                  FM::GraphicState& ioTracker, bool inWhiteText,
                                                  bool inWhiteVector, bool inGreyText,
                                                  bool inGreyVector) {
    // Text and vector are not told apart: either flag enables its colour
    // test for every painting operator.
    const bool white = inWhiteText || inWhiteVector;
    const bool grey = inGreyText || inGreyVector;
    if (!white && !grey)
        return false;

    TrackerScope scope(ioTracker);
    WhiteTest whiteTest(ioTracker);
    ExtGStateCache cache;
    FM::PDFCommandStream rewritten;
    bool changed = false;
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        const bool path = IsPathPainting(op);
        Knockout values{};
        const FM::GraphicState::State& state = ioTracker.topState();
        if ((path || IsTextShowingOperator(op)) &&
            WantKnockout(op, state, white, grey, whiteTest, values) &&
            (values.stroke != state.strokeOverprint || values.fill != state.fillOverprint)) {
            const bool oldStroke = state.strokeOverprint;
            const bool oldFill = state.fillOverprint;
            const int32_t oldMode = state.overprintMode;
            const auto& stack = ioTracker.GetResourceStack();
            const std::string knockout = getExtGState(values.stroke, values.fill, 1, cache, stack);
            const std::string restore = getExtGState(oldStroke, oldFill, oldMode, cache, stack);
            if (knockout.empty() || restore.empty()) {
                // Nothing could be registered (a failure logged where it
                // could not be thrown): the command stays as it was.
                rewritten.AddCommandFrom(it);
                ioTracker.update(it);
                continue;
            }
            const FM::PDFObjectPtr knockoutName = FM::PDFName::New(knockout);
            if (path)
                rewritten.InsertCommandWithObject(PathStart(rewritten), "gs", knockoutName);
            else
                rewritten.AddCommandWithObject("gs", knockoutName);
            rewritten.AddCommandFrom(it);
            rewritten.AddCommandWithObject("gs", FM::PDFName::New(restore));
            changed = true;
        } else {
            rewritten.AddCommandFrom(it);
        }
        ioTracker.update(it);
    }
    if (changed)
        ioCommands.Swap(rewritten);
    return changed;
}

bool CPdfOverprintFixer::FixRichBlack(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                                      int32_t inLimitPercent) {
    if (inLimitPercent <= 0)
        return false;
    TrackerScope scope(ioTracker);
    bool changed = false;
    for (auto it = ioCommands.begin(); it != ioCommands.end(); ++it) {
        const std::string_view op = it.GetOperator();
        bool cmyk = op == "K" || op == "k";
        if (op == "SC" || op == "SCN")
            cmyk = ioTracker.topState().strokeColorSpace.family == "DeviceCMYK";
        else if (op == "sc" || op == "scn")
            cmyk = ioTracker.topState().fillColorSpace.family == "DeviceCMYK";
        // Four numbers exactly: anything else is not a CMYK colour to limit.
        if (cmyk && it.GetOperandCount() == 4) {
            double value[4];
            bool numbers = true;
            for (size_t i = 0; i < 4 && numbers; ++i) {
                const FM::PDFNumber* number = it.GetOperand(i)->AsNumber();
                numbers = number != nullptr;
                if (numbers)
                    value[i] = number->GetReal();
            }
            if (numbers && value[3] * 100.0 > 99.5) {
                const int32_t c = Percent(value[0]);
                const int32_t m = Percent(value[1]);
                const int32_t y = Percent(value[2]);
                const int32_t most = std::max({c, m, y});
                if (most > inLimitPercent) {
                    const auto scaled = [&](int32_t inPercent) {
                        return double(int64_t(inPercent) * inLimitPercent / most) / 100.0;
                    };
                    const std::string name(op);
                    it.Replace(name, scaled(c), scaled(m), scaled(y), value[3]);
                    changed = true;
                }
            }
        }
        ioTracker.update(it);
    }
    return changed;
}
