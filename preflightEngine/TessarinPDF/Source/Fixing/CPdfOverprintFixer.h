// CPdfOverprintFixer: content fixes that work through the graphics state of
// one content: white and grey objects that overprint are made to knock out
// through new ExtGState resources, rich black is limited, and contone images
// above a resolution are resampled. Each answers whether it changed
// anything; the caller writes the commands back once.
#pragma once

#include <cstdint>

namespace FM {
class GraphicState;
class PDFCommandStream;
} // namespace FM

class CPdfOverprintFixer {
  public:
    // Switches overprint off for white (and grey) text and vector objects
    // as the four flags ask.
    static bool FixWhiteAndGreyOverprint(FM::PDFCommandStream& ioCommands,
                                         FM::GraphicState& ioTracker, bool inWhiteText,
                                         bool inWhiteVector, bool inGreyText, bool inGreyVector);
    // Limits the cyan, magenta and yellow under black; inLimitPercent > 0.
    static bool FixRichBlack(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                             int32_t inLimitPercent);
    // Resamples the contone images this content places above inTargetPpi;
    // inJPEG asks for JPEG encoding of what is resampled.
    static bool FixHighDPIImages(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                                 int32_t inTargetPpi, bool inJPEG);
};
