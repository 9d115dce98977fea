/*
 * Puts a document the walk has already opened through the preflight engine's own functions and
 * tallies where the results do not agree. WalkEngineLayer checks the file type, then the page
 * labels, then the file name, and draws page 0 last if asked. Labels make a round trip: catalog to
 * umessage report, report to range list, list to compact text, and text back to page numbers. The
 * drawn page makes a similar trip through the JPEG writer and back through libjpeg's header
 * reader.
 */
#include "pdf_walk_engine.h"

#include "APDFLAPI/APDFLAPI.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Metadata/DocumentFacts.h"
#include "Output/JpegWriter.h"
#include "Output/PageRanges.h"
#include "Output/SanitizeFilename.h"
#include "PDFPreflight.h"
#include "utils/record/umessage.h"

#include <boost/gil/image_view_factory.hpp>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <set>

namespace pdfwalk {

namespace {

// The size a JPEG stream says it has; false when its header does not read.
struct HeaderReader {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    // Where headerError returns to; valid only while the JpegSize call that set it is still
    // running.
    std::jmp_buf jump{};
};

// libjpeg requires that error_exit not return, and its default handler ends the process. Jumping
// back to JpegSize turns a bad header into a false result.
[[noreturn]] void headerError(j_common_ptr cinfo) {
    std::longjmp(static_cast<HeaderReader*>(cinfo->client_data)->jump, 1);
}

bool JpegSize(const uint8_t* data, uint64_t length, int& outWidth, int& outHeight) {
    HeaderReader reader;
    reader.cinfo.err = jpeg_std_error(&reader.errors);
    reader.errors.error_exit = headerError;
    reader.cinfo.client_data = &reader;
    // Set before jpeg_create_decompress because that call can fail too. The struct is zeroed at
    // its declaration, so destroying it is harmless even when creation stopped early. On this path
    // the output sizes are left unset.
    if (setjmp(reader.jump) != 0) {
        jpeg_destroy_decompress(&reader.cinfo);
        return false;
    }
    jpeg_create_decompress(&reader.cinfo);
    jpeg_mem_src(&reader.cinfo, const_cast<uint8_t*>(data), static_cast<unsigned long>(length));
    // With TRUE, a stream that holds only tables and no image is an error and ends in the jump
    // above.
    bool ok = jpeg_read_header(&reader.cinfo, TRUE) == JPEG_HEADER_OK;
    outWidth = static_cast<int>(reader.cinfo.image_width);
    outHeight = static_cast<int>(reader.cinfo.image_height);
    jpeg_destroy_decompress(&reader.cinfo);
    return ok;
}

void Labels(LPdfPDFDoc& ioDoc, Tally& ioTally) {
    umessage report;
    ReportPageLabels(ioDoc, report);
    // A document without page labels stops here and counts as neither labelled nor failed.
    if (!report.has_field("pageLabels"))
        return;
    ioTally.Count("engine labelled files");
    BPageRangeList labels;
    ReadPageLabels(report, labels);
    std::vector<ustring> all;
    labels.allLabels(all);
    std::vector<ustring> sorted = all;
    // Sorting a copy makes equal labels neighbours: 1, 2, 1 becomes 1, 1, 2, and adjacent_find
    // sees the pair.
    std::sort(sorted.begin(), sorted.end());
    bool unique = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    if (!unique)
        ioTally.Count("engine repeated labels");
    if (labels.totalPages() == 0)
        return;
    BPageRangeAbsoluteList selection;
    int64_t position = 0;
    ustring failing;
    int result = ParsePageRangeText(labels.compactText(), labels, selection, position, failing);
    // Labels holding the separators (a comma, a dash) cannot be told from
    // them; such files are counted, not failed.
    bool plain = std::none_of(all.begin(), all.end(), [](const ustring& label) {
        // Labels such as "A-1", "1,2", "+3", " 4" or an empty one are not plain, and a single one
        // takes the whole file out of the parse-back check.
        return label.find(',') != ustring::npos || label.find('-') != ustring::npos ||
               label.empty() || label[0] == '+' || label.trimmed() != label;
    });
    if (!plain) {
        ioTally.Count("engine labels with separators");
        return;
    }
    std::vector<int> pages;
    selection.pageNumbers(pages);
    std::set<int> distinct(pages.begin(), pages.end());
    // Parsing must succeed for every file that gets here. The page count is compared only when
    // labels are unique: three pages labelled i, 1, 2 must select three distinct pages, but with
    // 1, 2, 1 a label does not identify one page.
    if (result != 0 || (unique && distinct.size() != labels.totalPages()))
        ioTally.Fail("engine: label parse-back");
    else
        ioTally.Count("engine label parse-backs");
}

void Render(LPdfPDFDoc& ioDoc, Tally& ioTally, const EngineOptions& inOptions) {
    ioTally.Guarded("engine jpeg", [&] {
        APDFLAPI::APDFLENGINE* engine = APDFLAPI::APDFLENGINE::instance();
        if (engine == nullptr) {
            ioTally.Fail("engine jpeg: no renderer");
            return;
        }
        APDFLAPI::PageBoxRecord box;
        APDFLAPI::RGBImagePtr image;
        // The renderer is given the file's path and password, not ioDoc, so it is the file that is
        // drawn and not changes held in memory.
        engine->renderPageRGB(ioDoc.GetFileSpec(), ustring(inOptions.password), 0,
                              {inOptions.renderResolution, -1.0}, {}, {}, {}, {},
                              APDFLAPI::RenderPlain, box, image, {});
        // A page the renderer cannot draw (a damaged file) is counted apart:
        // there is nothing for the writer to encode.
        if (!image || image->width <= 0 || image->height <= 0 || image->channels != 3) {
            ioTally.Count("engine pages not drawn");
            return;
        }
        // The view borrows the image's pixels, so image must outlive it. The cast to three-byte
        // pixels relies on the channel test above, and the stride is the distance in bytes between
        // rows.
        auto view = boost::gil::interleaved_view(
            image->width, image->height,
            reinterpret_cast<const boost::gil::rgb8_pixel_t*>(image->pixels.data()),
            static_cast<std::ptrdiff_t>(image->stride));
        uint64_t length = 0;
        std::unique_ptr<uint8_t[]> jpeg = EncodeJpeg(view, 75, length);
        int width = 0, height = 0;
        if (!JpegSize(jpeg.get(), length, width, height) || width != image->width ||
            height != image->height)
            ioTally.Fail("engine jpeg: does not decode at its size");
        else
            ioTally.Count("engine jpeg pages");
    });
}

} // namespace

void ReportPageLabels(LPdfPDFDoc& ioDoc, umessage& ioReport) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    TPdfElement<LPdfDict> labels;
    // The leading :: below selects the engine's function; unqualified, the name would find this
    // one. Without a catalog or a PageLabels dictionary the report stays untouched, which Labels
    // detects by the absent field.
    if (catalog != nullptr && catalog->GetCatalogDict()->FetchDictWithKey("PageLabels", labels))
        ::ReportPageLabels(labels, catalog->GetPageCount(), ioReport);
}

void WalkEngineLayer(LPdfPDFDoc& ioDoc, Tally& ioTally, const EngineOptions& inOptions) {
    ioTally.Guarded("engine file type", [&] {
        // The walk opened the file, so the engine's matcher must take it.
        if (fileTypeMatchPDF(ioDoc.GetFileSpec()))
            ioTally.Count("engine file type matches");
        else
            ioTally.Fail("engine: file type disagrees with the walk");
    });
    ioTally.Guarded("engine labels", [&] { Labels(ioDoc, ioTally); });
    ustring name = ioDoc.GetFileSpec().name(true);
    // Each mode starts from a fresh copy of the name, so the strict result does not feed the
    // lenient one.
    for (int mode : {kSanitizeStrict, kSanitizeLenient}) {
        ustring sanitised = name;
        if (SanitizeFilename(sanitised, mode, "pdf") != 0)
            ioTally.Count(mode == kSanitizeStrict ? "engine strict renames"
                                                  : "engine lenient renames");
        // Sanitising must be idempotent: the second pass over an already sanitised name has to
        // return 0, whether or not the first pass changed it.
        if (SanitizeFilename(sanitised, mode, "pdf") != 0)
            ioTally.Fail("engine: sanitised name changes again");
    }
    if (inOptions.render)
        Render(ioDoc, ioTally, inOptions);
}

} // namespace pdfwalk
