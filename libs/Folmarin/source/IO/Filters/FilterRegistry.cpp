// The table of the standard filter names. Each concrete filter is declared in
// its own header IO/Filters/LPdfXxxFilter.h; a filter whose header is not part
// of the library is left out of the table, and its names then yield an
// UnimplementedFilter (the stream falls back to the raw bytes).
//
// A filter class is constructed with (stream, DecodeParms dictionary) when it
// has such a constructor, else with (stream).
#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfFilterManager.h"

#include <string_view>
#include <type_traits>

#if __has_include("IO/Filters/LPdfASCIIHexFilter.h")
#include "IO/Filters/LPdfASCIIHexFilter.h"
#define TS_PDF_HAS_ASCIIHEX 1
#endif
#if __has_include("IO/Filters/LPdfASCII85Filter.h")
#include "IO/Filters/LPdfASCII85Filter.h"
#define TS_PDF_HAS_ASCII85 1
#endif
#if __has_include("IO/Filters/LPdfLZWFilter.h")
#include "IO/Filters/LPdfLZWFilter.h"
#define TS_PDF_HAS_LZW 1
#endif
#if __has_include("IO/Filters/LPdfRunLengthFilter.h")
#include "IO/Filters/LPdfRunLengthFilter.h"
#define TS_PDF_HAS_RUNLENGTH 1
#endif
#if __has_include("IO/Filters/LPdfCCITTFaxFilter.h")
#include "IO/Filters/LPdfCCITTFaxFilter.h"
#define TS_PDF_HAS_CCITT 1
#endif
#if __has_include("IO/Filters/LPdfDCTFilter.h")
#include "IO/Filters/LPdfDCTFilter.h"
#define TS_PDF_HAS_DCT 1
#endif
#if __has_include("IO/Filters/LPdfJPXFilter.h")
#include "IO/Filters/LPdfJPXFilter.h"
#define TS_PDF_HAS_JPX 1
#endif
#if __has_include("IO/Filters/LPdfFlateFilter.h")
#include "IO/Filters/LPdfFlateFilter.h"
#define TS_PDF_HAS_FLATE 1
#endif

namespace {

using FilterMaker = std::unique_ptr<LPdfFilter> (*)(LPdfPDFStream*, const TPdfElement<LPdfDict>&);

template <class F>
std::unique_ptr<LPdfFilter> MakeOne(LPdfPDFStream* inStream,
                                    const TPdfElement<LPdfDict>& inDecodeParms) {
    if constexpr (std::is_constructible_v<F, LPdfPDFStream*, const TPdfElement<LPdfDict>&>)
        return std::make_unique<F>(inStream, inDecodeParms);
    else
        return std::make_unique<F>(inStream);
}

struct FilterEntry {
    std::string_view mName;
    std::string_view mAbbreviation; // empty when the filter has none
    FilterMaker mMaker;
};

// In the order in which names are compared.
constexpr FilterEntry kFilters[] = {
#ifdef TS_PDF_HAS_ASCIIHEX
    {"ASCIIHexDecode", "AHx", &MakeOne<LPdfASCIIHexFilter>},
#endif
#ifdef TS_PDF_HAS_ASCII85
    {"ASCII85Decode", "A85", &MakeOne<LPdfASCII85Filter>},
#endif
#ifdef TS_PDF_HAS_LZW
    {"LZWDecode", "LZW", &MakeOne<LPdfLZWFilter>},
#endif
#ifdef TS_PDF_HAS_RUNLENGTH
    {"RunLengthDecode", "RL", &MakeOne<LPdfRunLengthFilter>},
#endif
#ifdef TS_PDF_HAS_CCITT
    {"CCITTFaxDecode", "CCF", &MakeOne<LPdfCCITTFaxFilter>},
#endif
#ifdef TS_PDF_HAS_DCT
    {"DCTDecode", "DCT", &MakeOne<LPdfDCTFilter>},
#endif
#ifdef TS_PDF_HAS_JPX
    {"JPXDecode", "", &MakeOne<LPdfJPXFilter>},
#endif
#ifdef TS_PDF_HAS_FLATE
    {"FlateDecode", "Fl", &MakeOne<LPdfFlateFilter>},
#endif
    {"", "", nullptr}, // end of the table
};

} // namespace

std::unique_ptr<LPdfFilter> PdfMakeRegisteredFilter(LPdfPDFStream* inStream,
                                                    std::string_view inName,
                                                    const TPdfElement<LPdfDict>& inDecodeParms) {
    if (inName.empty())
        return nullptr;
    for (const FilterEntry& entry : kFilters) {
        if (entry.mMaker == nullptr)
            break;
        if (inName == entry.mName ||
            (!entry.mAbbreviation.empty() && inName == entry.mAbbreviation))
            return entry.mMaker(inStream, inDecodeParms);
    }
    return nullptr;
}
