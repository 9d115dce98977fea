// Document-level facts: filters, unencoded streams, file identifier,
// cross-reference streams, security, the catalog's entries and trapping.
#include "Analyse/DocumentLevelFacts.h"

#include "Analyse/ActionScans.h"
#include "Analyse/BDocumentStructure.h"
#include "Document/Encryption/SecurityHandler.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRefTable.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/XObjects/LPdfElementMap.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Matches the full filter names and their short forms exactly, case included. Both the chain check
// in IsRawStream and the filter counts in AnalyseDocumentLevel rely on this list, so a name added
// here changes both results.
bool IsAsciiFilterName(std::string_view inName) {
    return inName == "ASCIIHexDecode" || inName == "AHx" || inName == "ASCII85Decode" ||
           inName == "A85";
}

// Packs object and generation number into one key for the visited set: object 12, generation 0
// gives 12 << 32 = 51539607552. The uint32_t cast keeps a negative generation from being
// sign-extended over the object number in the upper half.
uint64_t RefKey(const SPdfObjRef& inRef) {
    return (uint64_t(uint32_t(inRef.mObjNum)) << 32) | uint32_t(inRef.mGenNum);
}

// A viewer-preferences area or clip that names a box other than the media
// and bleed boxes.
bool NamesNarrowBox(const LPdfDict& inPreferences, std::string_view inKey) {
    // A missing key answers false, so a box that is not named never counts as narrow; "TrimBox" or
    // "CropBox" answers true.
    std::string box;
    return inPreferences.FetchNameWithKey(inKey, box) && box != "MediaBox" && box != "BleedBox";
}

// Leaves trappingState as it was when there is no info dictionary, no "Trapped" name, or a name
// other than the two handled below.
void ReadTrapping(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc) {
    StPdfElement info;
    if (!inDoc.FetchInfoDict(info) || !info.isDict())
        return;
    std::string trapped;
    if (!static_cast<LPdfDict*>(info.get())->FetchNameWithKey("Trapped", trapped))
        return;
    if (trapped == "True")
        ioStructure.trappingState = 0;
    else if (trapped == "False")
        ioStructure.trappingState = 1;
}

// Only an encrypted file changes the two security flags; for others they keep the values they came
// with.
void ReadSecurity(BDocumentStructure& ioStructure, const LPdfXRefTable& inTable) {
    if (!inTable.IsEncrypted())
        return;
    // A null handler has to be dealt with before the calls below, which dereference it.
    const std::shared_ptr<fm::SecurityHandler>& handler = inTable.GetSecurityHandler();
    if (handler == nullptr) {
        // Encrypted with a scheme this library cannot open: the file is
        // secured and stays locked.
        ioStructure.hasSecurity = true;
        ioStructure.isLocked = true;
        return;
    }
    const std::string name = handler->GetHandlerName();
    // A handler with an empty name or the name "None" does not count as security. The lock state
    // is taken separately and does not depend on the name.
    ioStructure.hasSecurity = !name.empty() && name != "None";
    ioStructure.isLocked = !handler->IsUnlocked();
}

} // namespace

// Only ever sets the flag, so one raw stream is enough for the document and later encoded streams
// cannot clear it.
void IsRawStream(BDocumentStructure& ioStructure, const LPdfPDFStream& inStream) {
    int64_t filters = 0;
    int64_t asciiFilters = 0;
    for (const LPdfFilter* filter = inStream.GetFilters(); filter != nullptr;
         filter = filter->GetNext()) {
        ++filters;
        if (IsAsciiFilterName(filter->GetFilterName(false)))
            ++asciiFilters;
    }
    // The counts are equal when no filter does more than text encoding. No filters gives 0 and 0,
    // so the stream is raw; ASCII85Decode followed by FlateDecode gives 2 and 1, so it is not.
    if (filters != asciiFilters)
        return;
    // XML metadata is exempt only when both names match. A stream without a dictionary cannot
    // claim the exemption and is counted as raw.
    if (const LPdfDict* dict = inStream.GetDictPtr()) {
        std::string type, subtype;
        if (dict->FetchNameWithKey("Type", type) && type == "Metadata" &&
            dict->FetchNameWithKey("Subtype", subtype) && subtype == "XML")
            return;
    }
    ioStructure.containsRawStreams = true;
}

// Walks depth first with its own stack instead of recursion, so deeply nested objects do not use
// up the call stack.
uint64_t FindRawStreams(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc) {
    LPdfCatalog* catalog = inDoc.GetCatalog();
    if (catalog == nullptr)
        return 0;
    const TPdfElement<LPdfDict> catalogDict = catalog->GetCatalogDict();
    if (!catalogDict)
        return 0;
    // Every indirect object is examined once, by its reference; direct
    // elements belong to one container each, so the walk ends whatever
    // loops the references make. The stack keeps the elements pinned.
    std::unordered_set<uint64_t> entered;
    // The catalog is counted up front because it is pushed as a loaded element and never passes
    // through the reference branch that counts the others.
    uint64_t examined = 1;
    // Without this entry, a reference back to the catalog, wherever it occurs, would load and walk
    // it a second time.
    if (catalogDict->IsIndirect())
        entered.insert(RefKey(catalogDict->GetObjectRef()));
    std::vector<StPdfElement> pending{StPdfElement(catalogDict)};
    while (!pending.empty()) {
        // Taken off the stack before its children are pushed, since push_back may reallocate the
        // vector and would invalidate a reference into it.
        StPdfElement element = std::move(pending.back());
        pending.pop_back();
        if (element.isRef()) {
            const SPdfObjRef ref = element.getRef();
            if (!ref.IsValid() || !entered.insert(RefKey(ref)).second)
                continue;
            StPdfElement target;
            // The key is already in the set at this point, so an object that fails to load is
            // neither tried again nor counted.
            if (!inDoc.FetchElement(ref, target) || target.IsEmpty())
                continue;
            element = std::move(target);
            ++examined;
        }
        if (element.IsEmpty())
            continue;
        const int32_t kind = element->GetKind();
        // A stream is tested here and then also walked as a container below, because its
        // dictionary can lead to further streams.
        if (kind == kPdfTypeStreamDict) {
            std::shared_ptr<LPdfPDFStream> stream;
            if (static_cast<LPdfDict*>(element.get())->GetStreamPtr(stream) && stream)
                IsRawStream(ioStructure, *stream);
        }
        if (kind == kPdfTypeArray || kind == kPdfTypeDict || kind == kPdfTypeStreamDict) {
            auto* container = static_cast<LPdfContainer*>(element.get());
            const int64_t count = container->GetCount();
            // Pushed from last to first so that the stack hands them back in container order: of
            // three items, 2, 1, 0 are pushed and item 0 is taken next.
            for (int64_t i = count; i-- > 0;) {
                StPdfElement item;
                if (!container->FetchElementAt(i, item, false) || item.IsEmpty())
                    continue;
                // Numbers, names and other simple values are dropped, as they cannot lead to a
                // stream. References are pushed unresolved so that the visited check above decides
                // whether to load them.
                const int32_t itemKind = item->GetKind();
                if (itemKind == kPdfTypeRef || itemKind == kPdfTypeArray ||
                    itemKind == kPdfTypeDict || itemKind == kPdfTypeStreamDict)
                    pending.push_back(std::move(item));
            }
        }
    }
    return examined;
}

void AnalyseCatalog(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc) {
    LPdfCatalog* catalog = inDoc.GetCatalog();
    const TPdfElement<LPdfDict> root =
        catalog != nullptr ? catalog->GetCatalogDict() : TPdfElement<LPdfDict>();
    // Without a catalog only the layers flag is written; the other catalog flags keep their
    // earlier values.
    if (!root) {
        ioStructure.layersInPDF = false;
        return;
    }
    TPdfElement<LPdfDict> names;
    if (root->FetchDictWithKey("Names", names)) {
        if (names->HasKey("JavaScript"))
            ioStructure.javaScripts = true;
        if (names->HasKey("EmbeddedFiles"))
            ioStructure.embeddedFiles = true;
        if (names->HasKey("AlternatePresentations"))
            ioStructure.alternatePresentations = true;
    }
    ioStructure.openAction = root->HasKey("OpenAction");

    // The mere presence of one of the five trigger keys counts as JavaScript; the action behind it
    // is not inspected. An "AA" dictionary without them sets only documentActions.
    TPdfElement<LPdfDict> documentActions;
    if (root->FetchDictWithKey("AA", documentActions)) {
        ioStructure.documentActions = true;
        for (const char* trigger : {"DS", "WC", "WP", "WS", "DP"})
            if (documentActions->HasKey(trigger)) {
                ioStructure.javaScripts = true;
                break;
            }
    }

    TPdfElement<LPdfDict> preferences;
    if (root->FetchDictWithKey("ViewerPreferences", preferences))
        for (const char* key : {"ViewArea", "ViewClip", "PrintArea", "PrintClip"})
            if (NamesNarrowBox(*preferences, key))
                ioStructure.viewerPreferences = true;

    // One scanner for outlines and fields: an action chain both share is
    // followed once.
    ActionScanner scanner;
    TPdfElement<LPdfDict> outlines, first;
    // The outline is scanned only while no script has been found, since a further hit could not
    // change the flag.
    if (!ioStructure.javaScripts && root->FetchDictWithKey("Outlines", outlines) &&
        outlines->FetchDictWithKey("First", first) && scanner.OutlineHasJavaScript(first))
        ioStructure.javaScripts = true;

    TPdfElement<LPdfDict> form;
    if (root->FetchDictWithKey("AcroForm", form)) {
        // Assumed true as soon as the form exists and taken back only if its "Fields" array holds
        // nothing but signature fields or is empty. A form without that array keeps the flag.
        ioStructure.formFields = true;
        TPdfElement<LPdfArray> fields;
        if (form->FetchArrayWithKey("Fields", fields)) {
            bool nonSignatureField = false;
            scanner.ScanFieldArray(fields, ioStructure.javaScripts, ioStructure.fieldActions,
                                   nonSignatureField);
            if (!nonSignatureField)
                ioStructure.formFields = false;
        }
    }
    // Field actions are reported only together with form fields, so those found in a form of
    // signatures alone are dropped. A script found there stays recorded in javaScripts.
    if (!ioStructure.formFields)
        ioStructure.fieldActions = false;

    TPdfElement<LPdfDict> layers;
    // The presence of the dictionary decides; its layers are not counted.
    ioStructure.layersInPDF = root->FetchDictWithKey("OCProperties", layers);
}

void AnalyseDocumentLevel(BDocumentStructure& ioStructure, LPdfPDFDoc& inDoc) {
    std::string first, second;
    ioStructure.missingTrailerID = !inDoc.FetchID(first, second);

    // A locked document refuses to load its objects: nothing of the catalog
    // can be read.
    const bool readable = !inDoc.IsSecure();
    // Has to run before the filter counts are read below: visiting the streams is what builds
    // their filter chains, and a filter of an unvisited stream could be missing from the counts.
    if (readable)
        FindRawStreams(ioStructure, inDoc);

    // Cleared first because the loop only sets them; without a filter manager both stay false.
    ioStructure.containsLZWCompression = false;
    ioStructure.containsASCIICompression = false;
    if (LPdfFilterManager* filters = inDoc.GetFilterManager())
        for (const auto& [name, count] : filters->GetFilterCounts()) {
            if (name == "LZWDecode")
                ioStructure.containsLZWCompression = true;
            else if (IsAsciiFilterName(name))
                ioStructure.containsASCIICompression = true;
        }

    if (const LPdfElementMap* external = inDoc.GetElementMap())
        ioStructure.streamsReferringToExternalFiles = external->GetCount() > 0;

    if (readable)
        AnalyseCatalog(ioStructure, inDoc);

    // Read from the cross-reference table and not from the catalog, so these facts are also set
    // for a locked document.
    if (const LPdfXRefTable* table = inDoc.GetXRefTable()) {
        ioStructure.objectLevelCompression = table->HadXRefStreams();
        ReadSecurity(ioStructure, *table);
    }

    if (readable)
        ReadTrapping(ioStructure, inDoc);
}
