/*
 * Opens a PDF, reads each object in use, decodes the streams, counts the pages and can write the
 * document out again, timing the main steps. Run drives the sequence on one document that it keeps
 * open, and the later steps take that document by reference. Loading and decoding share
 * ForEachObjectInUse and FetchObjectElement, which turn a library error on one object into a
 * count, while errors in opening, page counting or saving leave Run as exceptions.
 * CountReachableObjects is not part of Run: it follows references from the trailer instead of
 * going through the table.
 */
#include "pdf_roundtrip_lib.h"

#include "Base/LPdfException.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

namespace pdfroundtrip {

namespace {

// Size of the pieces in which stream data is read, as a reader of content or
// images would.
constexpr int64_t kReadPiece = 64 * 1024;

// Timing starts at construction, so the place of the declaration decides what is measured. The
// steady clock does not jump when the system time is changed.
class Stopwatch {
  public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    }

  private:
    std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
};

UFileSpecCore SpecOf(const std::string& inPath) {
    // The library takes paths as they are; an absolute one does not depend
    // on the folder the document is later saved from.
    const std::string absolute = std::filesystem::absolute(inPath).string();
    return UFileSpecCore(ustring(absolute.c_str()));
}

// The element of an in-use object, or an empty handle when it cannot be read.
bool FetchObjectElement(LPdfPDFDoc& ioDoc, const SPdfObjRef& inRef, StPdfElement& outElement) {
    try {
        return ioDoc.FetchElement(inRef, outElement) && !outElement.IsEmpty();
    } catch (const LPdfException&) {
        // Drops whatever the failed fetch may have left, so a false result comes with an empty
        // handle.
        outElement.Reset();
        return false;
    }
}

// Calls inVisit with the reference of every in-use object of the table.
template <class F> void ForEachObjectInUse(LPdfPDFDoc& ioDoc, F&& inVisit) {
    const int32_t count = ioDoc.GetObjectCount();
    // A count of 5 visits slots 0 to 4. Slots without a valid reference are passed over and count
    // neither as loaded nor as broken.
    for (int32_t n = 0; n < count; ++n) {
        const SPdfObjRef ref = ioDoc.GetInUseObjectRef(n);
        if (ref.IsValid())
            inVisit(ref);
    }
}

// CountReachableObjects casts whatever passes this test to LPdfContainer, so a kind added here
// must derive from that class.
bool IsContainer(const StPdfElement& inElement) {
    return inElement.isDict() || inElement.isStream() || inElement.isArray();
}

} // namespace

std::shared_ptr<LPdfPDFDoc> OpenDocument(const std::string& inPath,
                                         const std::optional<std::string>& inPassword) {
    std::shared_ptr<LPdfPDFDoc> doc = UPdfObjectManager::OpenDocumentFile(SpecOf(inPath));
    if (doc == nullptr || !doc->IsOpen())
        throw std::runtime_error("the file could not be opened");
    // A password given for a file that is not encrypted is ignored. The result of Unlock is not
    // looked at; the second IsSecure test decides.
    if (inPassword.has_value() && doc->IsSecure())
        doc->Unlock(*inPassword);
    if (doc->IsSecure())
        throw std::runtime_error(inPassword.has_value()
                                     ? "the password does not unlock the file"
                                     : "the file is encrypted and needs a password");
    return doc;
}

LoadCounts LoadAllObjects(LPdfPDFDoc& ioDoc) {
    LoadCounts counts;
    ForEachObjectInUse(ioDoc, [&](const SPdfObjRef& inRef) {
        StPdfElement element;
        if (FetchObjectElement(ioDoc, inRef, element))
            ++counts.loaded;
        else
            ++counts.broken;
    });
    return counts;
}

DecodeCounts DecodeAllStreams(LPdfPDFDoc& ioDoc) {
    DecodeCounts counts;
    // One buffer serves all the streams, so memory use does not grow with the size of a stream.
    std::vector<char> piece(static_cast<size_t>(kReadPiece));
    ForEachObjectInUse(ioDoc, [&](const SPdfObjRef& inRef) {
        StPdfElement element;
        if (!FetchObjectElement(ioDoc, inRef, element) || !element.isStream())
            return;
        // Counted before the decoding is tried, so failed is a part of streams and not an addition
        // to it.
        ++counts.streams;
        try {
            std::shared_ptr<LPdfPDFStream> stream;
            if (!element.getStream()->GetStreamPtr(stream)) {
                ++counts.failed;
                return;
            }
            stream->Open(LPdfPDFStream::kModeRead);
            for (;;) {
                // Read takes the wanted size in length and puts the size it got there, so it must
                // be set again on each pass. With full pieces, 150000 bytes arrive as 65536, 65536
                // and 18928.
                int64_t length = kReadPiece;
                // A nonzero result or an empty piece ends this stream without adding to failed;
                // only a missing stream or a library exception does that.
                if (stream->Read(piece.data(), length) != 0 || length <= 0)
                    break;
                counts.bytes += length;
            }
        } catch (const LPdfException&) {
            // Pieces read before the error stay in the byte total.
            ++counts.failed;
        }
    });
    return counts;
}

int32_t CountPages(LPdfPDFDoc& ioDoc) {
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    if (catalog == nullptr)
        throw std::runtime_error("the document has no catalog");
    return catalog->GetPageCount();
}

int32_t CountReachableObjects(LPdfPDFDoc& ioDoc) {
    LPdfXRefTable* table = ioDoc.GetXRefTable();
    if (table == nullptr)
        return 0;
    std::set<SPdfObjRef> seen;
    // Containers still to walk; the handles keep them loaded. A stack rather
    // than recursion: nesting in a hostile file is as deep as it likes.
    std::vector<StPdfElement> pending;
    // The reference goes into seen before the fetch, which ends cycles: with Root 1 pointing to
    // Pages 2, Pages to Page 3, and Page 3 back to 2 as its parent, the second visit to 2 stops
    // here and the count is 3.
    auto reach = [&](const SPdfObjRef& inRef) {
        if (!inRef.IsValid() || !seen.insert(inRef).second)
            return;
        StPdfElement target;
        try {
            if (!ioDoc.FetchElement(inRef, target) || target.isNull())
                seen.erase(inRef);
            else if (IsContainer(target))
                pending.push_back(target);
        } catch (const LPdfException&) {
            seen.erase(inRef);
        }
    };
    for (const char* key : {"Root", "Info"}) {
        const auto entry = table->GetTrailer().find(key);
        if (entry != table->GetTrailer().end() && entry->second.isRef())
            reach(entry->second.getRef());
    }
    while (!pending.empty()) {
        const StPdfElement container = pending.back();
        pending.pop_back();
        auto* items = static_cast<LPdfContainer*>(container.get());
        const int64_t count = items->GetCount();
        for (int64_t i = 0; i < count; ++i) {
            StPdfElement item;
            if (!items->FetchElementAt(i, item, false))
                continue;
            // Only references are counted. A direct array or dictionary has no object number of
            // its own, so it is walked for the references inside it but never enters seen.
            if (item.isRef())
                reach(item.getRef());
            else if (IsContainer(item))
                pending.push_back(item);
        }
    }
    // A reference that could not be fetched was taken out again, so it is
    // fetched anew (and fails anew) when met once more: at most once per
    // reference element, which bounds the work.
    return int32_t(seen.size());
}

Report Run(const Options& inOptions) {
    Report report;
    Stopwatch open;
    std::shared_ptr<LPdfPDFDoc> doc = OpenDocument(inOptions.input, inOptions.password);
    report.openSeconds = open.Seconds();
    report.objects = doc->GetObjectCount();

    Stopwatch load;
    report.load = LoadAllObjects(*doc);
    report.loadSeconds = load.Seconds();

    // When decoding is off, the decode counts and time keep their zero defaults and are printed as
    // such.
    if (inOptions.decode) {
        Stopwatch decode;
        report.decode = DecodeAllStreams(*doc);
        report.decodeSeconds = decode.Seconds();
    }

    // Runs before the save, so a document without a catalog throws here and no output is written.
    report.pages = CountPages(*doc);

    if (!inOptions.output.empty()) {
        Stopwatch save;
        if (!doc->SavePDFDocAs(SpecOf(inOptions.output)))
            throw std::runtime_error("the rewrite could not be saved");
        report.saveSeconds = save.Seconds();
    }
    return report;
}

std::string FormatReport(const Report& inReport) {
    char line[512];
    // The buffer size bounds the write, so an overlong line would be cut at 511 characters rather
    // than overrun.
    std::snprintf(line, sizeof line,
                  "pages=%d objects=%d loaded=%d broken=%d streams=%d undecoded=%d "
                  "decoded_bytes=%lld open=%.3fs load=%.3fs decode=%.3fs save=%.3fs",
                  int(inReport.pages), int(inReport.objects), int(inReport.load.loaded),
                  int(inReport.load.broken), int(inReport.decode.streams),
                  int(inReport.decode.failed), static_cast<long long>(inReport.decode.bytes),
                  inReport.openSeconds, inReport.loadSeconds, inReport.decodeSeconds,
                  inReport.saveSeconds);
    return line;
}

} // namespace pdfroundtrip
