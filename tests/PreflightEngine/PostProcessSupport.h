// What the post-processing and engine-command tests share: small PDF files
// with pages, labels and an XMP packet, an engine over the committed problem
// descriptions, and readers of what an output holds.
#pragma once

#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "EngineTestSupport.h"
#include "Metadata/AXMPMetaDataCollector.h"
#include "Metadata/LPdfMVInfo.h"
#include "PDFPreflight.h"
#include "Settings/StandardsHandler.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace posttest {

using enginetest::Record;

// Pages 200 x 100 points, each with content naming it ("page N"); the
// catalog gets the extra entries and, when a packet is given, a Metadata
// stream holding it (object 3).
inline std::string PagesPdf(int inPages, const std::string& inCatalogExtra = "",
                            const std::string& inPacket = "") {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + inCatalogExtra +
            (inPacket.empty() ? "" : " /Metadata 3 0 R") + " >>",
        "",
        inPacket.empty()
            ? "null"
            : testpdf::StreamObject("/Type /Metadata /Subtype /XML /Filter /ASCIIHexDecode", [&] {
                  static const char kHex[] = "0123456789ABCDEF";
                  std::string hex;
                  for (unsigned char c : inPacket) {
                      hex += kHex[c >> 4];
                      hex += kHex[c & 15];
                  }
                  return hex + ">";
              }())};
    std::string kids;
    for (int i = 0; i < inPages; ++i) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents " +
                          std::to_string(objects.size() + 2) + " 0 R >>");
        objects.push_back(testpdf::StreamObject("", "BT /F1 12 Tf 10 10 Td (page " +
                                                        std::to_string(i + 1) + ") Tj ET"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(inPages) + " >>";
    return testpdf::BuildPdf(objects);
}

// A packet the collector wrote, with a title.
inline std::string Packet(const std::string& inTitle) {
    EnsureEngineThreadInit();
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    collector.setTitle(ustring(std::string_view(inTitle)));
    ustring packet;
    collector.GetMetadataAsString(packet);
    return packet.str();
}

// An engine whose settings resolve against the committed descriptions.
struct Engine {
    explicit Engine(const std::string& inContextJson = R"({"AppVersion":"3.1",
        "DBVersion":"7","productName":"Tessarin"})")
        : context(Record(inContextJson)), engine(&context) {
        engine.settings().setTables(&enginetest::CommittedTable(), &standards);
    }
    umessage context;
    StandardsHandler standards;
    PDFPreflight engine;
};

inline WTicketT Ticket(const std::string& inJson) {
    return WTicketT(std::make_shared<umessage>(Record(inJson)));
}

// The Metadata stream of the catalog: its dictionary and decoded bytes.
struct MetadataStream {
    bool present = false;
    bool filtered = false;
    std::string type, subtype, packet;
    bool acceptHistory = false;
};

inline MetadataStream ReadMetadata(LPdfPDFDoc& inDoc) {
    MetadataStream result;
    const TPdfElement<LPdfDict> catalog = inDoc.GetCatalog()->GetCatalogDict();
    result.acceptHistory = catalog->HasKey("MRVL:AcceptHistory");
    TPdfElement<LPdfDict> stream;
    if (!catalog->FetchStreamWithKey("Metadata", stream))
        return result;
    result.present = true;
    result.filtered = stream->HasKey("Filter");
    stream->FetchNameWithKey("Type", result.type);
    stream->FetchNameWithKey("Subtype", result.subtype);
    std::shared_ptr<LPdfPDFStream> data;
    if (stream->GetStreamPtr(data) && data)
        result.packet = data->GetDecodedBytes();
    return result;
}

// The current comment block of the information dictionary.
inline std::vector<std::string> CommentBlock(LPdfPDFDoc& inDoc) {
    StPdfElement info;
    std::vector<std::string> lines;
    if (!inDoc.FetchInfoDict(info) || !info.isDict())
        return lines;
    LPdfMVInfo comments(&inDoc, info.getDict());
    for (const ustring& line : comments.mCurrentComments)
        lines.push_back(line.str());
    return lines;
}

// The names in a folder, sorted.
inline std::vector<std::string> FilesIn(const std::string& inFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(inFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// qpdf's verdict on a file: empty when it finds nothing wrong.
inline std::string QpdfProblems(const std::string& inPath) {
    if (!pdfroundtrip::IsProgramInstalled("qpdf"))
        return "qpdf is not installed";
    const pdfroundtrip::ProgramResult run = pdfroundtrip::RunProgram({"qpdf", "--check", inPath});
    return run.exitCode == 0 ? std::string() : run.output;
}

// ExifTool's JSON for one file; fails the test when ExifTool is missing.
inline umessage ExifToolRecord(const std::string& inPath) {
    umessage record;
    EXPECT_TRUE(pdfroundtrip::IsProgramInstalled("exiftool"))
        << "exiftool is not installed (package libimage-exiftool-perl, scripts/setup)";
    const pdfroundtrip::ProgramResult run =
        pdfroundtrip::RunProgram({"exiftool", "-j", "-struct", "-XMP:all", inPath});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // One array of one object: the object is read on its own.
    const size_t open = run.output.find('{');
    const size_t close = run.output.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return record;
    std::istringstream in(run.output.substr(open, close - open + 1));
    EXPECT_TRUE(record.read(in)) << run.output;
    return record;
}

} // namespace posttest
