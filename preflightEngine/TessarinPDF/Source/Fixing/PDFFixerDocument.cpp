// The document pass: the document information, the trailer identifier, the
// catalog's scripts, actions, forms, embedded files, viewer preferences,
// layers and output intents, the PDF/X version keys, annotations and
// graphics states page by page, the XMP stream's type, the encodings of
// every stream and the PDF version.
#include "Fixing/PDFFixer.h"

#include "Analyse/ActionScans.h"
#include "Base/LPdfException.h"
#include "Base/PdfDate.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/PdfArrayRemoval.h"
#include "Fixing/FieldActionScan.h"
#include "Fixing/RemovePieceInfo.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfDecodeCut.h"
#include "utils/log/Logger.h"
#include "utils/time/UDateTime.h"

#include <boost/thread/thread.hpp>

#include <stdexcept>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Successes and failures of stream work are tallied under this one key, whichever of the three
// stream fixes asked for it.
constexpr const char* kStreamTally = "ReencodeStream";

// Full filter names and their short forms both match. RunLengthDecode counts as ASCII here, so the
// ASCII fix and the raw-stream test in ReencodeStream treat it just like ASCII85Decode.
bool IsAsciiClass(std::string_view inName) {
    return inName == "ASCIIHexDecode" || inName == "AHx" || inName == "ASCII85Decode" ||
           inName == "A85" || inName == "RunLengthDecode" || inName == "RL";
}

bool IsLZWClass(std::string_view inName) {
    return inName == "LZWDecode" || inName == "LZW";
}

// Image codecs whose encoded bytes are kept as they are: decoding them and
// encoding again would lose quality (JPEG, JPEG 2000) or bloat the data, and
// some cannot be decoded here at all.
bool IsKeptCodec(std::string_view inName) {
    return inName == "DCTDecode" || inName == "DCT" || inName == "JPXDecode" ||
           inName == "JBIG2Decode" || inName == "CCITTFaxDecode" || inName == "CCF";
}

// A text entry that is missing or empty.
bool TextMissing(const LPdfDict& inDict, std::string_view inKey) {
    ustring text;
    return !inDict.FetchTextStringWithKey(inKey, text) || text.empty();
}

} // namespace

// Runs the document-wide steps in a fixed order. Without an information dictionary it throws
// before anything else is touched. A missing catalog is tolerated: the root stays empty and the
// page count is 0, while the information, the streams and the version are still handled.
void PDFFixer::FixDocument() {
    StPdfElement infoElement;
    if (!mDocument.FetchCreateInfoDict(infoElement) || !infoElement.isDict())
        throw std::runtime_error("the document information dictionary cannot be made");
    // This reference points into infoElement, which therefore has to stay in scope until
    // FixCatalog has returned.
    LPdfDict& info = *static_cast<LPdfDict*>(infoElement.get());

    // Not tied to a requested fix, so it runs on each pass.
    RemovePieceInfo("Illustrator", mDocument);
    FixDocumentInfo(info);

    LPdfCatalog* catalog = mDocument.GetCatalog();
    const TPdfElement<LPdfDict> root =
        catalog != nullptr ? catalog->GetCatalogDict() : TPdfElement<LPdfDict>();
    // Read once here because these two switches steer both the catalog work and, for actions, the
    // annotation loop below.
    const bool scripts = IsFixRequested("JavaScripts");
    const bool actions = IsFixRequested("Actions");
    if (root)
        FixCatalog(*root, info, scripts, actions);

    const bool asciiFix = IsFixRequested("ContainsASCIICompression");
    const bool lzwFix = IsFixRequested("ContainsLZWCompression");
    const bool rawFix = IsFixRequested("ContainsRawStreams");
    const bool annotationsFix = IsFixRequested("Annotations");

    const int32_t pages = catalog != nullptr ? catalog->GetPageCount() : 0;
    for (int32_t i = 0; i < pages; ++i) {
        // A page that cannot be fetched is skipped, so the pages after it still get their fixes.
        LPdfPage* page = catalog->GetPageAt(i);
        if (page == nullptr)
            continue;
        const TPdfElement<LPdfDict> pageDict = page->GetPageDict();
        // Removing Annots takes the annotations' actions along with it, so the search for single
        // actions is only needed in the other branch.
        if (pageDict && annotationsFix) {
            mTally.Outcome("Annotations", pageDict->RemoveKey("Annots"));
        } else if (actions) {
            TPdfElement<LPdfArray> annots;
            if (page->FetchAnnots(annots)) {
                for (int64_t a = 0; a < annots->GetCount(); ++a) {
                    TPdfElement<LPdfDict> annotation;
                    if (!annots->FetchDictAt(a, annotation))
                        continue;
                    // Both removals run before the test. Joined directly with ||, a successful
                    // removal of A would skip the second call and leave AA in place. An annotation
                    // that had both entries counts as one applied fix.
                    const bool removedAction = annotation->RemoveKey("A");
                    const bool removedAdditional = annotation->RemoveKey("AA");
                    if (removedAction || removedAdditional)
                        mTally.Applied("Actions");
                }
            }
        }
        FixPageExtGStates(*page);
    }

    // This has to come before ReencodeStreams: ReencodeStream recognises XML metadata by exactly
    // these two names and would otherwise treat the stream like any other and could compress it. A
    // Subtype that is already there is kept, whatever its value.
    TPdfElement<LPdfDict> metadata;
    if (root && root->FetchStreamWithKey("Metadata", metadata)) {
        std::string type, subtype;
        if (!metadata->FetchNameWithKey("Type", type) || type != "Metadata")
            metadata->SetNameWithKey("Type", "Metadata");
        if (!metadata->HasKey("Subtype"))
            metadata->SetNameWithKey("Subtype", "XML");
    }

    // Also without a switch: XML metadata is stored unencoded.
    ReencodeStreams(asciiFix, lzwFix, rawFix);

    FixVersion();
}

void PDFFixer::FixDocumentInfo(LPdfDict& info) {
    if (IsFixRequested("PDFTitleAbsent")) {
        // The name held by the fixer wins; the name from the file specification is used only when
        // that one is empty.
        const ustring title =
            mDocumentName.empty() ? mDocument.GetFileSpec().name(false) : mDocumentName;
        info.SetTextStringWithKey("Title", title);
        mTally.Applied("PDFTitleAbsent");
    }
    if (IsFixRequested("PDFCreationDateAbsent")) {
        ustring date;
        // A date that is present but malformed is treated like a missing one. A valid date is left
        // untouched and tallied as no change.
        const bool valid =
            info.FetchTextStringWithKey("CreationDate", date) && IsValidPdfDate(date);
        if (!valid) {
            // The time the file was last written, as the file system says.
            UDateTime written(UDateTime::kLocal);
            const UFileSpecCore& file = mDocument.GetFileSpec();
            if (file.is_valid() && file.exists())
                written.set_time(file.modification_time());
            // With no file on disk to ask, no time has been set, and the current time stands in.
            if (written.is_null())
                written.set_now();
            info.SetStringWithKey("CreationDate", FormatPdfDate(written).str(), false);
        }
        mTally.Outcome("PDFCreationDateAbsent", !valid);
    }
    if (IsFixRequested("PDFModificationDateAbsent")) {
        ustring date;
        const bool valid = info.FetchTextStringWithKey("ModDate", date) && IsValidPdfDate(date);
        if (!valid) {
            // Unlike the creation date, this one takes the current time and does not ask the file
            // system.
            UDateTime now(UDateTime::kLocal);
            now.set_now();
            info.SetStringWithKey("ModDate", FormatPdfDate(now).str(), false);
        }
        mTally.Outcome("PDFModificationDateAbsent", !valid);
    }
    if (IsFixRequested("MissingTrailerID")) {
        std::string first, second;
        // An existing identifier is kept as it is; a new one is made only when none can be
        // fetched.
        const bool present = mDocument.FetchID(first, second);
        if (!present)
            mDocument.FetchCreateID(first, second);
        mTally.Outcome("MissingTrailerID", !present);
    }
    for (const char* key : {"Producer", "Creator"}) {
        // The switch name is built from the key, so Producer is governed by EmptyProducer and
        // Creator by EmptyCreator. The same string is the tally key.
        const std::string check = std::string("Empty") + key;
        if (!IsFixRequested(ustring(check)))
            continue;
        const bool missing = TextMissing(info, key);
        if (missing)
            info.SetStringWithKey(key, "Unknown", false);
        mTally.Outcome(check, missing);
    }
    int32_t mode = 0;
    if (GetFixMode("PDFTrappingNotDefined", mode)) {
        std::string trapped;
        // Only True and False count as defined. The name Unknown, which PDF also allows, is
        // replaced like a missing entry. Mode 1 writes True and any other mode writes False.
        const bool defined =
            info.FetchNameWithKey("Trapped", trapped) && (trapped == "True" || trapped == "False");
        if (!defined)
            info.SetNameWithKey("Trapped", mode == 1 ? "True" : "False");
        mTally.Outcome("PDFTrappingNotDefined", !defined);
    }
}

// Removes catalog entries according to the requested fixes. The scripts and actions flags overlap
// on AA and on form fields, so the order of the blocks decides under which fix a removal is
// tallied.
void PDFFixer::FixCatalog(LPdfDict& root, LPdfDict& info, bool scripts, bool actions) {
    // Tallies only when an entry was really removed. The fix name is separate from the key because
    // several keys can belong to one fix: OpenAction, AA and A all count as Actions.
    auto removeCounted = [this](LPdfDict& ioDict, std::string_view inKey, const char* inFix) {
        if (ioDict.RemoveKey(inKey))
            mTally.Applied(inFix);
    };

    TPdfElement<LPdfDict> names;
    if (root.FetchDictWithKey("Names", names)) {
        if (scripts)
            removeCounted(*names, "JavaScript", "JavaScripts");
        if (IsFixRequested("EmbeddedFiles"))
            removeCounted(*names, "EmbeddedFiles", "EmbeddedFiles");
        if (IsFixRequested("AlternatePresentations"))
            removeCounted(*names, "AlternatePresentations", "AlternatePresentations");
    }
    // With actions on, the whole AA dictionary goes here, and the trigger-by-trigger removal for
    // scripts further down finds nothing left to do.
    if (actions)
        for (const char* key : {"OpenAction", "AA", "A"})
            removeCounted(root, key, "Actions");
    // Once AcroForm is removed, the lookup below fails and no field is scanned.
    if (IsFixRequested("FormFields"))
        removeCounted(root, "AcroForm", "FormFields");

    // One scan object serves all the fields and then, through actions(), the outline check.
    FieldActionScan scan;
    TPdfElement<LPdfDict> form;
    TPdfElement<LPdfArray> fields;
    if (root.FetchDictWithKey("AcroForm", form) && form->FetchArrayWithKey("Fields", fields)) {
        // Visited from the last to the first; removed in one pass.
        std::vector<bool> remove(size_t(fields->GetCount()), false);
        // The decrement happens inside the test: three fields give the indices 2, 1, 0, and an
        // empty array gives none.
        for (int64_t i = fields->GetCount(); i-- > 0;) {
            TPdfElement<LPdfDict> field;
            if (!fields->FetchDictAt(i, field))
                continue;
            const FieldActionScan::Facts facts = scan.Scan(field);
            // A field is tallied once even when both facts hold. With both switches on it counts
            // under JavaScripts; with only actions on, the same field counts under Actions.
            if ((facts.script && scripts) || (facts.actions && actions)) {
                remove[size_t(i)] = true;
                mTally.Applied(facts.script && scripts ? "JavaScripts" : "Actions");
            }
        }
        // Removal waits until the loop is over, so the indices in the flags still match the array.
        RemoveFlaggedItems(*fields, remove);
    }

    if (scripts) {
        TPdfElement<LPdfDict> outlines, first;
        // The outline is removed as a whole when the scan starting at its first item reports a
        // script; single items are not picked out.
        if (root.FetchDictWithKey("Outlines", outlines) &&
            outlines->FetchDictWithKey("First", first) &&
            scan.actions().OutlineHasJavaScript(first))
            removeCounted(root, "Outlines", "JavaScripts");
        TPdfElement<LPdfDict> documentActions;
        if (root.FetchDictWithKey("AA", documentActions)) {
            // These are the document-level triggers of PDF: did save, will close, will print, will
            // save and did print. They are removed by key, without looking at the action behind
            // them.
            for (const char* trigger : {"DS", "WC", "WP", "WS", "DP"})
                removeCounted(*documentActions, trigger, "JavaScripts");
            // An AA dictionary with no entries left is dropped too, without a tally of its own,
            // since its triggers were already counted.
            if (documentActions->GetCount() == 0)
                root.RemoveKey("AA");
        }
    }
    if (IsFixRequested("ViewerPreferences"))
        removeCounted(root, "ViewerPreferences", "ViewerPreferences");
    if (mPlan.removeLayers)
        removeCounted(root, "OCProperties", "LayersInPDF");
    // FixOutputIntents acts on the same request under a different tally key, so whichever of the
    // two runs second finds the entry already gone.
    if (IsFixRequested("PDFXOutputIntentIsSpecified"))
        removeCounted(root, "OutputIntents", "PDFXOutputIntentIsSpecified");
    if (IsFixRequested("PDFXVersionKeyDoesNotMatch"))
        WritePDFXVersion(info);
}

// Writes the version keys for the configured standard. If the setting is missing, has no parameter
// or matches no row, nothing is written and nothing is tallied.
void PDFFixer::WritePDFXVersion(LPdfDict& info) {
    const FixSetting setting = mSettings.getSetting("Setting_PDFXVersion");
    if (!setting.exists() || setting.parameterNotSet)
        return;
    struct Row {
        const char* parameter;
        const char* version;
        const char* conformance; // null: not written
    };
    // Only the first row differs from its parameter: PDF/X-1a:2001 is written as version
    // PDF/X-1:2001 plus the conformance key PDF/X-1a:2001. The other rows repeat the parameter as
    // the version.
    static constexpr Row kRows[] = {
        {"PDF/X-1a:2001", "PDF/X-1:2001", "PDF/X-1a:2001"},
        {"PDF/X-1a:2003", "PDF/X-1a:2003", nullptr},
        {"PDF/X-3:2002", "PDF/X-3:2002", nullptr},
        {"PDF/X-3:2003", "PDF/X-3:2003", nullptr},
        {"PDF/X-4", "PDF/X-4", nullptr},
    };
    const std::string parameter = setting.parameter.str();
    for (const Row& row : kRows) {
        if (parameter != row.parameter)
            continue;
        info.SetStringWithKey("GTS_PDFXVersion", row.version, false);
        if (row.conformance != nullptr)
            info.SetStringWithKey("GTS_PDFXConformance", row.conformance, false);
        mTally.Applied("PDFXVersionKeyDoesNotMatch");
        return;
    }
}

void PDFFixer::ReencodeStreams(bool asciiFix, bool lzwFix, bool rawFix) {
    const int32_t count = mDocument.GetObjectCount();
    // Starts at 1 because object 0 is the head of the free list in a PDF cross-reference table and
    // never holds a stream.
    for (int32_t number = 1; number < count; ++number) {
        const SPdfObjRef ref = mDocument.GetInUseObjectRef(number);
        if (!ref.IsValid())
            continue;
        // A stream that cannot be read or decoded keeps its bytes: the
        // rest of the document is still fixed and saved.
        try {
            StPdfElement element;
            if (!mDocument.FetchElement(ref, element) || !element.isStream())
                continue;
            TPdfElement<LPdfDict> stream = element.getStream();
            ReencodeStream(*stream, asciiFix, lzwFix, rawFix);
        } catch (const LPdfException& e) {
            const std::string where = "object " + std::to_string(number) + " left as it is: ";
            TS_LOG_WARN("PDFFixer::ReencodeStream") << where << e.what();
            mTally.Failed(kStreamTally, where + UPdfDebugging::UserFailureText(e).str());
        }
        if ((number & 255) == 0)
            boost::this_thread::interruption_point();
    }
}

// First surveys the filter chain, then takes the first case that fits: XML metadata loses its
// filters, raw or purely ASCII data becomes Flate, image codecs keep their bytes while the layers
// below may go, and other ASCII or LZW data becomes Flate.
void PDFFixer::ReencodeStream(LPdfDict& stream, bool asciiFix, bool lzwFix, bool rawFix) {
    std::shared_ptr<LPdfPDFStream> data;
    if (!stream.GetStreamPtr(data) || data == nullptr)
        return;
    std::string type;
    stream.FetchNameWithKey("Type", type);
    // Object and cross-reference streams are not written again.
    if (type == "ObjStm" || type == "XRef")
        return;

    // The chain from the consumer's end; filters that only decode (the
    // decryption, a data limiter) are no encoding of the data.
    int filters = 0, ascii = 0;
    bool lzw = false;
    LPdfFilter* keptCodec = nullptr;
    bool asciiBelowCodec = false, lzwBelowCodec = false;
    std::string undecodable;
    for (LPdfFilter* filter = data->GetFilters(); filter != nullptr; filter = filter->GetNext()) {
        if (filter->IsDecodeOnly())
            continue;
        const std::string name = filter->GetFilterName(false);
        ++filters;
        // Remembers the first filter without an implementation, for the message. This blocks only
        // the paths that call decodable(); peeling below a kept codec does not consult it.
        if (!filter->IsImplemented() && undecodable.empty())
            undecodable = name;
        if (IsAsciiClass(name)) {
            ++ascii;
            // For the filter array ASCII85Decode, DCTDecode the walk meets DCTDecode first and
            // ASCII85Decode second. The codec is then already known, so the ASCII layer is marked
            // as lying below it.
            asciiBelowCodec = asciiBelowCodec || keptCodec != nullptr;
        } else if (IsLZWClass(name)) {
            lzw = true;
            lzwBelowCodec = lzwBelowCodec || keptCodec != nullptr;
        } else if (IsKeptCodec(name)) {
            // The codec nearest the raw data; what lies below it is peeled.
            keptCodec = filter;
            // Layers noted so far sit above the codec just found, so they no longer count as being
            // below.
            asciiBelowCodec = lzwBelowCodec = false;
        }
    }

    auto fail = [&](const std::string& inMessage) {
        TS_LOG_WARN("PDFFixer::ReencodeStream") << inMessage;
        mTally.Failed(kStreamTally, inMessage);
    };
    auto leaveAlone = [&](const std::string& inWhy) {
        fail("object " + std::to_string(stream.GetObjectRef().mObjNum) +
             " left as it is: " + inWhy);
    };
    // Decodes the whole data first: data that cannot be decoded, or only
    // in part, keeps its encoding.
    auto decodable = [&]() {
        if (!undecodable.empty()) {
            leaveAlone("the filter " + undecodable + " cannot be decoded");
            return false;
        }
        const std::string cut = PdfDecodeCutReason(*data, stream.GetObjectRef());
        if (!cut.empty()) {
            fail(cut);
            return false;
        }
        return true;
    };

    std::string subtype;
    // Returns even when there was nothing to decode, which keeps the raw-stream fix from
    // compressing XML metadata.
    if (type == "Metadata" && stream.FetchNameWithKey("Subtype", subtype) && subtype == "XML") {
        if (filters > 0 && decodable()) {
            data->RemoveFilters();
            mTally.Applied(kStreamTally);
        }
        return;
    }
    // True for a stream without filters (0 == 0) and for one with ASCII filters only. Flate data
    // wrapped in ASCII85Decode gives 2 against 1 and goes on to the cases below.
    if (rawFix && filters == ascii) {
        if (decodable()) {
            data->MakeFlate();
            mTally.Applied(kStreamTally);
        }
        return;
    }
    // A layer counts only when its own fix was requested: ASCII85Decode over Flate stays as it is
    // when only the LZW fix is on.
    const bool asciiCase = ascii > 0 && asciiFix;
    const bool lzwCase = lzw && lzwFix;
    if (!asciiCase && !lzwCase)
        return;
    if (keptCodec != nullptr) {
        // The codec's bytes stay; only the layers below it go.
        if ((asciiCase && asciiBelowCodec) || (lzwCase && lzwBelowCodec)) {
            // A set flag means that at least one filter follows the codec, so GetNext() is not
            // null here.
            if (data->PeelFilters(keptCodec->GetNext()))
                mTally.Applied(kStreamTally);
            else
                leaveAlone("the filters below " + keptCodec->GetFilterName(false) +
                           " cannot be decoded");
        }
        return;
    }
    if (decodable()) {
        data->MakeFlate();
        mTally.Applied(kStreamTally);
    }
}

// Raises or lowers the version to a configured limit, at most one of the two per run. With version
// 1.4, a low limit of 1.6 gives 1.6; if the low limit does not apply, a high limit of 1.3 gives
// 1.3. A version equal to the limit is neither changed nor tallied.
void PDFFixer::FixVersion() {
    const double version = mDocument.GetVersion();
    double limit = 0;
    if (GetFixLimit("PDFVersionTooLow", limit) && limit > version) {
        mDocument.SetVersion(limit);
        mTally.Applied("PDFVersionTooLow");
    } else if (GetFixLimit("PDFVersionTooHigh", limit) && limit < version) {
        mDocument.SetVersion(limit);
        mTally.Applied("PDFVersionTooHigh");
    }
}
