/*
 * Reads the XMP packet that the catalog's Metadata entry points to, replaces that stream with a
 * new one, and strips a named field from a copy of a record. Reading turns standard exceptions
 * into a plain false, while replacing lets them pass to the caller. Replacement builds the new
 * stream completely before it touches the catalog.
 */
#include "PostProcess/XmpStream.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"
#include "Metadata/DocumentFacts.h"
#include "utils/log/Logger.h"

namespace {

void EraseEverywhere(umessage& ioRecord, const ustring& inName, int inDepth) {
    ioRecord.erase(inName);
    // The field is erased before this test, so a record at the depth limit still loses it; only
    // the records below are not visited. The top record has depth 0.
    if (inDepth >= umessage::max_nesting_depth)
        return;
    for (const ustring& name : ioRecord.names()) {
        std::shared_ptr<umessage> nested;
        for (uint64_t i = 0; ioRecord.get_message_ptr(name, i, nested); ++i)
            if (nested)
                EraseEverywhere(*nested, inName, inDepth + 1);
    }
}

} // namespace

umessage CopyWithoutField(const umessage& inRecord, const ustring& inName) {
    umessage copy(inRecord); // nested records are copied, not shared
    EraseEverywhere(copy, inName, 0);
    return copy;
}

bool ReadCatalogXmp(LPdfPDFDoc& inDoc, std::string& outPacket) {
    outPacket.clear();
    try {
        LPdfCatalog* catalog = inDoc.GetCatalog();
        TPdfElement<LPdfDict> metadata;
        if (catalog == nullptr ||
            !catalog->GetCatalogDict()->FetchStreamWithKey("Metadata", metadata))
            return false;
        bool compressed = false;
        return ReadXmpPacket(metadata, outPacket, compressed);
    } catch (const std::exception& e) {
        // A damaged stream reads as no packet: the new one starts empty.
        TS_LOG_WARN("PDFPreflight::postProcess") << "XMP packet not read: " << e.what();
        // The failed read may have left part of a packet behind.
        outPacket.clear();
        return false;
    }
}

void ReplaceXmpStream(LPdfPDFDoc& ioDoc, const ustring& inPacket, const char* inFunction) {
    TPdfElement<LPdfDict> dict;
    SPdfObjRef ref;
    if (!UPdfObjectUtils::CreateNewStreamDict(&ioDoc, dict, &ref) || dict.IsEmpty())
        return;
    dict->SetNameWithKey("Type", "Metadata");
    dict->SetNameWithKey("Subtype", "XML");
    std::shared_ptr<LPdfPDFStream> stream;
    if (!dict->GetStreamPtr(stream) || !stream)
        return;
    // Filters go before the write so that the packet's bytes stay readable as plain text in the
    // file.
    stream->RemoveFilters();
    stream->Open(LPdfPDFStream::kModeWrite);
    stream->SetSize(0);
    {
        // The inner scope ends the output stream, flushed, before the catalog is changed.
        LPdfStreamOStream out(*stream);
        const std::string_view bytes = inPacket.view();
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
    }
    LPdfCatalog* catalog = ioDoc.GetCatalog();
    // Without a valid reference to point to, the old stream stays.
    if (catalog == nullptr ||
        !PDF_ASSERT_IN(inFunction, ref.IsValid(), kPdfErrAssert, "!( theRef.IsValid() )"))
        return;
    const TPdfElement<LPdfDict> catalogDict = catalog->GetCatalogDict();
    // Reached only with a valid reference, so the old entry is not lost without a successor.
    catalogDict->RemoveKey("Metadata");
    catalogDict->SetRefWithKey("Metadata", ref);
}
