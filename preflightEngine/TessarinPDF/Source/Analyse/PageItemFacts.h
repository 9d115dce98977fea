// The facts the item handlers read from the graphics state for text runs and
// painted paths: transparency, rendering intent, placement against the trim
// and bleed boxes, text size and ink. ItemFactsHandlers makes the text-run
// and vector items of a walk with them and appends them to the structure.
#pragma once

#include "Analyse/PageAnalysisHandlers.h"
#include "Element/TPdfElement.h"
#include "utils/geom/Matrix2D.h"
#include "utils/geom/Rect2D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class BColourSpace;
class BPageItem;
class LPdfColorSpace;
class LPdfPath;
namespace FM {
class GraphicState;
}

struct TransparencyFacts {
    bool fillAlphaNotOne = false;
    bool strokeAlphaNotOne = false;
    bool softMaskOrBlend = false;
};

TransparencyFacts GetTransparencyFacts(const FM::GraphicState& inTracker);

// 0 Perceptual, 1 RelativeColorimetric, 2 Saturation, 3 AbsoluteColorimetric,
// -1 any other name.
int32_t RenderingIntentCode(const std::string& inName);

// Which colours a text render mode uses.
bool TextModeFills(int32_t inMode);
bool TextModeStrokes(int32_t inMode);

// The placement of a text-showing command: text matrix × CTM moved to the
// command's box origin (inBox in text space) raised by inRise.
tsu::Matrix2D TextPlacement(const tsu::Matrix2D& inTextMatrix, const tsu::Matrix2D& inCtm,
                            const Rect2D& inBox, double inRise);
// The larger length of the font size's two axes under the placement.
double TextSize(const tsu::Matrix2D& inPlacement, double inFontSize);

// Whether some sub-path of inPath with more than one point has a box that
// overlaps inBox under inCtm (the context's box test).
bool SubPathOverlaps(const LPdfPath& inPath, const tsu::Matrix2D& inCtm, const Rect2D& inBox);

// Ink of one colour in percent of one ink: the sum of the CMYK components
// (each counted between 0 and full) and its black, when the space or its
// base or alternate is DeviceCMYK; 0 and 0 otherwise.
void CmykInk(const LPdfColorSpace& inSpace, const std::vector<double>& inColour, double& outTotal,
             double& outBlack);

class ItemFactsHandlers : public PageAnalysisHandlers {
  public:
    using PageAnalysisHandlers::PageAnalysisHandlers;

    void AnalyseTextItem(const std::string& inPath, FM::PDFCommandStream::iterator& ioCommand,
                         FM::GraphicState& ioTracker) override;
    void AnalyseVectorItem(const std::string& inPath, FM::PDFCommandStream::iterator& ioCommand,
                           FM::GraphicState& ioTracker) override;
    // In ImageItemFacts.cpp.
    void AnalyseImageItem(const std::string& inPath, const std::shared_ptr<LPdfImage>& inImage,
                          FM::GraphicState& ioTracker) override;

    // Colour-space objects made for the walk, for tests of the cache.
    size_t GetSpacesMade() const { return mSpacesMade; }

  protected:
    // The library's object for the tracker's fill or stroke space, made once
    // per space element; empty when it cannot be made.
    std::shared_ptr<LPdfColorSpace> SpaceOf(FM::GraphicState& ioTracker, bool inFill);
    // Registers the fill and stroke spaces in use (one use each), giving
    // their records when asked.
    void UseSpaces(FM::GraphicState& ioTracker, bool inFill, bool inStroke,
                   std::shared_ptr<LPdfColorSpace>& outFill,
                   std::shared_ptr<LPdfColorSpace>& outStroke,
                   BColourSpace** outFillRecord = nullptr,
                   BColourSpace** outStrokeRecord = nullptr);
    // Registers the fill and stroke colours of the state in their space
    // records (one use each; a pattern colour walks its cell with these
    // handlers) and links them to the item with their overprint flags.
    void UseColours(BPageItem& ioItem, const std::string& inPath, FM::GraphicState& ioTracker,
                    BColourSpace* inFillRecord, BColourSpace* inStrokeRecord);
    // Facts common to text and vector items, from the state; transparency
    // counts the alpha of the colours in use.
    void SetStateFacts(BPageItem& ioItem, const FM::GraphicState& inTracker, bool inFill,
                       bool inStroke);

    // The overprint tester's answers for the colours in use; inTestFill
    // false leaves the fill out of the white, grey and black tests (a
    // shading paints, not the fill colour).
    void SetOverprintFacts(BPageItem& ioItem, const FM::GraphicState& inTracker,
                           const std::shared_ptr<LPdfColorSpace>& inFillSpace,
                           const std::shared_ptr<LPdfColorSpace>& inStrokeSpace, bool inFill,
                           bool inStroke, bool inTestFill);

  private:
    struct CachedSpace {
        StPdfElement element; // pins the key
        std::shared_ptr<LPdfColorSpace> space;
    };
    std::unordered_map<const void*, CachedSpace> mSpaces;
    std::shared_ptr<LPdfColorSpace> mDevice[4]; // Gray, RGB, CMYK, Pattern
    size_t mSpacesMade = 0;
};
