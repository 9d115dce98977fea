// The adapter layer of pdf-walk: page as form, crop marks, save, read back.
#include "pdf_walk_adapter.h"

#include "APDFLAPI/APDFLAPI.h"
#include "APDFLAPI/PDFLRenderer.h"
#include "APDFLAPI/PageMarks.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace pdfwalk {

namespace {

// Length of the crop marks in points.
constexpr double kMarkLength = 18;

// The adapter's rectangles are 16.16 fixed point: coordinates beyond
// ±32767 pt cannot be represented and are refused here rather than
// converted (the conversion would overflow).
constexpr double kFixedLimit = 32767.0;

bool ToFixedRect(const tsu::Rect2D& inBox, apdfl::FixedRect& outRect) {
    const double edges[4] = {inBox.left(), inBox.bottom(), inBox.right(), inBox.top()};
    for (double edge : edges) {
        if (!std::isfinite(edge) || std::fabs(edge) > kFixedLimit)
            return false;
    }
    if (inBox.is_empty())
        return false;
    auto fixed = [](double inValue) { return int32_t(inValue * 65536.0); };
    outRect.left = fixed(edges[0]);
    outRect.bottom = fixed(edges[1]);
    outRect.right = fixed(edges[2]);
    outRect.top = fixed(edges[3]);
    return true;
}

// A file made empty in $TMPDIR (or /tmp), removed when this goes out of
// scope whatever happened in between.
class TemporaryPdf {
  public:
    TemporaryPdf() {
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder != nullptr && *folder != 0 ? folder : "/tmp") +
                              "/pdf-walk-adapter-XXXXXX.pdf";
        const int fd = mkstemps(pattern.data(), 4);
        if (fd >= 0) {
            close(fd);
            mPath = pattern;
        }
    }
    ~TemporaryPdf() {
        if (!mPath.empty())
            std::remove(mPath.c_str());
    }
    TemporaryPdf(const TemporaryPdf&) = delete;
    TemporaryPdf& operator=(const TemporaryPdf&) = delete;
    const std::string& path() const { return mPath; }

  private:
    std::string mPath;
};

void EditPages(LPdfCatalog& ioCatalog, int32_t inPages, Tally& ioTally) {
    apdfl::FixedMatrix half;
    half.a = 32768;
    half.d = 32768;
    for (int32_t i = 0; i < inPages; ++i) {
        ioTally.Guarded("adapter: page", [&] {
            LPdfPage* page = ioCatalog.GetPageAt(i);
            if (page == nullptr) {
                ioTally.Fail("adapter: no page");
                return;
            }
            apdfl::FixedRect box;
            if (!ToFixedRect(page->GetCropBox(), box)) {
                ioTally.Fail("adapter: crop box empty or beyond fixed point");
                return;
            }
            if (apdfl::placePageAsForm(*page, *page, box, half))
                ioTally.Count("adapter forms");
            else
                ioTally.Fail("adapter: page as form");
            if (apdfl::addCropMarks(*page, box, kMarkLength))
                ioTally.Count("adapter marks");
            else
                ioTally.Fail("adapter: crop marks");
        });
    }
}

// Ghostscript's own CMYK profile, installed with it.
constexpr const char* kProofProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

void Render(const std::string& inPath, const AdapterOptions& inOptions, Tally& ioTally) {
    ioTally.Guarded("adapter render", [&] {
        APDFLAPI::APDFLENGINE* engine = APDFLAPI::APDFLENGINE::instance();
        if (engine == nullptr) {
            ioTally.Fail("adapter render: no engine");
            return;
        }
        const APDFLAPI::RenderSize size{inOptions.renderResolution, -1.0};
        // The plain RGB draw, the overprint simulation and the soft proof,
        // which goes through the CMYK draw with its spot suppression.
        const std::pair<int32_t, const char*> modes[] = {
            {APDFLAPI::RenderPlain, "adapter renders"},
            {APDFLAPI::RenderPlainFlag, "adapter overprint renders"},
            {APDFLAPI::RenderSoftProof, "adapter soft proofs"},
        };
        for (const auto& [mode, name] : modes) {
            APDFLAPI::PageBoxRecord box;
            APDFLAPI::RGBImagePtr image;
            // The soft proof needs the CMYK profile it simulates.
            engine->renderPageRGB(inPath.c_str(), "", 0, size, {}, kProofProfile, {}, {}, mode, box,
                                  image, {});
            if (!image || image->width <= 0 || image->height <= 0 || image->pixels.empty())
                ioTally.Fail(std::string(name) + ": no image");
            else
                ioTally.Count(name);
        }
        // The separations, as the ink-coverage check asks for them.
        APDFLAPI::PageBoxRecord box;
        APDFLAPI::Separations plates;
        const APDFLAPI::RenderStatus status =
            engine->renderSeparations(inPath.c_str(), "", 0, size, {}, {}, {}, box, plates, {});
        if (!status.drawn())
            ioTally.Fail("adapter separations: " + status.reason);
        else
            ioTally.Count("adapter separations");
        // The renderer kept for the next page holds a copy of the file.
        APDFLAPI::ClearSeparationCache();
    });
}

} // namespace

void WalkAdapterLayer(LPdfPDFDoc& ioDoc, Tally& ioTally, const AdapterOptions& inOptions) {
    LPdfCatalog* catalog = nullptr;
    int32_t pages = 0;
    ioTally.Guarded("adapter: catalog", [&] {
        catalog = ioDoc.GetCatalog();
        pages = catalog != nullptr ? catalog->GetPageCount() : 0;
    });
    if (catalog == nullptr) {
        ioTally.Fail("adapter: no catalog");
        return;
    }
    EditPages(*catalog, std::min(pages, inOptions.pages), ioTally);

    TemporaryPdf saved;
    if (saved.path().empty()) {
        ioTally.Fail("adapter save: no temporary file");
        return;
    }
    bool written = false;
    ioTally.Guarded("adapter save", [&] {
        written = ioDoc.SavePDFDocAs(UFileSpecCore(saved.path().c_str()));
        if (!written)
            ioTally.Fail("adapter save: not saved");
    });
    if (!written)
        return;
    ioTally.Count("adapter saves");
    ioTally.Guarded("adapter reopen", [&] {
        auto reopened = std::make_shared<LPdfPDFDoc>();
        if (!reopened->OpenDoc(UFileSpecCore(saved.path().c_str()))) {
            ioTally.Fail("adapter reopen: does not open");
            return;
        }
        LPdfCatalog* again = reopened->GetCatalog();
        if (again == nullptr)
            ioTally.Fail("adapter reopen: no catalog");
        else if (again->GetPageCount() != pages)
            ioTally.Fail("adapter reopen: page count changed");
        else
            ioTally.Count("adapter reopens");
        reopened->CloseDoc();
    });
    if (inOptions.render && pages > 0)
        Render(saved.path(), inOptions, ioTally);
}

} // namespace pdfwalk
