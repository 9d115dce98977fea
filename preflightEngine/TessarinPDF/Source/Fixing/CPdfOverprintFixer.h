// CPdfOverprintFixer: content fixes that work through the graphics state of
// one content: white and grey objects that overprint are made to knock out
// through new ExtGState resources, rich black is limited, and contone images
// above a resolution are resampled. Each answers whether it changed
// anything; the caller writes the commands back once.
//
// Each fix walks the content once with the tracker, which it leaves with the
// state it found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LPdfResources;
class ResampleSession;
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
    // inJPEG asks for JPEG encoding of what is resampled; ioSession (when
    // given) receives the resizes and refusals.
    static bool FixHighDPIImages(FM::PDFCommandStream& ioCommands, FM::GraphicState& ioTracker,
                                 int32_t inTargetPpi, bool inJPEG,
                                 ResampleSession* ioSession = nullptr);

  private:
    // One ExtGState the overprint fix registered in the content it works on:
    // stroke overprint, fill overprint and overprint mode (-1 for none).
    struct ExtGStateEntry {
        bool stroke = false;
        bool fill = false;
        int32_t mode = -1;
        std::string name;
    };
    // Kept sorted by stroke, fill, mode; one per content walk.
    using ExtGStateCache = std::vector<ExtGStateEntry>;

    // The resource name of an ExtGState that sets exactly these overprint
    // values: "TSGS", a digit each for stroke and fill, and the mode when it
    // is not -1. Made once per walk in the innermost resources of the stack
    // (their ExtGState dictionary is created when they have none).
    static std::string getExtGState(bool inStroke, bool inFill, int32_t inMode,
                                    ExtGStateCache& ioCache,
                                    const std::vector<std::shared_ptr<LPdfResources>>& inResources);
};
