#include "APDFLAPI/PDFLRenderer.h"

#include "APDFLAPI/ColourSpaceRewrite.h"
#include "APDFLAPI/PlateFile.h"
#include "APDFLAPI/RasterReader.h"
#include "APDFLAPI/RenderProcess.h"
#include "APDFLAPI/RendererScript.h"
#include "APDFLAPI/SeparationSession.h"
#include "APDFLAPI/StartedRenderers.h"
#include "APDFLAPI/Watermark.h"

#include "Document/Encryption/PdfCryptoPrimitives.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace APDFLAPI {

namespace {

std::string Number(double inValue) {
    return std::string(tsu::NumberText(inValue, std::chars_format::fixed, 4).view());
}
std::string Number(int64_t inValue) {
    return std::string(tsu::NumberText(inValue).view());
}

void AddProfile(std::vector<std::string>& ioArgv, const char* inOption,
                const UFileSpecCore& inFile) {
    if (!inFile.is_valid() || !inFile.is_file())
        return;
    const std::string path = inFile.native_path();
    if (path.empty())
        return;
    ioArgv.push_back("--permit-file-read=" + path);
    ioArgv.push_back(std::string(inOption) + path);
}

// The hexadecimal MD5 of inBytes: what a key needs of a file's contents.
std::string ContentDigest(std::string_view inBytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : fm::PdfMD5::Of(inBytes.data(), inBytes.size())) {
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 15]);
    }
    return out;
}

} // namespace

RenderGeometry ComputeRenderGeometry(const PageBoxRecord& inBox, const RenderSize& inSize) {
    RenderGeometry geometry;
    const double width = std::fabs(inBox.width), height = std::fabs(inBox.height);
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        return geometry;
    double f = inSize.resolution / 72.0;
    if (inSize.megapixels > 0)
        f = std::sqrt(height / width * inSize.megapixels * 1000000.0) / height;
    if (!(f > 0))
        return geometry;
    if (width * f > double(kMaxSide) || height * f > double(kMaxSide))
        f = width >= height ? double(kMaxSide) / width : double(kMaxSide) / height;
    auto extent = [&](double inSide) { return int64_t(std::llround(inSide * f)); };
    int64_t columns = extent(width), rows = extent(height);
    if (columns * rows * 4 > kMaxImageBytes) {
        f /= std::sqrt(double(columns * rows * 4) / double(kMaxImageBytes));
        columns = int64_t(width * f);
        rows = int64_t(height * f);
    }
    geometry.scale = f;
    geometry.columns = std::max<int64_t>(columns, 1);
    geometry.rows = std::max<int64_t>(rows, 1);
    return geometry;
}

PDFLRenderer::PDFLRenderer(const UFileSpecCore& inFile, const ustring& inPassword,
                           const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                           const UFileSpecCore& inGray, const WatermarkSettings& inWatermark)
    : mDocument(inFile, inPassword), mFile(inFile), mPassword(inPassword),
      mProfiles(inRGB, inCMYK, inGray) {
    if (!mDocument.isOpen())
        throw std::runtime_error("cannot open file");
    // The stamp changes only this render's document; the renderer gets it
    // saved into its own copy.
    if (ApplyWatermark(mDocument.get(), inWatermark)) {
        mRewritten = true;
        // An image watermark is known by its file's contents: a new image
        // under the same name makes other plates.
        std::string image;
        if (inWatermark.text.empty())
            ReadWholeFile(inWatermark.image, image);
        mWatermarkKey = std::string(inWatermark.text.c_str(), inWatermark.text.size()) + '\n' +
                        ContentDigest(image) + '\n' + Number(inWatermark.opacity);
    }
}

bool PDFLRenderer::pageBox(int32_t inPage, PageBoxRecord& outBox) {
    try {
        LPdfCatalog* catalog = mDocument.get()->GetCatalog();
        if (!catalog || inPage < 0 || inPage >= catalog->GetPageCount())
            return false;
        LPdfPage* page = catalog->GetPageAt(inPage);
        if (!page)
            return false;
        const tsu::Rect2D box = page->GetMediaBox();
        outBox = {box.left(), box.bottom(), box.right() - box.left(), box.top() - box.bottom()};
        return outBox.width > 0 && outBox.height > 0;
    } catch (const std::exception& e) {
        mLastError = e.what();
        return false;
    }
}

bool PDFLRenderer::draw(int32_t inPage, const RenderGeometry& inGeometry, const char* inDevice,
                        const char* inOutputName, bool inSmooth, Overprint inOverprint,
                        const UFileSpecCore& inOutputProfile, bool inSuppressSpots,
                        std::unique_ptr<TemporaryFolder>& outFolder) {
    const std::vector<std::string> options =
        rendererOptions(inDevice, inGeometry.scale * 72.0, inSmooth, inOverprint, inOutputProfile);
    const RenderLimits limits = GetRenderLimits();
    const auto deadline = ChildProcess::Clock::now() + limits.time;
    // A renderer started ahead with these options has already done its
    // start-up; otherwise one starts now, while its copy of the document is
    // written. It works on that copy, so nothing it does reaches the
    // caller's file.
    std::optional<StartedRenderer> waiting =
        TakeStartedRenderer(options, inOutputName, RendererOutput::PageFile);
    StartedRenderer started = waiting
                                  ? std::move(*waiting)
                                  : StartRenderer(options, inOutputName, RendererOutput::PageFile);
    outFolder = std::move(started.folder);
    if (!outFolder || !outFolder->valid()) {
        mLastError = "cannot make a temporary folder";
        return false;
    }
    ChildProcess& child = *started.child;
    // One started ahead took on the processor-time limit of the thread that
    // started it: this draw's own applies.
    if (waiting)
        child.limitProcessorTime(std::chrono::ceil<std::chrono::seconds>(limits.time));
    const UFileSpecCore copy = outFolder->child("document.pdf");
    if (!writeRenderCopy(inPage, inPage, inSuppressSpots, copy)) {
        mLastError = "cannot copy the document";
        return false;
    }
    // The password goes through the renderer's input, never its command line.
    child.write(OpenDocumentCommand(copy.native_path(),
                                    std::string_view(mPassword.c_str(), mPassword.size())) +
                    DrawPageCommand(inPage),
                deadline);
    const ChildResult result = child.started() ? child.finish(deadline) : ChildResult();
    mCancelled = result.cancelled;
    if (!result.ok()) {
        mLastError = result.describe();
        if (!mCancelled)
            TS_LOG_ERROR("PDFLRenderer::draw").put_std_string(mLastError);
        return false;
    }
    return true;
}

namespace {

// The renderer's options for the device (see PDFLRenderer::rendererOptions)
// with the working profiles given as files.
std::vector<std::string> RendererOptions(const char* inDevice, double inResolution, bool inSmooth,
                                         Overprint inOverprint, const UFileSpecCore& inRGB,
                                         const UFileSpecCore& inCMYK, const UFileSpecCore& inGray,
                                         const UFileSpecCore& inOutputProfile) {
    std::vector<std::string> argv = {RendererProgram(),
                                     "-q",
                                     "-dSAFER",
                                     "-dNOPAUSE",
                                     "-dNOINTERPOLATE",
                                     "-sDEVICE=" + std::string(inDevice),
                                     "-r" + Number(inResolution)};
    if (inSmooth) {
        argv.push_back("-dTextAlphaBits=4");
        argv.push_back("-dGraphicsAlphaBits=4");
    }
    switch (inOverprint) {
    case Overprint::Ignore:
        argv.push_back("-dOverprint=/disable");
        break;
    case Overprint::Simulate:
        argv.push_back("-dOverprint=/simulate");
        break;
    case Overprint::Keep:
        argv.push_back("-dOverprint=/enable");
        break;
    }
    AddProfile(argv, "-sDefaultRGBProfile=", inRGB);
    AddProfile(argv, "-sDefaultCMYKProfile=", inCMYK);
    AddProfile(argv, "-sDefaultGrayProfile=", inGray);
    AddProfile(argv, "-sOutputICCProfile=", inOutputProfile);
    // Uncompressed output: a quarter faster to write and to read back.
    if (std::string_view(inDevice) == "tiff32nc")
        argv.push_back("-sCompression=none");
    return argv;
}

// The options of a separation renderer that keeps inSpots spot plates.
std::vector<std::string> SeparationOptions(double inResolution, const UFileSpecCore& inRGB,
                                           const UFileSpecCore& inCMYK, const UFileSpecCore& inGray,
                                           int inSpots) {
    std::vector<std::string> options = RendererOptions(
        "psdcmyk", inResolution, false, Overprint::Keep, inRGB, inCMYK, inGray, inCMYK);
    options.push_back("-dMaxSpots=" + Number(int64_t(inSpots)));
    return options;
}

} // namespace

std::vector<std::string> PDFLRenderer::rendererOptions(const char* inDevice, double inResolution,
                                                       bool inSmooth, Overprint inOverprint,
                                                       const UFileSpecCore& inOutputProfile) const {
    return RendererOptions(inDevice, inResolution, inSmooth, inOverprint, mProfiles.rgbFile(),
                           mProfiles.cmykFile(), mProfiles.grayFile(), inOutputProfile);
}

uint64_t StartSeparationsAhead(const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                               const UFileSpecCore& inGray, const RenderSize& inSize) {
    // A page drawn at another scale (a very large page, a megapixel budget)
    // asks for other options and starts its own renderer.
    if (!(inSize.resolution > 0) || inSize.megapixels > 0)
        return 0;
    return StartRendererAhead(
        SeparationOptions(inSize.resolution, inRGB, inCMYK, inGray, kFewSpotChannels),
        kSeparationPlateFiles, RendererOutput::MemoryPlates, true);
}

uint64_t StartPageRGBAhead(const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                           const UFileSpecCore& inGray, const RenderSize& inSize, int32_t inMode) {
    if (!(inSize.resolution > 0) || inSize.megapixels > 0 || inMode == RenderSoftProof)
        return 0;
    // As pageAsRGB draws a page in these modes: smoothed, through the RGB
    // working profile.
    return StartRendererAhead(
        RendererOptions("png16m", inSize.resolution, true,
                        inMode == RenderPlainFlag ? Overprint::Simulate : Overprint::Ignore, inRGB,
                        inCMYK, inGray, inRGB),
        "page.png", RendererOutput::PageFile);
}

RenderStatus PDFLRenderer::failure() const {
    return {mCancelled ? RenderStatus::Cancelled : RenderStatus::Failed, mLastError};
}

bool PDFLRenderer::writeRenderCopy(int32_t inPage, int32_t inLastPage, bool inSuppressSpots,
                                   const UFileSpecCore& inCopy) {
    try {
        for (int32_t page = inPage; page <= inLastPage; ++page)
            mRewritten |= PrepareColorSpacesForRender(mDocument.get(), page);
        if (inSuppressSpots)
            mRewritten |= SuppressSpotColours(mDocument.get());
    } catch (const std::exception& e) {
        // A damaged resource stops the walk; the renderer gets what was done.
        TS_LOG_WARN("PDFLRenderer::writeRenderCopy").put_cstr(e.what());
    }
    // The renderer counts pages as it reads the file: a mended page tree
    // goes to it as saved, so that it draws the page the index names here.
    return mRewritten ? mDocument.save(inCopy) : mDocument.writeForReader(mFile, inCopy);
}

ImagePtr PDFLRenderer::drawSingle(int32_t inPage, const RenderSize& inSize, const char* inDevice,
                                  bool inTiff, int inChannels, Overprint inOverprint,
                                  PageBoxRecord& outBox, const UFileSpecCore& inOutputProfile,
                                  bool inSuppressSpots) {
    if (!pageBox(inPage, outBox))
        return {};
    const RenderGeometry geometry = ComputeRenderGeometry(outBox, inSize);
    if (geometry.columns == 0)
        return {};
    std::unique_ptr<TemporaryFolder> folder;
    const char* name = inTiff ? "page.tif" : "page.png";
    if (!draw(inPage, geometry, inDevice, name, !inTiff, inOverprint, inOutputProfile,
              inSuppressSpots, folder))
        return {};
    std::string bytes, error;
    if (!ReadWholeFile(folder->child(name), bytes)) {
        mLastError = "renderer wrote no image";
        return {};
    }
    ImagePtr image = inTiff ? ReadTIFF(bytes, &error) : ReadPNG(bytes, &error);
    if (!image || image->channels != inChannels || image->width > kMaxSide ||
        image->height > kMaxSide) {
        mLastError =
            "bad renderer output: " + (error.empty() ? std::string("wrong layout") : error);
        TS_LOG_ERROR("PDFLRenderer::drawSingle").put_std_string(mLastError);
        return {};
    }
    return image;
}

RGBImagePtr PDFLRenderer::pageAsRGB(int32_t inPage, const RenderSize& inSize, int32_t inMode,
                                    const UFileSpecCore& inDisplayProfile, PageBoxRecord& outBox) {
    if (inPage < 0 || inPage >= pageCount())
        return {};
    // Mode 1 shows overprinting objects as the press prints them; mode 0 as
    // a screen without inks would.
    if (inMode != RenderSoftProof)
        return drawSingle(inPage, inSize, "png16m", false, 3,
                          inMode == RenderPlainFlag ? Overprint::Simulate : Overprint::Ignore,
                          outBox, mProfiles.rgbFile());
    // Soft proof: the page in the output's device colours, then through the
    // output profile (absolute colorimetric) and the display profile. The
    // colours meet in D50 Lab rather than XYZ: the colour engine turns the
    // second transform into a grid over its input, and a grid over linear XYZ
    // misses dark tones by up to 17 levels, one over Lab by 2.
    APDFLAPI_priv* engine = CurrentEngine();
    if (!engine)
        return {};
    const bool gray = hasGrayOutputIntent();
    ImagePtr device =
        gray ? pageAsGray(inPage, inSize, outBox) : pageAsCMYK(inPage, inSize, false, outBox);
    const std::string& sourceBytes = gray ? mProfiles.gray() : mProfiles.cmyk();
    if (!device || sourceBytes.empty())
        return {};
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[sourceBytes.size()]);
    std::memcpy(bytes.get(), sourceBytes.data(), sourceBytes.size());
    ProfilePtr source = engine->profileFromData(bytes, uint32_t(sourceBytes.size()));
    ProfilePtr pcs = engine->builtinLabProfile();
    std::string displayBytes = ReadProfileFile(inDisplayProfile);
    ProfilePtr display;
    if (!displayBytes.empty()) {
        std::shared_ptr<uint8_t[]> d(new uint8_t[displayBytes.size()]);
        std::memcpy(d.get(), displayBytes.data(), displayBytes.size());
        display = engine->profileFromData(d, uint32_t(displayBytes.size()));
    }
    if (!display) {
        TS_LOG_WARN("PDFLRenderer::pageAsRGB").put_cstr("no display profile?");
        display = SRGBProfile();
    }
    if (!source || !pcs || !display)
        return {};
    TransformPtr toPCS = engine->newTransform(source, pcs, Intent_AbsoluteColorimetric, false);
    TransformPtr toDisplay = engine->newTransform(pcs, display, Intent_RelativeColorimetric, false);
    if (!toPCS || !toDisplay)
        return {};
    auto image = std::make_shared<Image>();
    image->width = device->width;
    image->height = device->height;
    image->channels = 3;
    image->stride = int64_t(device->width) * 3;
    image->pixels.resize(std::size_t(image->stride * image->height));
    const uint32_t count = uint32_t(device->width);
    DataBufferPtr in = engine->newDataBuffer(uint64_t(count) * device->channels);
    DataBufferPtr mid = engine->newDataBuffer(uint64_t(count) * 8);
    DataBufferPtr out = engine->newDataBuffer(uint64_t(count) * 3);
    for (int32_t y = 0; y < device->height; ++y) {
        std::memcpy(in->data(), device->row(y), std::size_t(count) * device->channels);
        if (toPCS->apply(*in, *mid, count, gray ? Packing_Gray8 : Packing_CMYK8, Packing_Lab15) ||
            toDisplay->apply(*mid, *out, count, Packing_Lab15, Packing_RGB8))
            return {};
        std::memcpy(image->row(y), out->data(), std::size_t(count) * 3);
    }
    return image;
}

CMYKImagePtr PDFLRenderer::pageAsCMYK(int32_t inPage, const RenderSize& inSize, bool inForceGray,
                                      PageBoxRecord& outBox) {
    if (inPage < 0 || inPage >= pageCount())
        return {};
    if (inForceGray || hasGrayOutputIntent()) {
        ImagePtr gray = pageAsGray(inPage, inSize, outBox);
        if (!gray)
            return {};
        auto image = std::make_shared<Image>();
        image->width = gray->width;
        image->height = gray->height;
        image->channels = 4;
        image->stride = int64_t(gray->width) * 4;
        image->pixels.assign(std::size_t(image->stride * image->height), 0);
        for (int32_t y = 0; y < gray->height; ++y)
            for (int32_t x = 0; x < gray->width; ++x)
                image->row(y)[x * 4 + 3] = uint8_t(255 - gray->row(y)[x]);
        return image;
    }
    return drawSingle(inPage, inSize, "tiff32nc", true, 4, Overprint::Keep, outBox,
                      mProfiles.cmykFile(), true);
}

GrayImagePtr PDFLRenderer::pageAsGray(int32_t inPage, const RenderSize& inSize,
                                      PageBoxRecord& outBox) {
    if (inPage < 0 || inPage >= pageCount())
        return {};
    return drawSingle(inPage, inSize, "pnggray", false, 1, Overprint::Ignore, outBox,
                      mProfiles.grayFile());
}

namespace {

// The separation renderer kept between calls. Used only under the
// working-profile lock, which every render holds.
std::unique_ptr<SeparationSession>& Session() {
    static std::unique_ptr<SeparationSession> sSession;
    return sSession;
}

// What the kept renderer's next pages need of the document, so that they
// are drawn without opening it again: the request and renderer key it was
// made for, the resolution it draws at and every page's media box (none
// for a page without a usable one). Used under the working-profile lock.
struct KeptPages {
    std::string request;
    std::string key;
    std::string resolution;
    std::vector<std::optional<PageBoxRecord>> boxes;
};

KeptPages& Kept() {
    static KeptPages sKept;
    return sKept;
}

std::atomic<int64_t> sSeparationOpens{0};

std::string FileIdentity(const UFileSpecCore& inFile) {
    if (!inFile.is_valid())
        return "-";
    return inFile.native_path() + '\n' + Number(int64_t(inFile.size())) + '\n' +
           Number(int64_t(inFile.modification_time()));
}

// The next page is drawn ahead when it has the same scale.
int32_t NextPage(int32_t inPage, int32_t inPageCount, const std::optional<PageBoxRecord>& inNext,
                 const RenderSize& inSize, double inScale) {
    return inPage + 1 < inPageCount && inNext &&
                   ComputeRenderGeometry(*inNext, inSize).scale == inScale
               ? inPage + 1
               : -1;
}

void LogFailure(const RenderStatus& inStatus) {
    if (!inStatus.drawn() && inStatus.outcome != RenderStatus::Cancelled)
        TS_LOG_ERROR("PDFLRenderer::separations").put_std_string(inStatus.reason);
}

} // namespace

int64_t SeparationDocumentOpens() {
    return sSeparationOpens.load();
}

void CountSeparationDocumentOpen() {
    ++sSeparationOpens;
}

void ClearSeparationCache() {
    const WorkingProfileHold hold;
    Session().reset();
    Kept() = KeptPages();
}

std::string PDFLRenderer::separationRequest(const UFileSpecCore& inFile, const ustring& inPassword,
                                            const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                                            const UFileSpecCore& inGray,
                                            const WatermarkSettings& inWatermark,
                                            const RenderSize& inSize) {
    return FileIdentity(inFile) + '\n' + std::string(inPassword.c_str(), inPassword.size()) + '\n' +
           FileIdentity(inRGB) + '\n' + FileIdentity(inCMYK) + '\n' + FileIdentity(inGray) + '\n' +
           std::string(inWatermark.text.c_str(), inWatermark.text.size()) + '\n' +
           FileIdentity(inWatermark.image) + '\n' + Number(inWatermark.opacity) + '\n' +
           Number(inWatermark.fontSize) + '\n' + Number(int64_t(inSize.resolution)) + '\n' +
           Number(inSize.megapixels) + '\n' + RendererProgram();
}

bool PDFLRenderer::continueSeparations(const std::string& inRequest, int32_t inPage,
                                       const RenderSize& inSize, PageBoxRecord& outBox,
                                       Separations& outSeparations, RenderStatus& outStatus) {
    const WorkingProfileHold hold;
    std::unique_ptr<SeparationSession>& session = Session();
    const KeptPages& kept = Kept();
    if (!session || inRequest.empty() || kept.request != inRequest || session->key() != kept.key ||
        inPage < 0 || std::size_t(inPage) >= kept.boxes.size() || !kept.boxes[std::size_t(inPage)])
        return false;
    const PageBoxRecord box = *kept.boxes[std::size_t(inPage)];
    const RenderGeometry geometry = ComputeRenderGeometry(box, inSize);
    if (geometry.columns == 0 || Number(geometry.scale * 72.0) != kept.resolution ||
        session->tooManySpots() || !session->canDraw(inPage))
        return false;
    outBox = box;
    const int32_t pageCount = int32_t(kept.boxes.size());
    const int32_t next =
        NextPage(inPage, pageCount,
                 inPage + 1 < pageCount ? kept.boxes[std::size_t(inPage) + 1] : std::nullopt,
                 inSize, geometry.scale);
    const RenderStatus status = session->draw(inPage, next, outSeparations);
    const bool fault = !status.drawn() && session->childFault();
    if (!session->alive())
        session.reset();
    // More spot colours than this renderer keeps apart: the full path draws
    // the page again with one that keeps all it can.
    if (!status.drawn() && session && session->tooManySpots() &&
        session->spotChannels() < kMaxSpotChannels)
        return false;
    // A renderer that could no longer take or answer: the full path starts
    // a fresh one, once, and is told so by the failure given here.
    if (fault) {
        LogFailure(status);
        outStatus = status;
        return false;
    }
    LogFailure(status);
    outStatus = status;
    return true;
}

RenderStatus PDFLRenderer::separations(int32_t inPage, const RenderSize& inSize,
                                       PageBoxRecord& outBox, Separations& outSeparations,
                                       const std::string& inRequest, bool inMayRestart) {
    if (inPage < 0 || inPage >= pageCount()) {
        mLastError = "no page " + Number(int64_t(inPage) + 1) + " in the document";
        return RenderStatus::failed(mLastError);
    }
    const RenderGeometry geometry =
        pageBox(inPage, outBox) ? ComputeRenderGeometry(outBox, inSize) : RenderGeometry();
    if (geometry.columns == 0) {
        mLastError = "the page has no usable media box";
        return RenderStatus::failed(mLastError);
    }
    // What makes plates the same: the file as it is now, the password, the
    // profiles, the renderer, the watermark and the resolution.
    const std::string key =
        mFile.native_path() + '\n' + Number(int64_t(mFile.size())) + '\n' +
        Number(int64_t(mFile.modification_time())) + '\n' +
        std::string(mPassword.c_str(), mPassword.size()) + '\n' + ContentDigest(mProfiles.rgb()) +
        '\n' + ContentDigest(mProfiles.cmyk()) + '\n' + ContentDigest(mProfiles.gray()) + '\n' +
        RendererProgram() + '\n' + mWatermarkKey + '\n' + Number(geometry.scale * 72.0);
    const double resolution = geometry.scale * 72.0;
    std::optional<PageBoxRecord> nextBox(std::in_place);
    if (inPage + 1 >= pageCount() || !pageBox(inPage + 1, *nextBox))
        nextBox.reset();
    const int32_t next = NextPage(inPage, pageCount(), nextBox, inSize, geometry.scale);
    std::unique_ptr<SeparationSession>& session = Session();
    // The page before had more spot colours than its renderer keeps apart.
    const bool widen = session && session->tooManySpots() &&
                       session->spotChannels() < kMaxSpotChannels && session->key() == key;
    if (session && (session->key() != key || widen || !session->canDraw(inPage)))
        session.reset();
    RenderStatus status;
    int spots = widen ? kMaxSpotChannels : session ? session->spotChannels() : kFewSpotChannels;
    for (;;) {
        if (!session) {
            Kept() = KeptPages();
            session = SeparationSession::start(key, spots,
                                               SeparationOptions(resolution, mProfiles.rgbFile(),
                                                                 mProfiles.cmykFile(),
                                                                 mProfiles.grayFile(), spots));
            if (!session) {
                mLastError = "renderer could not be started";
                return RenderStatus::failed(mLastError);
            }
            // The renderer starts up while its copy of the document is written.
            if (!writeRenderCopy(0, pageCount() - 1, false, session->document())) {
                session.reset();
                mLastError = "cannot copy the document";
                return RenderStatus::failed(mLastError);
            }
            session->open(std::string_view(mPassword.c_str(), mPassword.size()));
            keepPages(inRequest, key, resolution);
        }
        status = session->draw(inPage, next, outSeparations);
        const bool fault = !status.drawn() && session->childFault();
        if (!session->alive())
            session.reset();
        // A renderer that could no longer take or answer is started once
        // more; the second one's fault is the page's.
        if (fault && inMayRestart) {
            LogFailure(status);
            inMayRestart = false;
            session.reset();
            continue;
        }
        // A page with more spot colours than the renderer keeps apart is
        // drawn again by one that keeps all it can.
        if (status.drawn() || !session || !session->tooManySpots() ||
            session->spotChannels() >= kMaxSpotChannels)
            break;
        session.reset();
        spots = kMaxSpotChannels;
    }
    if (!status.drawn())
        mLastError = status.reason;
    LogFailure(status);
    return status;
}

void PDFLRenderer::keepPages(const std::string& inRequest, const std::string& inKey,
                             double inResolution) {
    if (inRequest.empty())
        return;
    KeptPages kept;
    kept.request = inRequest;
    kept.key = inKey;
    kept.resolution = Number(inResolution);
    const int32_t count = pageCount();
    kept.boxes.resize(std::size_t(std::max(count, 0)));
    for (int32_t page = 0; page < count; ++page) {
        PageBoxRecord box;
        if (pageBox(page, box))
            kept.boxes[std::size_t(page)] = box;
    }
    Kept() = std::move(kept);
}

bool PDFLRenderer::hasGrayOutputIntent() const {
    try {
        LPdfCatalog* catalog = mDocument.get()->GetCatalog();
        if (!catalog)
            return false;
        TPdfElement<LPdfDict> root = catalog->GetCatalogDict();
        TPdfElement<LPdfArray> intents;
        TPdfElement<LPdfDict> intent, profile;
        std::string alternate;
        return root && root->FetchArrayWithKey("OutputIntents", intents) &&
               intents->FetchDictAt(0, intent) &&
               intent->FetchStreamWithKey("DestOutputProfile", profile) &&
               profile->FetchNameWithKey("Alternate", alternate) && alternate == "DeviceGray";
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace APDFLAPI
