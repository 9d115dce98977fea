// ImagePlacements: every place where the contents of a run paint an image
// XObject, gathered before any image is resampled, so that an image shared by
// several placements (on one page, on several pages, inside forms) is judged
// once, by the placement that shows it largest.
//
// A content is walked for q, Q, cm and Do only. A form met through Do is
// walked with its Matrix applied to the CTM that places it and its resources
// pushed on the tracker; a form that invokes itself or lies deeper than
// LPdfFormChain::kMaxDepth is not entered. Each form's content is read once
// per collection and kept as that short list of operations.
//
// Work bound: the operations walked over all contents (forms count each
// time they are placed) may reach kFreeWalk plus kWalksPerOperation times
// the operations read, and never kMaxWalkedCommands, so the work follows
// the size of the contents and forms placing forms cannot multiply it. Past
// the bound the collection is incomplete: images that the rest of the walk
// would have placed larger could be judged too small, so ResizePlacedImages
// resizes nothing then.
#pragma once

#include "utils/geom/Matrix2D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class LPdfDict;
class LPdfImage;
class LPdfPage;
class LPdfXObject;
namespace FM {
class GraphicState;
class PDFCommandStream;
} // namespace FM

class ImagePlacements {
  public:
    static constexpr uint64_t kMaxWalkedCommands = 20'000'000;
    static constexpr uint64_t kFreeWalk = 1'000'000;
    static constexpr uint64_t kWalksPerOperation = 64;

    // One image with the lowest effective resolutions any placement gives
    // it, each rounded to whole pixels per inch.
    struct PlacedImage {
        std::shared_ptr<LPdfImage> image;
        // The resource name of its first placement, for the log.
        std::string name;
        double lowestX = 0;
        double lowestY = 0;
        uint64_t placements = 0;
    };

    // inMaxWalked: the work bound (tests lower it).
    explicit ImagePlacements(uint64_t inMaxWalked = kMaxWalkedCommands);
    ~ImagePlacements();
    ImagePlacements(const ImagePlacements&) = delete;
    ImagePlacements& operator=(const ImagePlacements&) = delete;

    // Adds the placements of one content; the tracker stands at its start
    // with its resources pushed, and its CTM places the content. The
    // tracker is left as it was.
    void AddContent(FM::PDFCommandStream& inCommands, FM::GraphicState& ioTracker);
    // Adds the placements of a page's content.
    void AddPage(LPdfPage& inPage);

    // In the order of their first placement.
    const std::vector<PlacedImage>& images() const { return mImages; }
    bool complete() const { return mComplete; }
    uint64_t walkedCommands() const { return mWalked; }
    // Forms whose content was read (each once).
    uint64_t formsRead() const { return uint64_t(mForms.size()); }
    // Forms not entered: a cycle or nesting past the bound.
    uint64_t formsRefused() const { return mRefused; }

  private:
    struct Program;
    struct Walk;

    // The q, Q, cm and Do of a content.
    std::shared_ptr<Program> Compile(FM::PDFCommandStream& ioCommands);

    std::shared_ptr<const Program> FormProgram(const std::shared_ptr<LPdfXObject>& inForm);
    void Run(const Program& inProgram, FM::GraphicState& ioTracker, const tsu::Matrix2D& inCTM,
             Walk& ioWalk);
    void Place(const std::string& inName, const std::shared_ptr<LPdfXObject>& inXObject,
               const tsu::Matrix2D& inCTM);
    std::shared_ptr<LPdfXObject> XObjectNamed(const std::string& inName,
                                              FM::GraphicState& ioTracker);

    std::vector<PlacedImage> mImages;
    std::unordered_map<const LPdfDict*, size_t> mImageIndex;
    // Every XObject met, made once, held so that its dictionary stays the
    // key.
    std::unordered_map<const LPdfDict*, std::shared_ptr<LPdfXObject>> mXObjects;
    std::unordered_map<const LPdfDict*, std::shared_ptr<const Program>> mForms;
    const uint64_t mMaxWalked;
    bool mComplete = true;
    uint64_t mWalked = 0;
    // Operations read from contents (each form once).
    uint64_t mRead = 0;
    uint64_t mRefused = 0;
};
