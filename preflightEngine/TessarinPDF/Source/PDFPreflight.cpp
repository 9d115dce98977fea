/*
 * Loads the engine's process-wide tables, registers the PDF engine and implements the parts of
 * PDFPreflight that depend on its context: construction and proof signatures. Start-up fills the
 * problem descriptions, the standards and the metadata fields, then registers the factory, the
 * file-type test and the description getter. The tables are written without a lock, so loading has
 * to end before other threads read them. XMP initialisation is separate and happens per thread, on
 * demand.
 */
#include "PDFPreflight.h"

#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Settings/ProblemDescriptionTable.h"
#include "Settings/StandardsHandler.h"
#include "utils/file/ResourceFolders.h"
#include "utils/log/Logger.h"

#include "Signing/SignFileForUniversalProofOfPreflight.h"

#include <exempi/xmp.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace {

// The position is the unit number handed to UUnits::set_unit, so the order must follow the UUnits
// constants and there must be an entry for each number below kUnitCount.
const char* const kUnitNames[] = {"inches", "cm", "mm", "picas", "pt", "agates", "ciceros"};

// The process-wide description table: made by the start-up, kept until the
// process ends (never destroyed, so late readers at exit stay safe).
ProblemDescriptionTable* gDescriptions = nullptr;

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other source files.
std::map<ustring, umessage>& metadataFields() {
    static std::map<ustring, umessage> fields;
    return fields;
}

bool initialiseXMPToolkit() {
    return xmp_init();
}

bool (*gXMPInitialiser)() = &initialiseXMPToolkit;

std::vector<UFileSpecCore> childrenInNameOrder(const UFileSpecCore& folder) {
    std::vector<UFileSpecCore> entries = folder.children();
    std::sort(entries.begin(), entries.end(), [](const UFileSpecCore& a, const UFileSpecCore& b) {
        return a.path_ref() < b.path_ref();
    });
    return entries;
}

void loadDescriptions(const std::function<UFileSpecCore(const ustring&)>& locate) {
    umessage file;
    UFileSpecCore path = locate("PDFDetectableProblemDescriptions.json");
    std::ifstream in;
    if (path.is_valid())
        in.open(path.native_path(), std::ios::binary);
    if (!in.is_open() || !file.read(in))
        TS_LOG_FAULT("InitPDFPreflight") << "cannot read problem descriptions";
    // On the first load this deletes null, which does nothing. A later load frees the old table,
    // so pointers obtained earlier from GetPdfProblemDescriptions must not be used after it.
    delete gDescriptions;
    gDescriptions = new ProblemDescriptionTable(file);
}

// The "md" folder is optional: without it the function returns silently and the field map stays as
// it was. Loading adds to the map and never clears it.
void loadMetadataDescriptions(const std::function<UFileSpecCore(const ustring&)>& locate) {
    UFileSpecCore folder = locate("md");
    if (!folder.is_valid() || !folder.is_directory())
        return;
    // Listing in name order, so that the later of two files describing one
    // field is the same one on every system.
    for (const UFileSpecCore& entry : childrenInNameOrder(folder)) {
        if (!entry.is_file())
            continue;
        umessage record;
        std::ifstream in(entry.native_path(), std::ios::binary);
        if (!in.is_open() || !record.read(in))
            TS_LOG_ERROR("InitPDFPreflight") << "cannot read metadata descriptions";
        umessage element;
        // Elements are read by rising index until the first one missing, so a file without
        // "elements" adds nothing.
        for (uint64_t i = 0; record.contains("elements", umessage_details::type_message, i); ++i) {
            if (!record.get_message_at("elements", i, element))
                break;
            ustring id = element.what();
            // Assignment replaces an earlier record with the same id, which is what makes the
            // later file win; emplace would keep the first.
            if (!id.empty())
                metadataFields()[id] = element;
        }
    }
}

// The context as the INFO line shows it: the password never appears.
ustring contextForLog(const umessage& context) {
    // Works on a copy, since the caller's record must keep its real password.
    umessage shown(context);
    if (shown.has_field("password")) {
        shown.erase("password");
        shown.add_string("password", "***");
    }
    std::ostringstream text;
    shown.write(text);
    return ustring(text.str());
}

} // namespace

const std::map<ustring, umessage>& MetadataFieldDescriptions() {
    return metadataFields();
}

void SetXMPToolkitInitialiserForTesting(bool (*initialise)()) {
    gXMPInitialiser = initialise != nullptr ? initialise : &initialiseXMPToolkit;
}

void EnsureEngineThreadInit() {
    thread_local bool initialised = false;
    // Tested before the lock is taken, so a thread already initialised never waits for others.
    if (initialised)
        return;
    // The toolkit's initialisation is not safe against itself: a thread
    // that came second could go on while the first still builds the
    // toolkit's tables. Threads starting together initialise in turn.
    static std::mutex initialising;
    std::lock_guard<std::mutex> lock(initialising);
    if (!gXMPInitialiser())
        throw std::runtime_error("cannot initialise the XMP toolkit");
    // Reached only on success; after a throw the flag is still false, which lets the thread's next
    // call retry.
    initialised = true;
}

// Takes the same loading steps as InitPDFPreflight, but neither calls InitPdfLibrary nor registers
// the engine.
void LoadEngineData(const std::function<UFileSpecCore(const ustring&)>& locate) {
    loadDescriptions(locate);
    StandardsHandler::instance().load(locate);
    loadMetadataDescriptions(locate);
}

void InitPDFPreflight() {
    auto locate = [](const ustring& relative) { return find_localised_resource(relative); };
    loadDescriptions(locate);
    InitPdfLibrary();
    StandardsHandler::instance().load(locate);
    loadMetadataDescriptions(locate);
    // Registration comes last, so that an engine created through the registry finds the tables
    // already loaded.
    RegisterPreflightEngine("pdf", &CreatePdfPreflight, &fileTypeMatchPDF,
                            &GetPdfProblemDescriptions);
}

// The new engine is not kept here; ownership passes to the caller.
PEPreflightEngine* CreatePdfPreflight(const umessage* context) {
    return new PDFPreflight(context);
}

const ProblemDescriptionTable* GetPdfProblemDescriptions() {
    return gDescriptions;
}

// Decides by opening the document, not by the file's name. A std::exception while opening counts
// as "not a PDF" and does not reach the caller.
bool fileTypeMatchPDF(const UFileSpecCore& file) {
    try {
        std::shared_ptr<LPdfPDFDoc> document = UPdfObjectManager::OpenDocumentFile(file);
        if (!document)
            return false;
        TS_LOG_INFO("fileTypeMatchPDF")
            << "PDF file version " << ustring::from_double(document->GetVersion(), 1)
            << " recognize.";
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

PDFPreflight::PDFPreflight(const umessage* context) {
    if (context == nullptr) {
        TS_LOG_WARN("PDFPreflight::PDFPreflight") << "PDFPreflight created without a context";
        // Such an engine keeps an empty context and the default millimetres, and its settings list
        // gets no setUnits call.
        return;
    }
    TS_LOG_INFO("PDFPreflight::PDFPreflight")
        << "PDFPreflight created with context: " << contextForLog(*context);
    mContext = *context;
    ustring unitName;
    mContext.get_string("userUnits", 0, unitName);
    // "picas" matches index 3 and selects unit 3. A missing or unknown name matches nothing, which
    // leaves the millimetres set in the class.
    for (int32_t i = 0; i < UUnits::kUnitCount; ++i)
        if (unitName == kUnitNames[i])
            mUnits.set_unit(i);
    // Must follow the loop, so that the settings list receives the chosen unit and not the
    // default.
    mSettings.setUnits(mUnits);
    ustring folder;
    if (mContext.get_string("customICCProfilesFolder", 0, folder) && !folder.empty())
        mSettings.setCustomICCProfilesFolder(UFileSpecCore::from_absolute(folder));
}

PDFPreflight::~PDFPreflight() = default;

bool PDFPreflight::hasPreflightSignature(const UFileSpecCore& file, ustring& reason) {
    // The signing settings are derived from mContext on each call, here and in signPreflightProof,
    // so checking and signing work from the same context.
    return VerifyPreflightSignature(file, ProofSigningSettingsFrom(mContext), reason);
}
void PDFPreflight::signPreflightProof(const UFileSpecCore& file, const ustring& reason) {
    SignFileWithPreflightProof(file, ProofSigningSettingsFrom(mContext), reason);
}
