/*
 * Draws page index 0 with the APDFLAPI engine, wraps the returned pixels in a GIL view, encodes
 * them as JPEG and stores the base64 text with the pixel size in a record.
 * StartThumbnailRendererAhead and RenderThumbnail pass the same profile, resolution and flag, so a
 * change to one belongs in the other too. A process-wide override, when set, takes the place of
 * both.
 */
#include "Output/Thumbnail.h"

#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "Output/JpegWriter.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"
#include "utils/string/TextHelpers.h"

#include <boost/gil/image_view_factory.hpp>

namespace {

constexpr int32_t kThumbnailResolution = 36;
constexpr int kThumbnailQuality = 75;

// Read without a lock, so set it only while no other thread starts or draws a thumbnail.
void (*gRenderOverride)(const UFileSpecCore&, umessage&) = nullptr;

} // namespace

void SetThumbnailRendererForTesting(void (*inRender)(const UFileSpecCore&, umessage&)) {
    gRenderOverride = inRender;
}

UFileSpecCore ThumbnailProfile() {
    return find_localised_resource("Required/Profiles/RGB/AdobeRGB1998.icc");
}

uint64_t StartThumbnailRendererAhead() {
    // With an override in place no real renderer would be taken over, so none is started.
    if (gRenderOverride != nullptr)
        return 0;
    const UFileSpecCore profile = ThumbnailProfile();
    return APDFLAPI::StartPageRGBAhead(profile, {}, {}, {kThumbnailResolution, -1.0},
                                       APDFLAPI::RenderPlainFlag);
}

void RenderThumbnail(const UFileSpecCore& inFile, umessage& ioRecord) {
    if (gRenderOverride != nullptr) {
        gRenderOverride(inFile, ioRecord);
        return;
    }
    try {
        const UFileSpecCore profile = ThumbnailProfile();
        APDFLAPI::APDFLENGINE* engine = APDFLAPI::APDFLENGINE::instance();
        if (engine == nullptr) {
            TS_LOG_WARN("RenderThumbnail") << "no renderer in this thread";
            return;
        }
        APDFLAPI::PageBoxRecord box;
        APDFLAPI::RGBImagePtr image;
        engine->renderPageRGB(inFile, ustring(), 0, {kThumbnailResolution, -1.0}, profile, {}, {},
                              profile, APDFLAPI::RenderPlainFlag, box, image, {});
        // The view below trusts these numbers, so they are checked first. A page of 8.5 x 11
        // inches gives 306 x 396 pixels; with unpadded rows of 918 bytes the buffer must hold
        // 363528. The factors are widened before multiplying so that the product cannot overflow
        // an int.
        if (!image || image->width <= 0 || image->height <= 0 || image->channels != 3 ||
            image->pixels.size() < uint64_t(image->stride) * uint64_t(image->height)) {
            TS_LOG_WARN("RenderThumbnail") << "first page not drawn: " << inFile.path_ref();
            return;
        }
        // The view borrows the pixels: image must live until EncodeJpeg returns. Rows are stepped
        // by the stride, which may exceed width * 3.
        const auto view = boost::gil::interleaved_view(
            image->width, image->height,
            reinterpret_cast<const boost::gil::rgb8_pixel_t*>(image->pixels.data()),
            static_cast<std::ptrdiff_t>(image->stride));
        uint64_t length = 0;
        const std::unique_ptr<uint8_t[]> jpeg = EncodeJpeg(view, kThumbnailQuality, length);
        // Both fields or neither.
        umessage record;
        // Both values go under one key, so the order of the two appends tells width from height.
        record.append<int64_t>("size", umessage_details::type_int64, image->width, true);
        record.append<int64_t>("size", umessage_details::type_int64, image->height, true);
        record.add_string("data", base64_encode(jpeg.get(), length));
        // ioRecord is first touched here; a failure before this line leaves it as the caller
        // passed it.
        ioRecord = std::move(record);
    } catch (const std::exception& e) {
        TS_LOG_WARN("RenderThumbnail") << "no thumbnail: " << e.what();
    }
}
