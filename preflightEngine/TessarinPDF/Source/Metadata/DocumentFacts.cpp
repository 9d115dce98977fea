/*
 * Gathers the facts of one open PDF into a state object and a report record. ReadDocumentInfo runs
 * the steps: version, output intents, XMP packet, information dictionary, pages, page labels and
 * repairs. The XMP packet comes before the dictionary because the comment blocks found there only
 * fill in the history or printer marks that the packet did not give. The page count is taken
 * before the labels, as the last label range ends at it. Several optional parts that cannot be
 * read are logged and left out, so that the rest of the report still comes about.
 */
#include "Metadata/DocumentFacts.h"

#include "Analyse/BDocumentStructure.h"
#include "Analyse/BOutputIntent.h"
#include "Analyse/PageBoxRecord.h"
#include "Base/PdfDate.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/LPdfMVInfo.h"
#include "Metadata/LegacyComments.h"
#include "Output/PageRanges.h"
#include "PDFPreflight.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

namespace {

// Appends with the array flag set, so that a single record forms a list just as several do.
void AppendRecord(umessage& ioRecord, const char* inName, const umessage& inValue) {
    ioRecord.append<umessage>(inName, umessage_details::type_message,
                              std::make_shared<umessage>(inValue), true);
}

// Writes four numbers in the order left, bottom, width, height. The sizes lose their sign: a
// height of -842 is reported as 842, while left and bottom pass unchanged.
void AddBox(umessage& ioPage, const char* inName, const Rect2D& inBox) {
    for (double value :
         {inBox.left(), inBox.bottom(), std::fabs(inBox.width), std::fabs(inBox.height)})
        ioPage.append<double>(inName, umessage_details::type_double, value, true);
}

// Cuts text padded with zero bytes: "PDF/X-4" followed by two zeros gives "PDF/X-4". Without a
// zero byte find returns npos, and substr then keeps the whole text.
std::string UpToZero(const std::string& inBytes) {
    return inBytes.substr(0, inBytes.find('\0'));
}

} // namespace

// False means that there is no usable packet. outCompressed is set before decoding, so it also
// holds when the decoding fails; without a stream it is left untouched, and the caller has to
// initialise it.
bool ReadXmpPacket(const TPdfElement<LPdfDict>& inStream, std::string& outPacket,
                   bool& outCompressed) {
    std::shared_ptr<LPdfPDFStream> stream;
    if (!inStream->GetStreamPtr(stream) || !stream)
        return false;
    outCompressed = stream->GetFilters() != nullptr;
    try {
        // One byte more than the limit is asked for. A packet of exactly the limit is thereby
        // accepted, while one extra byte shows that the stream is too long, without decoding all
        // of it.
        outPacket = stream->GetDecodedPrefix(kMaxXmpPacketBytes + 1);
    } catch (const std::exception& e) {
        TS_LOG_WARN("ReadDocumentInfo") << "XMP packet not read: " << e.what();
        return false;
    }
    if (int64_t(outPacket.size()) > kMaxXmpPacketBytes) {
        TS_LOG_WARN("ReadDocumentInfo")
            << "XMP packet over " << kMaxXmpPacketBytes << " bytes left out";
        // The prefix is dropped so that a truncated packet is not taken for a complete one.
        outPacket.clear();
        return false;
    }
    return true;
}

namespace {

// Fills the state used by the engine and the details of the report side by side. Author and
// Subject go only to the details, the PDF/X keys only to the state.
void ReadInfoDictionary(const TPdfElement<LPdfDict>& inInfo, BDocumentStructure& ioState,
                        umessage& ioDetails) {
    ustring text;
    if (inInfo->FetchTextStringWithKey("Title", text)) {
        ioState.title = text;
        ioDetails.add_string("Title", text);
    }
    for (const char* key : {"Author", "Subject"})
        if (inInfo->FetchTextStringWithKey(key, text))
            ioDetails.add_string(key, text);
    if (inInfo->FetchTextStringWithKey("Creator", text)) {
        ioState.creator = text;
        ioDetails.add_string("Creator", text);
    }
    if (inInfo->FetchTextStringWithKey("Producer", text)) {
        ioState.producer = text;
        ioDetails.add_string("Producer", text);
    }
    // The key is paired with a member pointer, so one loop serves both dates.
    for (const auto& [key, field] : {std::pair{"CreationDate", &BDocumentStructure::creationDate},
                                     std::pair{"ModDate", &BDocumentStructure::modificationDate}}) {
        std::string bytes;
        if (!inInfo->FetchStringWithKey(key, bytes))
            continue;
        // The state keeps the string as the file has it, even if it is no valid date. The details
        // get the ISO 8601 form, and nothing when parsing fails.
        ioState.*field = ustring(std::string_view(bytes));
        const UDateTime date = ParsePdfDate(ustring(std::string_view(bytes)));
        if (!date.is_null())
            ioDetails.add_string(key, date.iso8601(true));
    }
    std::string bytes;
    if (inInfo->FetchStringWithKey("GTS_PDFXVersion", bytes))
        ioState.pdfxVersion = ustring(std::string_view(UpToZero(bytes)));
    if (inInfo->FetchStringWithKey("GTS_PDFXConformance", bytes))
        ioState.pdfxConformance = ustring(std::string_view(UpToZero(bytes)));
}

} // namespace

// Can run again on the same report: the details, page count and repairs are erased before they are
// added, and page records already present are kept.
void ReadDocumentInfo(const UUnits& inUnit, LPdfPDFDoc& inDoc, BDocumentStructure& ioState,
                      umessage& ioReport) {
    umessage details;

    // Version.
    ioState.pdfVersion = inDoc.GetVersion();
    // One decimal, with a point whatever the process locale says.
    char version[32];
    // Fixed notation with one digit writes version 2 as "2.0", not as "2". If the conversion
    // failed, the text would be empty.
    const auto written = std::to_chars(version, version + sizeof version, ioState.pdfVersion,
                                       std::chars_format::fixed, 1);
    details.add_string("version", ustring(std::string_view(
                                      version, written.ec == std::errc() ? written.ptr : version)));

    // Output intents.
    if (ioState.outputIntents.empty())
        ReadOutputIntents(inDoc, &ioState.outputIntents);
    // The intents are read only when the state has none yet, so a second call does not double
    // them. Null entries are passed over.
    for (const auto& intent : ioState.outputIntents) {
        if (!intent)
            continue;
        umessage record;
        record.add_string("subType", ustring(std::string_view(intent->subtype)));
        record.add_string("info", ustring(std::string_view(intent->info)));
        record.add_string("outputConditionIdentifier",
                          ustring(std::string_view(intent->outputConditionIdentifier)));
        record.add_string("registryName", ustring(std::string_view(intent->registryName)));
        if (intent->hasProfile)
            record.add_string("profileName", intent->profile.name);
        AppendRecord(details, "outputintents", record);
    }

    // The XMP packet, its history and printer marks.
    LPdfCatalog* catalog = inDoc.GetCatalog();
    std::vector<std::shared_ptr<umessage>> xmpHistory;
    double marksSize = 0, marksOffset = 0;
    TPdfElement<LPdfDict> metadata;
    bool haveMetadata = false;
    try {
        haveMetadata = catalog != nullptr &&
                       catalog->GetCatalogDict()->FetchStreamWithKey("Metadata", metadata);
    } catch (const std::exception& e) {
        // A damaged metadata stream is a failed read: the packet is left out.
        TS_LOG_WARN("ReadDocumentInfo") << "XMP packet not read: " << e.what();
    }
    if (haveMetadata) {
        std::string packet;
        bool compressed = false;
        const bool read = ReadXmpPacket(metadata, packet, compressed);
        // Taken over before the result is checked, so the compression is noted even for a packet
        // that could not be read.
        if (compressed)
            ioState.compressedMetaDataDetected = true;
        if (read) {
            // The report gets the text up to the first zero byte; the collector below parses the
            // whole buffer by its length.
            ioReport.add_string("xmpmetadata", ustring(std::string_view(UpToZero(packet))));
            // Has to come before the collector is made, because the XMP toolkit is initialised per
            // thread.
            EnsureEngineThreadInit();
            AXMPMetaDataCollector collector(inUnit);
            // Two cases mark the packet as invalid: it does not parse, or it holds a record that
            // cannot be read. A packet without a record is a normal case and leaves the flag
            // alone.
            if (!collector.SetMetadataFromString(packet.data(), packet.size()))
                ioState.invalidXMP = true;
            else if (!collector.getCorvalenMetadata(xmpHistory, marksSize, marksOffset) &&
                     collector.recordUnreadable())
                ioState.invalidXMP = true;
        }
    }

    // The information dictionary and the comment blocks in it.
    StPdfElement info;
    if (inDoc.FetchInfoDict(info) && info.isDict()) {
        const TPdfElement<LPdfDict> infoDict = info.getDict();
        ReadInfoDictionary(infoDict, ioState, details);
        LPdfMVInfo comments(&inDoc, infoDict);
        // The comment lines are reported in either case, even when the XMP history makes them
        // unnecessary below.
        for (const ustring& line : comments.mCurrentComments)
            ioReport.append<ustring>("mvcomments", umessage_details::type_string, line);
        // History and printer marks fall back separately. If the packet has a history but no
        // marks, only the marks are taken from the comments; if it has marks but no history, only
        // the history is.
        if (xmpHistory.empty() || marksSize <= 0) {
            if (!comments.mCurrentComments.empty()) {
                if (xmpHistory.empty()) {
                    try {
                        AppendRecord(details, "history",
                                     *ConvertLegacyComments(comments.mCurrentComments));
                    } catch (const std::exception& e) {
                        TS_LOG_WARN("ReadDocumentInfo") << "comment block left out: " << e.what();
                    }
                }
                if (marksSize <= 0)
                    ReadLegacyPrinterMarks(comments.mCurrentComments, marksSize, marksOffset);
            }
            if (xmpHistory.empty()) {
                for (const std::vector<ustring>& block : comments.mPreviousComments) {
                    // The guard is inside the loop, so one unreadable block does not cost the
                    // others.
                    try {
                        AppendRecord(details, "history", *ConvertLegacyComments(block));
                    } catch (const std::exception& e) {
                        TS_LOG_WARN("ReadDocumentInfo")
                            << "earlier comment block left out: " << e.what();
                    }
                }
            }
        }
    }
    // Does nothing when the comment blocks supplied the history, so the entries come from one
    // source and are not mixed.
    for (const std::shared_ptr<umessage>& entry : xmpHistory)
        AppendRecord(details, "history", *entry);
    if (marksSize > 0) {
        details.append<double>("printerMarksSize", umessage_details::type_double, marksSize);
        details.append<double>("printerMarksOffset", umessage_details::type_double, marksOffset);
    }
    // Erased first, so that a second run replaces the record instead of adding another one.
    ioReport.erase("details");
    ioReport.append<umessage>("details", umessage_details::type_message,
                              std::make_shared<umessage>(details));

    // Pages.
    const int32_t pages = catalog ? catalog->GetPageCount() : 0;
    ioReport.erase("numPages");
    // In the type the JSON form reads back, so that the report does.
    ioReport.add_whole("numPages", pages);
    if (!ioReport.contains("pages", umessage_details::type_message, 0)) {
        for (int32_t i = 0; i < pages; ++i) {
            LPdfPage* page = catalog->GetPageAt(i);
            // A page that cannot be fetched still gets an empty record, so the position in "pages"
            // stays the page index.
            umessage record;
            if (page != nullptr) {
                // A damaged box is left out, as a missing one.
                const PageBoxRecord boxes = ReadPageBoxRecord(*page);
                // The media box is the exception: when unset it is written as four zeros, while
                // the other boxes are then left out.
                AddBox(record, "mediaBox",
                       boxes.MediaBox.is_unset() ? Rect2D(0, 0, 0, 0) : boxes.MediaBox);
                const std::pair<const char*, const Rect2D*> own[] = {{"cropBox", &boxes.CropBox},
                                                                     {"artBox", &boxes.ArtBox},
                                                                     {"trimBox", &boxes.TrimBox},
                                                                     {"bleedBox", &boxes.BleedBox}};
                for (const auto& [name, box] : own)
                    if (!box->is_unset())
                        AddBox(record, name, *box);
            }
            AppendRecord(ioReport, "pages", record);
        }
    }
    TPdfElement<LPdfDict> labels;
    if (catalog != nullptr && catalog->GetCatalogDict()->FetchDictWithKey("PageLabels", labels))
        ReportPageLabels(labels, pages, ioReport);

    // What the page count's walk of the page tree (and anything read
    // before) mended.
    ioReport.erase("repairs");
    for (const std::string& repair : inDoc.GetRepairs())
        ioReport.append<ustring>("repairs", umessage_details::type_string, ustring(repair));
}

// Turns the number tree's start indexes into ranges with a page count. The counts need the start
// of the following range, so the valid pairs are collected before a record is written.
void ReportPageLabels(const TPdfElement<LPdfDict>& inLabels, int64_t inPageCount,
                      umessage& ioReport) {
    TPdfElement<LPdfArray> nums;
    if (inLabels.IsEmpty() || !inLabels->FetchArrayWithKey("Nums", nums))
        return;
    // Pairs of (start page index, label dictionary); a malformed pair is
    // left out.
    struct Range {
        int64_t start;
        TPdfElement<LPdfDict> label;
    };
    std::vector<Range> ranges;
    // Steps through the array in twos; a last element without a partner is ignored.
    for (int64_t i = 0; i + 1 < nums->GetCount(); i += 2) {
        StPdfElement start, label;
        if (!nums->FetchElementAt(i, start, true) || !start.isInt() ||
            !nums->FetchElementAt(i + 1, label, true) || !label.isDict()) {
            TS_LOG_WARN("ReportPageLabels") << "page-label pair " << i / 2 << " left out";
            continue;
        }
        ranges.push_back({start.getInt(), label.getDict()});
    }
    for (size_t i = 0; i < ranges.size(); ++i) {
        // Starts 0, 4 and 10 in a document of 12 pages give the counts 4, 6 and 2. If the pair
        // starting at 4 was left out as malformed, the first range reaches up to 10.
        const int64_t end = i + 1 < ranges.size() ? ranges[i + 1].start : inPageCount;
        umessage record;
        // The starts come from the file, so the 64-bit difference is clamped before it is narrowed
        // to int.
        record.append<int>("pageCount", umessage_details::type_int,
                           int(std::clamp<int64_t>(end - ranges[i].start, INT32_MIN, INT32_MAX)));
        std::string style;
        // A label without "S" has no numbering and is reported as "none". A style name other than
        // the five known ones adds no style field.
        if (!ranges[i].label->FetchNameWithKey("S", style))
            record.add_string("style", "none");
        else if (style == "D")
            record.add_string("style", "decimal");
        else if (style == "R")
            record.add_string("style", "upperRoman");
        else if (style == "r")
            record.add_string("style", "lowerRoman");
        else if (style == "A")
            record.add_string("style", "upperLetters");
        else if (style == "a")
            record.add_string("style", "lowerLetters");
        ustring prefix;
        if (ranges[i].label->FetchTextStringWithKey("P", prefix)) {
            // The prefix can have any length in the file, so a bounded form is reported; a shorter
            // result means that it was cut.
            const ustring bounded = BoundedLabelPrefix(prefix);
            if (bounded.view().size() < prefix.view().size())
                TS_LOG_WARN("ReportPageLabels")
                    << "page-label prefix cut to " << kMaxLabelPrefixBytes << " bytes";
            record.add_string("prefix", bounded);
        }
        int32_t first = 0;
        // Numbering starts at 1 when the label gives no "St", as the PDF standard lays down.
        record.append<int>("startPage", umessage_details::type_int,
                           ranges[i].label->FetchIntWithKey("St", first) ? first : 1);
        AppendRecord(ioReport, "pageLabels", record);
    }
}
