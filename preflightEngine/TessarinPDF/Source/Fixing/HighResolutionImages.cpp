// Resampling of images placed above a resolution. Placements are gathered
// first, through forms with their Matrix and placing CTM, so that an image
// used several times is resized once, to what its largest placement needs.
#include "Fixing/HighResolutionImages.h"

#include "Fixing/CPdfOverprintFixer.h"
#include "Fixing/ImagePlacements.h"
#include "Fixing/ImageResampler.h"
#include "Resource/XObjects/LPdfImage.h"
#include "utils/log/Logger.h"

#include <boost/thread/thread.hpp>

#include <cmath>
#include <exception>

namespace {

bool ResizeOne(const ImagePlacements::PlacedImage& inPlaced, double inTarget, bool inJPEG,
               ResampleSession& ioSession) {
    LPdfImage& image = *inPlaced.image;
    // Judged by the lowest resolution each way: every placement keeps at
    // least the target.
    if (!(inTarget < std::min(inPlaced.lowestX, inPlaced.lowestY)))
        return false;
    // Each side is scaled by its own ratio: 3000x2000 pixels shown at 600 by 400 ppi become
    // 1500x1500 for a target of 300. A side that would come to 0.5 pixel is floored to 0, and the
    // check below then leaves the image alone.
    const double width = std::floor(inTarget / inPlaced.lowestX * image.GetWidth());
    const double height = std::floor(inTarget / inPlaced.lowestY * image.GetHeight());
    if (!(width > 0) || !(height > 0))
        return false;
    TS_LOG_DEBUG("CPdfOverprintFixer::FixHighDPIImages")
        << "Processing high-DPI image '" << inPlaced.name << "' - resizing to " << width << "x"
        << height;
    try {
        if (ResizeImage(image, width, height, inJPEG, ioSession)) {
            TS_LOG_DEBUG("CPdfOverprintFixer::FixHighDPIImages")
                << "Successfully resized image '" << inPlaced.name << "'";
            return true;
        }
        TS_LOG_DEBUG("CPdfOverprintFixer::FixHighDPIImages")
            << "Failed to resize image '" << inPlaced.name << "' - skipping and continuing";
    } catch (const boost::thread_interrupted&) {
        // boost::thread_interrupted does not derive from std::exception, so without this clause
        // the catch-all below would count a cancelled run as a failed image and the loop would go
        // on.
        throw;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("CPdfOverprintFixer::FixHighDPIImages")
            << "Exception during resize of image '" << inPlaced.name << "': " << e.what();
        ++ioSession.refused["error"];
    } catch (...) {
        TS_LOG_ERROR("CPdfOverprintFixer::FixHighDPIImages")
            << "Unknown exception during resize of image '" << inPlaced.name << "'";
        ++ioSession.refused["error"];
    }
    return false;
}

} // namespace

// The target and the completeness of the collection are checked before the loop, so a refusal here
// leaves all images as they were.
bool ResizePlacedImages(const ImagePlacements& inPlacements, int32_t inTargetPpi, bool inJPEG,
                        ResampleSession* ioSession) {
    // Used when the caller passes no session. It lives for the whole loop, so the images still
    // share its buffers, and its counts end with the call.
    ResampleSession own;
    ResampleSession& session = ioSession != nullptr ? *ioSession : own;
    if (inTargetPpi <= 0)
        return false;
    if (!inPlacements.complete()) {
        TS_LOG_WARN("CPdfOverprintFixer::FixHighDPIImages")
            << "image placements not complete; no image is resized";
        return false;
    }
    bool resized = false;
    for (const ImagePlacements::PlacedImage& placed : inPlacements.images()) {
        // ResizeOne stands to the left of ||; the other way round, the first success would
        // short-circuit and leave the later images untried.
        resized = ResizeOne(placed, double(inTargetPpi), inJPEG, session) || resized;
        boost::this_thread::interruption_point();
    }
    return resized;
}

// Judges an image by its placements in this one content and the forms reached from it. For images
// shared between contents, one ImagePlacements is filled from all of them and passed to
// ResizePlacedImages.
bool CPdfOverprintFixer::FixHighDPIImages(FM::PDFCommandStream& ioCommands,
                                          FM::GraphicState& ioTracker, int32_t inTargetPpi,
                                          bool inJPEG, ResampleSession* ioSession) {
    ImagePlacements placements;
    placements.AddContent(ioCommands, ioTracker);
    return ResizePlacedImages(placements, inTargetPpi, inJPEG, ioSession);
}
