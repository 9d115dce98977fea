// CPdfOverprintTester: the overprint questions the checks ask about a text
// run or a painted path, answered from the colours and overprint settings in
// force when it is painted: does a white colour overprint, does a colour of a
// grey space overprint, does black knock out, and how light is an
// overprinting colour. It keeps no state.
#pragma once

#include "Base/InlineVector.h"

#include <cstdint>
#include <memory>

class LPdfColorSpace;
namespace FM {
class GraphicState;
}

// One of the two colours of the state: its space, its components as the
// content set them, and its overprint flag (op for the fill, OP for the
// stroke).
struct OverprintPaint {
    std::shared_ptr<LPdfColorSpace> space;
    PdfDoubles colour;
    bool overprint = false;
};

struct OverprintState {
    OverprintPaint fill;
    OverprintPaint stroke;
    int32_t overprintMode = 0; // OPM
};

class CPdfOverprintTester {
  public:
    // The tracker's current colours and overprint settings, with the space
    // objects made for its fill and stroke spaces.
    static OverprintState StateOf(const FM::GraphicState& inTracker,
                                  const std::shared_ptr<LPdfColorSpace>& inFillSpace,
                                  const std::shared_ptr<LPdfColorSpace>& inStrokeSpace);

    // Clears the three flags, then: black knocks out when a used black colour
    // does not overprint (or OPM is 0); white overprints when a used white
    // colour overprints; otherwise a used overprinting colour of a DeviceGray
    // or CalGray space (the space's own family) is a grey overprint. A used
    // colour without a space fails with 'pNul'.
    static void OverprintCheck(const OverprintState& inState, bool inStrokeUsed, bool inFillUsed,
                               bool inTestBlack, bool inTestWhite, bool& outBlackKnockout,
                               bool& outWhiteOverprint, bool& outGreyOverprint);
    // The grey value of the used overprinting colour, the fill before the
    // stroke, and outOverprinting set; 0 when neither overprints
    // (outOverprinting left as it was).
    static void LightOverprintCheck(const OverprintState& inState, bool inStrokeUsed,
                                    bool inFillUsed, bool& outOverprinting, double& outGreyValue);
};
