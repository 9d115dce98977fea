// The render context: the opened document, the working-profile scope (the
// lock that keeps renders of different threads one at a time) and the page
// draws, each done by Ghostscript in a child process on a temporary copy of
// the document, read back into 8-bit images.
#pragma once

#include "APDFLAPI/APDFLAPI_priv.h"
#include "APDFLAPI/APdfLibrary.h"

namespace APDFLAPI {

// Separations are drawn by one renderer kept running across calls for the
// same document and settings (SeparationSession): it is replaced when
// another document or setting is asked for, or a page fails, and ended by
// ClearSeparationCache and at exit.
void ClearSeparationCache();

// Renderers started ahead (StartedRenderers.h) for the draws a run asks for
// next, so that their start-up overlaps the run's own work: the separations
// of a document with these working profiles at the size's resolution, and
// a page in RGB in the mode (not a soft proof) through the RGB profile, as
// renderPageRGB draws it. The handle for EndStartedRenderer; 0 when
// nothing was started. Separations started ahead are a document run's:
// display renders wait while they wait (RenderPriority.h).
uint64_t StartSeparationsAhead(const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                               const UFileSpecCore& inGray, const RenderSize& inSize);
uint64_t StartPageRGBAhead(const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                           const UFileSpecCore& inGray, const RenderSize& inSize, int32_t inMode);

// Scale (pixels per point) and pixel extent of a page render: the
// resolution or the megapixel budget, no side above kMaxSide pixels, no more
// than kMaxImageBytes at 4 bytes per pixel.
struct RenderGeometry {
    double scale = 1;
    int64_t columns = 0;
    int64_t rows = 0;
};
inline constexpr int64_t kMaxSide = 32767;
inline constexpr int64_t kMaxImageBytes = int64_t(1) << 26;
RenderGeometry ComputeRenderGeometry(const PageBoxRecord& inBox, const RenderSize& inSize);

// How a draw treats overprinting objects: as if they knocked out what lies
// below (a screen shows no inks), simulated on a composite device (the ink
// of the object below shows through), or kept per ink on a CMYK device.
enum class Overprint { Ignore, Simulate, Keep };

class PDFLRenderer {
  public:
    // Throws std::runtime_error "cannot open file".
    PDFLRenderer(const UFileSpecCore& inFile, const ustring& inPassword, const UFileSpecCore& inRGB,
                 const UFileSpecCore& inCMYK, const UFileSpecCore& inGray,
                 const WatermarkSettings& inWatermark);

    int32_t pageCount() const { return mDocument.pageCount(); }
    RGBImagePtr pageAsRGB(int32_t inPage, const RenderSize& inSize, int32_t inMode,
                          const UFileSpecCore& inDisplayProfile, PageBoxRecord& outBox);
    CMYKImagePtr pageAsCMYK(int32_t inPage, const RenderSize& inSize, bool inForceGray,
                            PageBoxRecord& outBox);
    GrayImagePtr pageAsGray(int32_t inPage, const RenderSize& inSize, PageBoxRecord& outBox);
    // Drawn with no plates: the page has no ink; failed: the reason (also
    // in lastError()), and outSeparations unchanged.
    // inRequest (separationRequest()): when given, the page boxes are kept
    // with the renderer so that the next pages of the same request are
    // drawn by continueSeparations() without opening the document again.
    // A renderer that can no longer take or answer a command is started once
    // more when inMayRestart (continueSeparations has not already
    // restarted it); the second one's fault is the page's.
    RenderStatus separations(int32_t inPage, const RenderSize& inSize, PageBoxRecord& outBox,
                             Separations& outSeparations, const std::string& inRequest = {},
                             bool inMayRestart = true);
    // What identifies a separation request without opening the document:
    // the file as it is now, the password, the profile files, the watermark
    // and the size.
    static std::string separationRequest(const UFileSpecCore& inFile, const ustring& inPassword,
                                         const UFileSpecCore& inRGB, const UFileSpecCore& inCMYK,
                                         const UFileSpecCore& inGray,
                                         const WatermarkSettings& inWatermark,
                                         const RenderSize& inSize);
    // Draws the page with the renderer kept from an earlier page of the same
    // request, from the page boxes kept with it: the cost of a page does not
    // grow with the document. False (nothing done) when there is none to
    // continue with; the caller then opens the document and calls
    // separations(). False with a failure in outStatus when the kept
    // renderer could no longer take or answer: separations() then starts the
    // one fresh renderer it gets (inMayRestart false).
    static bool continueSeparations(const std::string& inRequest, int32_t inPage,
                                    const RenderSize& inSize, PageBoxRecord& outBox,
                                    Separations& outSeparations, RenderStatus& outStatus);
    bool hasGrayOutputIntent() const;

    // The reason of the last failed draw ("renderer crashed (signal 11)", ...).
    const std::string& lastError() const { return mLastError; }

  private:
    apdfl::document mDocument;
    UFileSpecCore mFile;
    ustring mPassword;
    WorkingProfilesScope mProfiles;
    std::string mLastError;
    // The last draw ended because the calling thread was interrupted.
    bool mCancelled = false;
    bool mRewritten = false;
    // The watermark's text and opacity, when one was stamped.
    std::string mWatermarkKey;

    bool pageBox(int32_t inPage, PageBoxRecord& outBox);
    // Keeps every page's box with the renderer just started for the request
    // (none: nothing kept).
    void keepPages(const std::string& inRequest, const std::string& inKey, double inResolution);
    // The renderer's options for the device: program, safety, device,
    // resolution, overprint, anti-aliasing, the working profiles and the
    // output profile.
    std::vector<std::string> rendererOptions(const char* inDevice, double inResolution,
                                             bool inSmooth, Overprint inOverprint,
                                             const UFileSpecCore& inOutputProfile) const;
    // The status of a draw that did not succeed, from lastError().
    RenderStatus failure() const;
    // Runs the renderer for one page with the device into the folder (the
    // document's copy and the output file go there).
    bool draw(int32_t inPage, const RenderGeometry& inGeometry, const char* inDevice,
              const char* inOutputName, bool inSmooth, Overprint inOverprint,
              const UFileSpecCore& inOutputProfile, bool inSuppressSpots,
              std::unique_ptr<class TemporaryFolder>& outFolder);
    // The renderer's copy of the document: the file as it is, or, once the
    // colour-space rewrites changed the document, the document saved.
    bool writeRenderCopy(int32_t inPage, int32_t inLastPage, bool inSuppressSpots,
                         const UFileSpecCore& inCopy);
    ImagePtr drawSingle(int32_t inPage, const RenderSize& inSize, const char* inDevice, bool inTiff,
                        int inChannels, Overprint inOverprint, PageBoxRecord& outBox,
                        const UFileSpecCore& inOutputProfile, bool inSuppressSpots = false);
};

// How many times a document was opened to draw separations (tests: a run
// over the pages in order opens it once).
int64_t SeparationDocumentOpens();
void CountSeparationDocumentOpen();

} // namespace APDFLAPI
