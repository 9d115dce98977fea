/*
 * Judges how a painted object's fill and stroke colours behave under overprint. StateOf joins the
 * tracker's current colours and overprint settings with colour spaces supplied by the caller, and
 * both checks work on that snapshot. Each check stops before touching a colour space if a paint in
 * use has none, leaving its outputs at their starting values.
 */
#include "Core/CPdfOverprintTester.h"

#include "Base/UPdfDebugging.h"
#include "Gfx/FMGraphicState.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"

namespace {

// The used colours must have their spaces; false (after a refused throw)
// when one is missing.
bool HasUsedSpaces(const OverprintState& inState, bool inStrokeUsed, bool inFillUsed) {
    // Only paints in use are tested, so an unused one may lack its space.
    if (inFillUsed &&
        !PDF_ASSERT_NOT_NULL(inState.fill.space.get(), "( colorSpace.get() ) == NULL"))
        return false;
    if (inStrokeUsed &&
        !PDF_ASSERT_NOT_NULL(inState.stroke.space.get(), "( strokeColorSpace.get() ) == NULL"))
        return false;
    return true;
}

// DeviceGray or CalGray by the space's own family: the group bits are grey.
bool IsGreyFamily(const LPdfColorSpace& inSpace) {
    // Clearing the two low bits leaves the group: 4 to 7 all give 4 and pass, 8 stays 8 and fails.
    return (int32_t(inSpace.GetCSType()) & ~3) == 4;
}

PdfDoubles Components(const std::vector<double>& inValues) {
    return PdfDoubles(inValues.begin(), inValues.end());
}

} // namespace

OverprintState CPdfOverprintTester::StateOf(const FM::GraphicState& inTracker,
                                            const std::shared_ptr<LPdfColorSpace>& inFillSpace,
                                            const std::shared_ptr<LPdfColorSpace>& inStrokeSpace) {
    // Only the top state is read, so the spaces passed in must belong to the colours current at
    // this moment.
    const FM::GraphicState::State& state = inTracker.topState();
    OverprintState result;
    result.fill = {inFillSpace, Components(state.fillColor.components.Get()), state.fillOverprint};
    result.stroke = {inStrokeSpace, Components(state.strokeColor.components.Get()),
                     state.strokeOverprint};
    result.overprintMode = state.overprintMode;
    return result;
}

void CPdfOverprintTester::OverprintCheck(const OverprintState& inState, bool inStrokeUsed,
                                         bool inFillUsed, bool inTestBlack, bool inTestWhite,
                                         bool& outBlackKnockout, bool& outWhiteOverprint,
                                         bool& outGreyOverprint) {
    outBlackKnockout = false;
    outWhiteOverprint = false;
    outGreyOverprint = false;
    if (!HasUsedSpaces(inState, inStrokeUsed, inFillUsed))
        return;
    const OverprintPaint& fill = inState.fill;
    const OverprintPaint& stroke = inState.stroke;
    const bool opmZero = inState.overprintMode == 0;
    if (inTestBlack) {
        // Black escapes the finding only with overprint on and a nonzero mode; overprint on in
        // mode 0 still counts as knockout.
        if (inFillUsed && (!fill.overprint || opmZero) && fill.space->IsBlack(fill.colour))
            outBlackKnockout = true;
        if (inStrokeUsed && (!stroke.overprint || opmZero) && stroke.space->IsBlack(stroke.colour))
            outBlackKnockout = true;
    }
    if (inTestWhite) {
        // The overprint mode plays no part for white.
        if (inFillUsed && fill.overprint && fill.space->IsWhite(fill.colour))
            outWhiteOverprint = true;
        if (inStrokeUsed && stroke.overprint && stroke.space->IsWhite(stroke.colour)) {
            outWhiteOverprint = true;
            return;
        }
    }
    if (outWhiteOverprint)
        return;
    // Reached only when no white overprint was found. With inTestWhite off, overprinting white in
    // a grey space is therefore reported as grey.
    if (inFillUsed && fill.overprint && IsGreyFamily(*fill.space))
        outGreyOverprint = true;
    else if (inStrokeUsed && stroke.overprint && IsGreyFamily(*stroke.space))
        outGreyOverprint = true;
}

// outOverprinting is only ever set to true, so the caller must initialise it. When both paints
// overprint, the fill alone supplies the grey value.
void CPdfOverprintTester::LightOverprintCheck(const OverprintState& inState, bool inStrokeUsed,
                                              bool inFillUsed, bool& outOverprinting,
                                              double& outGreyValue) {
    outGreyValue = 0;
    if (!HasUsedSpaces(inState, inStrokeUsed, inFillUsed))
        return;
    if (inFillUsed && inState.fill.overprint) {
        outOverprinting = true;
        outGreyValue = inState.fill.space->GetGrayValue(inState.fill.colour);
    } else if (inStrokeUsed && inState.stroke.overprint) {
        outOverprinting = true;
        outGreyValue = inState.stroke.space->GetGrayValue(inState.stroke.colour);
    }
}
