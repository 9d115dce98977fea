// The document-level and output-intent checks: which facts of a small built
// state yield which keys, with their arguments and severities (versions,
// PDF/X keys, page count and spreads, security, file size, annotations,
// empty pages, output intents against the job's profile and a standard's
// profiles), and the same over the preflight fixtures where a real file
// shows the fact.
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BOutputIntent.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "CheckerParts.h"
#include "Checks/AJobChecker.h"
#include "Checks/FormatFileSize.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "Metadata/DocumentFacts.h"
#include "PreflightFixtures.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using enginetest::Record;
using enginetest::SourcePath;

namespace {

// The three paths belong to the host system, so the tests need Ghostscript's ICC profiles
// installed there. The same files are copied into the resources folder by PutResources and read by
// IDOf for the built intents. That gives an intent made from kCMYKProfile the identifier of the
// job's default CMYK profile, although the copy carries another file name.
const char* const kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const char* const kOtherCMYKProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
const char* const kGrayProfile = "/usr/share/color/icc/ghostscript/default_gray.icc";

// Reads in binary mode, because profiles are not text and no byte may change on the way into a
// copy. A missing file marks the test as failed but does not stop it: the caller then gets an
// empty string.
std::string FileText(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    EXPECT_TRUE(in.good()) << inPath << " is missing";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The identifier is zeroed before the call, so when the profile cannot be read the test is marked
// as failed and the caller gets zeros instead of uninitialised bytes.
StandardsHandler::ProfileID IDOf(const std::string& inPath) {
    StandardsHandler::ProfileID id{};
    EXPECT_TRUE(UICCUtils::GetProfileFileID(inPath, id)) << inPath;
    return id;
}

// The files the runs below add to the resources folder: Ghostscript's CMYK
// and grey profiles as the job's default process profiles, ps_cmyk.icc as a
// further CMYK profile, and one GWG group "TestAds" holding only
// ps_cmyk.icc.
void PutResources(enginetest::TempFolder& ioFolder) {
    // The bytes of default_cmyk.icc are stored under the name USWebCoatedSWOP.icc. That name is
    // the one the tests below look for in problem texts and name in Setting_ProcessProfile, while
    // the comparison with an intent goes by the identifier of the bytes.
    ioFolder.file("Required/Profiles/CMYK/USWebCoatedSWOP.icc", FileText(kCMYKProfile));
    ioFolder.file("Required/Profiles/CMYK/ps_cmyk.icc", FileText(kOtherCMYKProfile));
    ioFolder.file("Required/Profiles/Gray/20 Dot Gain.icc", FileText(kGrayProfile));
    ioFolder.file("Required/Settings/Standards/GWGICCProfiles.json",
                  R"({"TestAds": ["ps_cmyk.icc"]})");
}

// The committed descriptions without the keys named.
umessage Described(const std::vector<std::string>& inUndescribed) {
    // Works on a copy of the committed table, so a key dropped for one run is still there for the
    // next. The EmptyPages test uses this to make OutOfPrintArea unknown to the settings.
    umessage table = enginetest::CommittedDescriptions();
    for (const std::string& key : inUndescribed)
        table.erase(ustring(key));
    return table;
}

// How a built run is set up besides its checks.
struct RunSetup {
    std::string ticket; // the ticket's fields, each followed by a comma
    bool initialRun = true;
    std::vector<PageBoxRecord> pages; // one page without boxes when empty
    std::string file;                 // the file under examination
    std::vector<std::string> undescribed;

    // Each setter assigns first and then yields the object through the comma operator, so calls
    // can be chained on a temporary, as in RunSetup().Ticket(a).File(b). The result is a reference
    // to that temporary; it is valid until the end of the full expression, which is long enough
    // because BuiltRun takes its setup by value.
    RunSetup& Ticket(const std::string& inFields) { return ticket = inFields, *this; }
    RunSetup& InitialRun(bool inInitial) { return initialRun = inInitial, *this; }
    RunSetup& Pages(std::vector<PageBoxRecord> inPages) {
        return pages = std::move(inPages), *this;
    }
    RunSetup& File(const std::string& inPath) { return file = inPath, *this; }
    RunSetup& Undescribed(std::vector<std::string> inKeys) {
        return undescribed = std::move(inKeys), *this;
    }
};

// A checker of the document and output-intent families over a state, bound
// to the job profile's "checks" under "mvs" of the ticket as a check run
// binds them (the process profiles set up); keys named in inUndescribed are
// left out of the description table. The kinds of run below fill the state
// and make the checker.
struct CheckedState : enginetest::CheckerParts<> {
    CheckedState(const umessage& inChecks, umessage inTicket,
                 const std::vector<std::string>& inUndescribed = {})
        : CheckerParts(Described(inUndescribed)) {
        // The resource files are written first, because the standards are loaded from that folder
        // on the next line. The tables and the locator are then handed to the settings before
        // attach binds them to the ticket.
        PutResources(resources);
        standards.load(resources.locator());
        settings.setTables(&descriptions, &standards);
        settings.setResourceLocator(resources.locator());
        umessage profile;
        profile.add_message_copy("checks", inChecks);
        // The ticket's own "mvs" is removed before the new one is added, so the run is governed by
        // the given checks alone, also when the ticket comes from a fixture and brings a profile.
        inTicket.erase("mvs");
        inTicket.add_message_copy("mvs", profile);
        // The ticket object gets its own shared copy of the message, so it does not depend on the
        // lifetime of the constructor's parameter.
        ticket = WTicketT(std::make_shared<umessage>(inTicket));
        settings.attach(ticket);
    }
    // The checker was made with the settings, so it goes first, while they are still attached. It
    // is a member of the base class and would otherwise be destroyed only after this body, when
    // the settings are already detached.
    ~CheckedState() {
        checker.reset();
        settings.detach();
    }

    // The boxes must be set before this is called, since they are dereferenced here. The state may
    // still be empty: the checker sees later changes to it, and the tests rely on that by filling
    // the state after the run is built and before Run is called.
    void MakeChecker(const UFileSpecCore& inFile, bool inInitialRun) {
        checker = std::make_unique<enginetest::FamilyChecker>(context, inFile, inInitialRun, state,
                                                              *boxes, settings);
    }
    // In the order recorded; none before the checker is made.
    std::vector<std::string> Keys() const {
        // A key recorded several times is listed as many times. Comparisons with a whole list
        // therefore also fail on a record made twice, and Count can work from this list.
        std::vector<std::string> keys;
        if (checker)
            for (const auto& record : checker->Problems().records())
                keys.push_back(record->key().str());
        return keys;
    }
    // A null result means either that there is no such record or that no checker was made, so
    // callers test for it before they look into the record.
    const ProblemRecord* Find(const char* inKey) const {
        return checker ? checker->Problems().FindProblem(inKey, 0) : nullptr;
    }
    size_t Count(const char* inKey) const {
        const std::vector<std::string> keys = Keys();
        return size_t(std::count(keys.begin(), keys.end(), inKey));
    }
};

// A checker over a built state of pageCount pages (boxes as given, or none).
struct BuiltRun : CheckedState {
    // The ticket fields are put in front of an identifier, which is why each needs its trailing
    // comma. The setup "requires2DPSFiles":true, becomes
    // {"requires2DPSFiles":true,"identifier":"t"}, and an empty setup still gives a valid record.
    explicit BuiltRun(const umessage& inChecks, RunSetup inSetup = {})
        : CheckedState(inChecks, Record("{" + inSetup.ticket + R"("identifier":"t"})"),
                       inSetup.undescribed) {
        file = UFileSpecCore(inSetup.file.c_str());
        // An empty list becomes one default record, so a run without page boxes is a document of
        // one page and not of none. With a page count of 1, PDFMultiPage stays silent unless a
        // test raises the count.
        if (inSetup.pages.empty())
            inSetup.pages.resize(1);
        // The count is taken here because the next line moves the pages away. Tests that later
        // change state.pageCount leave the boxes as they were built.
        state.pageCount = int32_t(inSetup.pages.size());
        boxes = std::make_unique<FBI>(std::move(inSetup.pages), boxSettings);
        MakeChecker(file, inSetup.initialRun);
    }
};

// Renders one argument of a record as plain text. The function handed to render returns its text
// unchanged, so no translation gets in: the template "%0 MB" with the number "1.5" comes out as
// "1.5 MB".
std::string Argument(const ProblemRecord& inRecord, size_t inIndex) {
    const auto& arguments = inRecord.details().arguments;
    // An index past the end gives a marker text, so a comparison fails with a readable message and
    // nothing is read outside the list.
    if (inIndex >= arguments.size())
        return "<none>";
    return arguments[inIndex].render([](const ustring& inText) { return inText; }).str();
}

// The state of a tidy one-page document: nothing for the document checks
// to say under the profile below.
void Tidy(BDocumentStructure& ioState) {
    // This sets only the fields that would be reported when left unset, and it clears no flags.
    // Tests therefore call it before they make their own change, or it would overwrite a version,
    // title, producer, date or trapping state they had set. Version 1.5 lies inside the limits 1.4
    // and 1.6 of the profile below.
    ioState.pdfVersion = 1.5;
    ioState.title = "Advert";
    ioState.creator = "Layout";
    ioState.producer = "Sample PDF Maker";
    // The two dates use different forms of time zone, Z here and an offset with apostrophes on the
    // next line. Neither may be reported as absent.
    ioState.creationDate = "D:20260101120000Z";
    ioState.modificationDate = "D:20260102120000+01'00'";
    // State 1 stands for a document that says it is not trapped. The cases below show the others:
    // 0 yields PDFTrapped, while 2 and a value out of range such as 7 yield PDFTrappingNotDefined.
    ioState.trappingState = 1;
}

// Every document key at warn, the versions between 1.4 and 1.6, half a
// megabyte at most; PDFNotTrapped is ignored so the tidy state says nothing.
const char* const kDocumentChecks = R"({
    "PDFVersionTooLow":{"sev":"warn","warn":1.4}, "PDFVersionTooHigh":{"sev":"warn","warn":1.6},
    "PDFTitleAbsent":{"sev":"warn"}, "PDFCreationDateAbsent":{"sev":"warn"},
    "PDFModificationDateAbsent":{"sev":"warn"}, "ContainsLZWCompression":{"sev":"warn"},
    "ContainsASCIICompression":{"sev":"warn"}, "HalftonePhaseSet":{"sev":"warn"},
    "UnderColourRemovalSet":{"sev":"warn"}, "BlackGenerationSet":{"sev":"warn"},
    "EmbeddedPostScript":{"sev":"warn"}, "UsesRGBBlendingColourspace":{"sev":"warn"},
    "ViewerPreferences":{"sev":"warn"}, "MissingTrailerID":{"sev":"warn"},
    "ContainsRawStreams":{"sev":"warn"}, "CompressedMetaDataDetected":{"sev":"warn"},
    "InvalidXMP":{"sev":"warn"}, "ObjectLevelCompression":{"sev":"warn"},
    "UnknownObjects":{"sev":"warn"}, "PageScalingSpecified":{"sev":"warn"},
    "PDFMultiPage":{"sev":"warn"}, "PDFHasSecurity":{"sev":"warn"}, "PDFWriter":{"sev":"warn"},
    "EmptyCreator":{"sev":"warn"}, "EmptyProducer":{"sev":"warn"},
    "PDFFileSize":{"sev":"warn","warn":0.5}, "PDFRotated":{"sev":"warn"},
    "PDFTrapped":{"sev":"warn"}, "PDFNotTrapped":{"sev":"ignore"},
    "PDFTrappingNotDefined":{"sev":"warn"}, "Annotations":{"sev":"warn"},
    "FormFields":{"sev":"warn"}, "GWG2005InvalidAnnotations":{"sev":"warn"},
    "LayersInPDF":{"sev":"warn"}, "JavaScripts":{"sev":"warn"}, "EmbeddedFiles":{"sev":"warn"},
    "AlternatePresentations":{"sev":"warn"}, "StreamsReferringToExternalFiles":{"sev":"warn"},
    "Actions":{"sev":"warn"}, "PreSeparatedPages":{"sev":"warn"},
    "ContainsEmptyPages":{"sev":"ignore"}, "HasUnequalPageSizes":{"sev":"warn"}})";

// The document checks above with the entries given (JSON fields) replacing
// or adding to them.
umessage DocumentChecks(const std::string& inEntries = "") {
    umessage checks = Record(kDocumentChecks);
    if (inEntries.empty())
        return checks;
    // The braces are added here, so the entries are given as a bare list of fields without a
    // trailing comma, unlike the ticket fields of RunSetup.
    const umessage entries = Record("{" + inEntries + "}");
    for (const ustring& name : entries.names()) {
        // The old entry is removed as a whole, so its limits do not survive in the new one.
        // Replacing PDFVersionTooLow by {"sev":"warn","fault":1.5,"fix":1} leaves no warn limit of
        // 1.4 behind, and the cases on limits depend on that.
        checks.erase(name);
        checks.add_message_copy(name, entries.get_message(name));
    }
    return checks;
}

} // namespace

// Units change at powers of 1024 and the number keeps its fraction: 1023 is still bytes, 1536 /
// 1024 gives 1.5 KB, and 1048576 * 5 / 2 = 2621440 bytes gives 2.5 MB. Gigabytes are the largest
// unit, so 2^42 bytes are 2^42 / 2^30 = 4096 GB.
TEST(FormatFileSize, BytesKilobytesMegabytesAndGigabytes) {
    struct Case {
        uint64_t bytes;
        const char* unit;
        const char* number;
    } cases[] = {
        {0, "%0 bytes", "0"},       {1023, "%0 bytes", "1023"},
        {1024, "%0 KB", "1"},       {1536, "%0 KB", "1.5"},
        {1048576, "%0 MB", "1"},    {1048576 * 5 / 2, "%0 MB", "2.5"},
        {1073741824, "%0 GB", "1"}, {uint64_t(1) << 42, "%0 GB", "4096"},
    };
    for (const Case& c : cases) {
        const ucomposed_string text = FormatFileSize(c.bytes);
        EXPECT_EQ(text.text, c.unit) << c.bytes;
        // The unit is a template and the number its only argument, so the two are compared apart.
        // The assertions stop the test before an absent argument or an absent plain text is
        // dereferenced.
        ASSERT_EQ(text.arguments.size(), 1u) << c.bytes;
        ASSERT_TRUE(text.arguments[0].plain) << c.bytes;
        EXPECT_EQ(*text.arguments[0].plain, c.number) << c.bytes;
    }
}

// Each case changes one aspect of the tidy state and compares the complete list of keys, so a case
// also fails when an unrelated key turns up. Version 0 means that no version is known; it yields
// no key although 0 is below the limit of 1.4.
TEST(DocumentChecks, EachFactYieldsItsKey) {
    struct Case {
        const char* what;
        std::function<void(BDocumentStructure&)> change;
        std::vector<std::string> keys;
    } cases[] = {
        {"a tidy document", [](BDocumentStructure&) {}, {}},
        {"no version known", [](BDocumentStructure& s) { s.pdfVersion = 0; }, {}},
        {"version 1.3", [](BDocumentStructure& s) { s.pdfVersion = 1.3; }, {"PDFVersionTooLow"}},
        {"version 1.7", [](BDocumentStructure& s) { s.pdfVersion = 1.7; }, {"PDFVersionTooHigh"}},
        {"no title", [](BDocumentStructure& s) { s.title.clear(); }, {"PDFTitleAbsent"}},
        {"dates absent or no dates",
         [](BDocumentStructure& s) {
             // A text that cannot be read as a date counts the same as a missing one, so this
             // yields PDFCreationDateAbsent just as the cleared field on the next line yields its
             // own key.
             s.creationDate = "yesterday";
             s.modificationDate.clear();
         },
         {"PDFCreationDateAbsent", "PDFModificationDateAbsent"}},
        {"PDFWriter in any case",
         [](BDocumentStructure& s) { s.producer = "Sample PdfWRITER 4.0"; },
         {"PDFWriter"}},
        {"no creator, no producer",
         [](BDocumentStructure& s) {
             s.creator.clear();
             s.producer.clear();
         },
         {"EmptyCreator", "EmptyProducer"}},
        {"two pages", [](BDocumentStructure& s) { s.pageCount = 2; }, {"PDFMultiPage"}},
        {"trapped", [](BDocumentStructure& s) { s.trappingState = 0; }, {"PDFTrapped"}},
        {"trapping not said",
         [](BDocumentStructure& s) { s.trappingState = 2; },
         {"PDFTrappingNotDefined"}},
        {"trapping state out of range",
         [](BDocumentStructure& s) { s.trappingState = 7; },
         {"PDFTrappingNotDefined"}},
        {"an open action", [](BDocumentStructure& s) { s.openAction = true; }, {"Actions"}},
        {"an annotation action",
         [](BDocumentStructure& s) { s.annotationActions = true; },
         {"Actions"}},
        {"all four kinds of action",
         [](BDocumentStructure& s) {
             // Four separate flags feed the one key Actions. However many are set, a single record
             // is expected.
             s.fieldActions = s.openAction = s.documentActions = s.annotationActions = true;
         },
         {"Actions"}},
    };
    for (const Case& c : cases) {
        // A new run is made for each case, so no record or changed field carries over. The order
        // inside the loop matters: first the tidy values, then the change, then the run that reads
        // the state.
        BuiltRun run(DocumentChecks());
        Tidy(run.state);
        c.change(run.state);
        run.checker->Run(CheckFamily::kDocumentLevel);
        EXPECT_EQ(run.Keys(), c.keys) << c.what;
    }
}

// The table pairs a pointer to a flag with the key it must yield, and its order is part of the
// test: it must follow the order in which the checks record. A new flag belongs at the place where
// its check runs, not simply at the end. Actions is represented by documentActions alone, because
// the four action flags share one record.
TEST(DocumentChecks, EachFlagYieldsItsKeyInTableOrder) {
    // Every flag set at once: one record each, in the order of the checks.
    const std::pair<bool BDocumentStructure::*, const char*> flags[] = {
        {&BDocumentStructure::containsLZWCompression, "ContainsLZWCompression"},
        {&BDocumentStructure::containsASCIICompression, "ContainsASCIICompression"},
        {&BDocumentStructure::halftonePhaseSet, "HalftonePhaseSet"},
        {&BDocumentStructure::underColourRemovalSet, "UnderColourRemovalSet"},
        {&BDocumentStructure::blackGenerationSet, "BlackGenerationSet"},
        {&BDocumentStructure::embeddedPostScript, "EmbeddedPostScript"},
        {&BDocumentStructure::usesRGBBlendingColourspace, "UsesRGBBlendingColourspace"},
        {&BDocumentStructure::viewerPreferences, "ViewerPreferences"},
        {&BDocumentStructure::missingTrailerID, "MissingTrailerID"},
        {&BDocumentStructure::containsRawStreams, "ContainsRawStreams"},
        {&BDocumentStructure::compressedMetaDataDetected, "CompressedMetaDataDetected"},
        {&BDocumentStructure::invalidXMP, "InvalidXMP"},
        {&BDocumentStructure::objectLevelCompression, "ObjectLevelCompression"},
        {&BDocumentStructure::unknownObjects, "UnknownObjects"},
        {&BDocumentStructure::pageScalingSpecified, "PageScalingSpecified"},
        {&BDocumentStructure::hasSecurity, "PDFHasSecurity"},
        {&BDocumentStructure::pdfRotated, "PDFRotated"},
        {&BDocumentStructure::layersInPDF, "LayersInPDF"},
        {&BDocumentStructure::javaScripts, "JavaScripts"},
        {&BDocumentStructure::embeddedFiles, "EmbeddedFiles"},
        {&BDocumentStructure::alternatePresentations, "AlternatePresentations"},
        {&BDocumentStructure::streamsReferringToExternalFiles, "StreamsReferringToExternalFiles"},
        {&BDocumentStructure::formFields, "FormFields"},
        {&BDocumentStructure::documentActions, "Actions"},
        {&BDocumentStructure::preSeparatedPages, "PreSeparatedPages"},
        {&BDocumentStructure::hasUnequalPageSizes, "HasUnequalPageSizes"},
    };
    BuiltRun all(DocumentChecks());
    Tidy(all.state);
    std::vector<std::string> expected;
    for (const auto& [flag, key] : flags) {
        // This run gathers the flags of all rounds and is checked once after the loop, while the
        // run named one starts afresh in every round. Together they show that each flag yields its
        // own key and that no flag suppresses or reorders the others.
        all.state.*flag = true;
        expected.push_back(key);

        // Alone, each flag yields its key and nothing else.
        BuiltRun one(DocumentChecks());
        // FormFields and PDFHasSecurity are reached here by their flags alone: no annotation areas
        // are filled in and the file is not marked as locked.
        Tidy(one.state);
        one.state.*flag = true;
        one.checker->Run(CheckFamily::kDocumentLevel);
        EXPECT_EQ(one.Keys(), std::vector<std::string>{key}) << key;
    }
    all.checker->Run(CheckFamily::kDocumentLevel);
    EXPECT_EQ(all.Keys(), expected);
}

// The version and its limit are written as versions are, with their minor
// part ("2.0", not "2") and a point under any process locale.
TEST(DocumentChecks, VersionNamesItsLimit) {
    struct Case {
        const char* what;
        std::string entries;
        double version;
        const char* key; // null: nothing recorded
        // Severities are compared as numbers: 2 for note, 3 for warn, 4 for fault. The value is
        // unused in cases whose key is null.
        int severity;
        const char* shown; // the version as the text names it
        // The limit named is not always the one that set the severity. Version 1.1 lies below both
        // warn 1.4 and fault 1.2 and is a fault, 4, in either case; without a fix the text names
        // 1.2, and with "fix":1 it names 1.4. A version equal to the limit is accepted: 1.4 at a
        // warn limit of 1.4 records nothing.
        const char* limit;
        // Text 1 is used when the limit is 0, which means that no version is accepted. The limit
        // is then shown as "0", whereas another whole limit such as 2 is shown with its minor part
        // as "2.0".
        int alternateText;
    } cases[] = {
        {"below warn", "", 1.3, "PDFVersionTooLow", 3, "1.3", "1.4", 0},
        {"at the limit", "", 1.4, nullptr, 0, nullptr, nullptr, 0},
        {"below fault, fault reported",
         R"("PDFVersionTooLow":{"sev":"warn","warn":1.4,"fault":1.2})", 1.1, "PDFVersionTooLow", 4,
         "1.1", "1.2", 0},
        {"fix on: warn reported though fault crossed",
         R"("PDFVersionTooLow":{"sev":"warn","warn":1.4,"fault":1.2,"fix":1})", 1.1,
         "PDFVersionTooLow", 4, "1.1", "1.4", 0},
        // With the fix on and only a fault limit the classification chooses
        // no limit: the crossed one is named, never an unset number.
        {"fix on, only a fault limit", R"("PDFVersionTooLow":{"sev":"warn","fault":1.5,"fix":1})",
         1.3, "PDFVersionTooLow", 4, "1.3", "1.5", 0},
        {"only an ignore limit", R"("PDFVersionTooLow":{"sev":"warn","ignore":1.4})", 1.3, nullptr,
         0, nullptr, nullptr, 0},
        {"above note", R"("PDFVersionTooHigh":{"sev":"warn","note":1.6})", 1.7, "PDFVersionTooHigh",
         2, "1.7", "1.6", 0},
        {"no version accepted", R"("PDFVersionTooHigh":{"sev":"warn","warn":0})", 1.4,
         "PDFVersionTooHigh", 3, "1.4", "0", 1},
        {"version 2.0", "", 2.0, "PDFVersionTooHigh", 3, "2.0", "1.6", 0},
        {"a whole limit", R"("PDFVersionTooLow":{"sev":"warn","warn":2})", 1.5, "PDFVersionTooLow",
         3, "1.5", "2.0", 0},
        {"two decimals kept", R"("PDFVersionTooLow":{"sev":"warn","warn":1.45})", 1.4,
         "PDFVersionTooLow", 3, "1.4", "1.45", 0},
    };
    // Under a locale whose decimal mark is a comma, given back at the end.
    struct LocaleGuard {
        // The name is copied into a string because a later call of setlocale may overwrite the
        // text it returned. As the guard is a local object, its destructor also restores the
        // locale when an assertion leaves the test early, so the tests that follow are not
        // affected.
        std::string previous = std::setlocale(LC_ALL, nullptr);
        ~LocaleGuard() { std::setlocale(LC_ALL, previous.c_str()); }
    } guard;
    // A null result means the locale was not set. The test stops here in that case, since under a
    // locale with a decimal point the cases could pass without showing anything about the comma.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the locale de_DE.UTF-8 is missing";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The profile is parsed after the change of locale, so reading is covered as well as
        // writing: a limit such as 1.45 must keep its decimals when the locale expects a comma.
        BuiltRun run(DocumentChecks(c.entries));
        Tidy(run.state);
        run.state.pdfVersion = c.version;
        run.checker->Run(CheckFamily::kDocumentLevel);
        if (c.key == nullptr) {
            EXPECT_EQ(run.Keys(), std::vector<std::string>{});
            continue;
        }
        // The list must hold exactly this key before the record is dereferenced on the next line.
        ASSERT_EQ(run.Keys(), std::vector<std::string>{c.key});
        const ProblemRecord& record = *run.Find(c.key);
        EXPECT_EQ(record.severity(), c.severity);
        EXPECT_EQ(Argument(record, 0), c.shown);
        EXPECT_EQ(Argument(record, 1), c.limit);
        EXPECT_EQ(record.details().alternateText, c.alternateText);
    }
}

// For PDF/X-1a:2001 the version entry must be PDF/X-1:2001 and the conformance entry
// PDF/X-1a:2001; a file that has PDF/X-1a:2001 as its version and no conformance does not match.
// For PDF/X-3:2002 the version entry alone decides, and the year counts, so PDF/X-3:2003 fails.
TEST(DocumentChecks, PDFXVersionKeys) {
    struct Case {
        const char* expected; // first parameter of Setting_PDFXVersion; none when null
        const char* version;
        const char* conformance;
        bool matches;
    } cases[] = {
        {nullptr, "", "", true},
        {"PDF/X-1a:2001", "PDF/X-1a:2001", "", false},
        {"PDF/X-1a:2001", "PDF/X-1:2001", "PDF/X-1a:2001", true},
        {"PDF/X-1a:2001", "PDF/X-1:2001", "", false},
        {"PDF/X-1a:2001", "PDF/X-1:2001", "PDF/X-1a:2003", false},
        {"PDF/X-3:2002", "PDF/X-3:2002", "", true},
        {"PDF/X-3:2002", "PDF/X-3:2003", "", false},
        {"PDF/X-3:2002", "", "", false},
        {"", "", "", true},
    };
    for (const Case& c : cases) {
        // With a null expectation neither the check nor its parameter is added to the profile.
        // Otherwise both are needed: the check gives the severity and the parameter carries the
        // version asked for. For PDF/X-3:2002 the parameter reads "P":["PDF/X-3:2002"].
        const std::string entry =
            c.expected == nullptr
                ? std::string()
                : R"("PDFXVersionKeyDoesNotMatch":{"sev":"fault"},"Setting_PDFXVersion":{"sev":"parameter","P":[")" +
                      std::string(c.expected) + R"("]})";
        BuiltRun run(DocumentChecks(entry));
        Tidy(run.state);
        run.state.pdfxVersion = c.version;
        run.state.pdfxConformance = c.conformance;
        run.checker->Run(CheckFamily::kDocumentLevel);
        const std::string what = std::string(c.expected ? c.expected : "none") + " / " + c.version +
                                 " / " + c.conformance;
        // The record is looked up by key. Its first argument must be the version the job asks for,
        // not the one found in the file.
        const ProblemRecord* record = run.Find("PDFXVersionKeyDoesNotMatch");
        EXPECT_EQ(record == nullptr, c.matches) << what;
        if (record != nullptr) {
            EXPECT_EQ(Argument(*record, 0), c.expected) << what;
            EXPECT_EQ(record->severity(), 4) << what;
        }
    }
}

// A document of two pages is accepted as one spread when a destination asks for spreads; three
// pages are reported all the same, with "3" as the argument. One destination with the wish set to
// true is enough, here the second of two.
TEST(DocumentChecks, MultiPageAndTwoPageSpreads) {
    const std::string spreads = R"("destinations":[{"identifier":"a"},
        {"identifier":"b","requires2DPSFiles":true}],)";
    struct Case {
        const char* what;
        std::string ticket;
        std::string entries;
        int32_t pages;
        // Only a true boolean inside a destination counts as a wish. The text "yes" does not, nor
        // does the flag placed on the ticket itself, and in both cases two pages are reported.
        bool requiresSpreads;
        const char* count; // the argument; null: no record
        int alternateText;
    } cases[] = {
        {"one page", "", "", 1, false, nullptr, 0},
        {"two pages", "", "", 2, false, "2", 0},
        {"two pages as one spread", spreads, "", 2, true, nullptr, 0},
        {"three pages where spreads are wanted", spreads, "", 3, true, "3", 0},
        {"one page where spreads are wanted", spreads, "", 1, true, nullptr, 0},
        {"spreads not wanted", R"("destinations":[{"identifier":"a","requires2DPSFiles":false}],)",
         "", 2, false, "2", 0},
        {"a wish that is no bool",
         R"("destinations":[{"identifier":"a","requires2DPSFiles":"yes"}],)", "", 2, false, "2", 0},
        {"no destinations but the flag on the ticket", R"("requires2DPSFiles":true,)", "", 2, false,
         "2", 0},
        {"pages to be split", "", R"("PDFMultiPage":{"sev":"warn","fix":1})", 4, false, "4", 1},
    };
    for (const Case& c : cases) {
        BuiltRun run(DocumentChecks(c.entries), RunSetup().Ticket(c.ticket));
        Tidy(run.state);
        // Only the count in the state changes; the run still has the boxes of one page. The check
        // goes by the count in the state.
        run.state.pageCount = c.pages;
        // Asked before Run, so the answer has to come from the ticket and may not depend on checks
        // that ran earlier.
        EXPECT_EQ(run.checker->RequiresDPSFiles(), c.requiresSpreads) << c.what;
        run.checker->Run(CheckFamily::kDocumentLevel);
        const ProblemRecord* record = run.Find("PDFMultiPage");
        ASSERT_EQ(record != nullptr, c.count != nullptr) << c.what;
        if (record == nullptr)
            continue;
        EXPECT_EQ(Argument(*record, 0), c.count) << c.what;
        EXPECT_EQ(record->details().alternateText, c.alternateText) << c.what;
    }
}

// A locked file is a fault, severity 4, whatever the setting says, even at ignore. An encrypted
// file that is open follows the setting: warn gives 3, note gives 2 and ignore gives no record.
TEST(DocumentChecks, SecurityOfALockedFileIsAFault) {
    struct Case {
        bool encrypted, locked;
        const char* setting;
        int severity; // 0: no record
    } cases[] = {
        {false, false, "warn", 0}, {true, false, "warn", 3},  {true, true, "warn", 4},
        {true, false, "note", 2},  {true, true, "ignore", 4}, {true, false, "ignore", 0},
    };
    for (const Case& c : cases) {
        BuiltRun run(
            DocumentChecks(std::string(R"("PDFHasSecurity":{"sev":")") + c.setting + R"("})"));
        Tidy(run.state);
        run.state.hasSecurity = c.encrypted;
        run.state.isLocked = c.locked;
        run.checker->Run(CheckFamily::kDocumentLevel);
        const ProblemRecord* record = run.Find("PDFHasSecurity");
        const std::string what = std::string(c.encrypted ? "encrypted" : "plain") +
                                 (c.locked ? " locked " : " unlocked ") + c.setting;
        ASSERT_EQ(record != nullptr, c.severity != 0) << what;
        if (record != nullptr) {
            EXPECT_EQ(record->severity(), c.severity) << what;
        }
    }
}

// The size must be above the limit to be reported: 1048576 bytes are exactly 1 MB, which passes at
// a limit of 1 and is reported at 0.99. The argument is the size, not the limit, so 1048576 +
// 524288 bytes give "1.5 MB". A file that does not exist yields no record.
TEST(DocumentChecks, FileSizeInMegabytes) {
    enginetest::TempFolder folder;
    const std::string megabyte = folder.file("mb.pdf", std::string(1048576, 'x'));
    const std::string larger = folder.file("larger.pdf", std::string(1048576 + 524288, 'x'));
    struct Case {
        const char* what;
        std::string file;
        const char* limit;
        const char* text; // null: no record
    } cases[] = {
        {"exactly one megabyte at a limit of 1", megabyte, "1", nullptr},
        {"exactly one megabyte above 0.99", megabyte, "0.99", "1 MB"},
        {"one and a half megabytes", larger, "1", "1.5 MB"},
        {"no file", folder.path() + "/missing.pdf", "0.5", nullptr},
    };
    for (const Case& c : cases) {
        BuiltRun run(
            DocumentChecks(std::string(R"("PDFFileSize":{"sev":"warn","warn":)") + c.limit + "}"),
            RunSetup().File(c.file));
        Tidy(run.state);
        run.checker->Run(CheckFamily::kDocumentLevel);
        const ProblemRecord* record = run.Find("PDFFileSize");
        ASSERT_EQ(record != nullptr, c.text != nullptr) << c.what;
        if (record == nullptr)
            continue;
        EXPECT_EQ(record->severity(), 3) << c.what;
        EXPECT_EQ(Argument(*record, 0), c.text) << c.what;
    }
}

TEST(DocumentChecks, AnnotationsPointAtTheirAreas) {
    // Page 0 has its trim box at 100 x 100 pt; page 1 has no trim box.
    PageBoxRecord trimmed;
    trimmed.MediaBox = Rect2D(0, 0, 200, 200);
    trimmed.TrimBox = Rect2D(0, 0, 100, 100);
    PageBoxRecord plain;
    plain.MediaBox = Rect2D(0, 0, 200, 200);
    // Two box records make a document of two pages, so PDFMultiPage is recorded as well. The test
    // therefore looks up single keys and does not compare the whole list.
    BuiltRun run(DocumentChecks(), RunSetup().Pages({trimmed, plain}));
    Tidy(run.state);
    run.state.pageCount = 2;
    // Builds an annotation from its edges in the order left, bottom, right, top. They are stored
    // as given, without sorting, so a case can pass them the wrong way round.
    const auto area = [](const char* inSubtype, double l, double b, double r, double t) {
        BAnnotationArea a;
        a.subtype = inSubtype;
        a.rect[0] = l;
        a.rect[1] = b;
        a.rect[2] = r;
        a.rect[3] = t;
        return a;
    };
    // Page 0: a link with an area; a widget, a sound and a printer mark
    // without one (no width, nothing at all, not a number).
    run.state.annotationAreas[0] = {area("Link", 10, 10, 50, 30), area("Widget", 5, 5, 5, 40),
                                    area("Sound", 0, 0, 0, 0),
                                    area("PrinterMark", 0, 0, std::nan(""), 10)};
    // Page 1: a widget given right to left, and a file attachment.
    run.state.annotationAreas[1] = {area("Widget", 60, 60, 20, 90),
                                    area("FileAttachment", 150, 150, 190, 190)};
    run.checker->Run(CheckFamily::kDocumentLevel);

    // One record, raised, pointing at every area.
    EXPECT_EQ(run.Count("Annotations"), 1u);
    const ProblemRecord* annotations = run.Find("Annotations");
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->severity(), 3);
    std::vector<std::vector<double>> areas;
    for (const auto& [address, holder] : annotations->objects()) {
        // The cast relies on the objects recorded for annotation areas being BPageItem objects. If
        // another kind of object were recorded under this key, its memory would be misread without
        // any error, so the two have to change together.
        const auto* item = reinterpret_cast<const BPageItem*>(holder->address());
        ASSERT_EQ(item->placements.size(), 1u);
        const tsu::Matrix2D& m = item->placements[0];
        // The placement holds the lower left corner in tx and ty and the width and height in a and
        // d. The link from 10,10 to 50,30 becomes 10, 10, 40, 20. The widget given from 60 to 20
        // is put in order first, so its corner is at 20 and its width is 40.
        areas.push_back({double(item->pageIndex), m.tx, m.ty, m.a, m.d});
    }
    // The objects are keyed by address, which says nothing about page or position. Sorting gives
    // the comparison a fixed order.
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(areas, (std::vector<std::vector<double>>{
                         {0, 10, 10, 40, 20}, {1, 20, 60, 40, 30}, {1, 150, 150, 40, 40}}));

    // The widget with an area is a form field.
    EXPECT_EQ(run.Count("FormFields"), 1u);
    const ProblemRecord* fields = run.Find("FormFields");
    ASSERT_NE(fields, nullptr);
    // The widget on page 0 has no width and so no area to point at, which leaves the one on page
    // 1.
    EXPECT_EQ(fields->objects().size(), 1u);
    // Invalid annotations: the three without an area count once, the
    // widget and the file attachment with areas once each.
    size_t invalid = 0;
    // The header of the group carries the same key as its members, so it is left out by its role;
    // otherwise it would be counted as one more annotation.
    for (const auto& record : run.checker->Problems().records())
        if (record->key() == "GWG2005InvalidAnnotations" && record->role() != kProblemGroupHeader)
            ++invalid;
    EXPECT_EQ(invalid, 3u);
}

// Compares two sizes of input by counted work and not by time, so the result does not depend on
// the speed of the machine.
TEST(DocumentChecks, AnnotationWorkGrowsWithTheirNumber) {
    // n and 4n widgets over ten pages: the records stay bounded (one record
    // of Annotations and of FormFields, one group of invalid annotations)
    // and the look-ups of the problem list grow with the annotations.
    struct Measured {
        uint64_t visited;
        size_t records;
        size_t areas;
    };
    const auto measure = [](int inCount) {
        BuiltRun run(DocumentChecks(), RunSetup().Pages(std::vector<PageBoxRecord>(10)));
        Tidy(run.state);
        // The areas lie on ten pages, but the count is 1, so no PDFMultiPage record is added to
        // the number of records compared below.
        run.state.pageCount = 1;
        for (int i = 0; i < inCount; ++i) {
            // The positions repeat: page and left edge both follow from i % 100, so 1000 widgets
            // share 100 different areas, ten widgets on each. The expected 1000 page areas thus
            // also show that equal rectangles are not merged.
            BAnnotationArea area;
            area.subtype = "Widget";
            area.rect[0] = i % 100;
            area.rect[1] = 10;
            area.rect[2] = i % 100 + 5;
            area.rect[3] = 20;
            run.state.annotationAreas[i % 10].push_back(area);
        }
        run.checker->Run(CheckFamily::kDocumentLevel);
        return Measured{run.checker->Problems().recordsVisited(), run.checker->Problems().size(),
                        run.checker->PageAreaCount()};
    };
    const Measured n = measure(1000);
    const Measured n4 = measure(4000);
    EXPECT_EQ(n.areas, 1000u);
    EXPECT_EQ(n4.areas, 4000u);
    EXPECT_LE(n4.records, 2u + 252u);
    // Four times the annotations must leave the number of records unchanged. They add areas to the
    // existing records, not records of their own.
    EXPECT_EQ(n4.records, n.records);
    // Four times the annotations may cost at most five times the visits, which leaves some room
    // above linear growth; quadratic growth would reach about sixteen times. The lower bound of 1
    // keeps the limit above zero if the smaller run visits nothing.
    EXPECT_LE(n4.visited, 5 * std::max<uint64_t>(n.visited, 1));
}

// The link from 150,150 to 190,190 lies wholly outside the trim box, which ends at 100, and the
// bleed box adds no margin. Annotations is set to warn, 3, but OutOfPrintArea is set to note, so
// the record comes out at 2.
TEST(DocumentChecks, AnnotationOutsideTheTrimBoxIsLoweredToThePrintAreaSetting) {
    PageBoxRecord trimmed;
    trimmed.MediaBox = Rect2D(0, 0, 200, 200);
    trimmed.TrimBox = Rect2D(0, 0, 100, 100);
    trimmed.BleedBox = Rect2D(0, 0, 100, 100);
    BuiltRun run(DocumentChecks(R"("OutOfPrintArea":{"sev":"note"})"), RunSetup().Pages({trimmed}));
    Tidy(run.state);
    BAnnotationArea link;
    link.subtype = "Link";
    link.rect[0] = 150;
    link.rect[1] = 150;
    link.rect[2] = 190;
    link.rect[3] = 190;
    run.state.annotationAreas[0] = {link};
    run.checker->Run(CheckFamily::kDocumentLevel);
    const ProblemRecord* annotations = run.Find("Annotations");
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->severity(), 2);
}

TEST(DocumentChecks, EmptyPages) {
    // A page counts as filled when it has an item that leaves ink and, where the print area is
    // judged, that also overlaps the trim box. One empty page is enough for a record: with two
    // pages and one visible item on page 0, page 1 is reported.
    struct Item {
        int32_t page;
        bool visible;
        bool insideTrim;
    };
    struct Case {
        const char* what;
        const char* severity; // of ContainsEmptyPages
        bool judged;          // OutOfPrintArea resolves (at ignore); else it is no check at all
        int32_t pages;
        std::vector<Item> items;
        bool empty;
    } cases[] = {
        {"ignored", "ignore", true, 2, {}, false},
        {"noted: a page without items", "note", true, 2, {{0, true, true}}, true},
        {"every page has a visible item",
         "note",
         true,
         2,
         {{0, true, true}, {1, true, true}},
         false},
        {"an invisible item only", "warn", true, 1, {{0, false, true}}, true},
        {"outside the trim box, print area not judged",
         "warn",
         false,
         1,
         {{0, true, false}},
         false},
        {"outside the trim box, print area judged", "warn", true, 1, {{0, true, false}}, true},
        {"outside the trim box, another page empty", "warn", false, 2, {{0, true, false}}, true},
        // Items of no page, of the document, of a damaged negative index
        // and past the last page say nothing about any page (and index no
        // mark: the last one is far outside any mark storage).
        {"items of page -1, -2 and past the end",
         "note",
         true,
         1,
         {{-1, true, true},
          {-2, true, true},
          {-3, true, true},
          {1, true, true},
          {1000000, true, true},
          {INT32_MAX, true, true}},
         true},
        {"such items beside a visible one",
         "note",
         true,
         1,
         {{-1, true, true}, {0, true, true}, {-2, true, true}, {7, true, true}},
         false},
    };
    for (const Case& c : cases) {
        umessage checks = DocumentChecks(std::string(R"("ContainsEmptyPages":{"sev":")") +
                                         c.severity + R"("},"OutOfPrintArea":{"sev":"ignore"})");
        RunSetup setup;
        // The number of box records equals the page count of the case, so the state and the boxes
        // describe the same pages.
        setup.Pages(std::vector<PageBoxRecord>(size_t(c.pages)));
        // For the unjudged cases the key has to leave both places, the profile and the description
        // table. Then the setting no longer resolves, and an item outside the trim box is enough
        // to fill its page.
        if (!c.judged) {
            checks.erase("OutOfPrintArea");
            setup.Undescribed({"OutOfPrintArea"});
        }
        BuiltRun run(checks, setup);
        Tidy(run.state);
        run.state.pageCount = c.pages;
        for (const Item& i : c.items) {
            // The two flags of the case map to leavesInk and overlapsTrim, the facts this check
            // goes by. The page index is passed on unchanged, also when it is negative or far past
            // the last page; the check must ignore such items without using the index.
            auto item = std::make_shared<BPageItem>();
            item->pageIndex = i.page;
            item->leavesInk = i.visible;
            item->overlapsTrim = i.insideTrim;
            run.state.pageItems.push_back(item);
        }
        run.checker->Run(CheckFamily::kDocumentLevel);
        // Only this key is looked at, since the cases with two pages record PDFMultiPage as well.
        EXPECT_EQ(run.Find("ContainsEmptyPages") != nullptr, c.empty) << c.what;
    }
}

namespace {

// A null profile makes an intent without one, and hasProfile is then left at its default.
// Otherwise just the identifier is filled in, because the comparison with the job's profile goes
// by that and not by name or path.
std::shared_ptr<BOutputIntent> Intent(const char* inSubtype, const char* inProfile) {
    auto intent = std::make_shared<BOutputIntent>();
    intent->subtype = inSubtype;
    if (inProfile != nullptr) {
        intent->hasProfile = true;
        intent->profile.id = IDOf(inProfile);
    }
    return intent;
}

} // namespace

// Each PDF/X intent is judged in turn, and the key that says whether any was specified comes last.
// A second intent that matches makes the overall answer true, but the mismatch of the first stays
// recorded. An intent without a profile is reported as not ICC based and not also as a mismatch.
// No standard is set, so the NotRecommended key stays silent although its check is on.
TEST(OutputIntentChecks, IntentsAgainstTheJobsProfile) {
    const char* const kChecks = R"({"PDFXOutputIntentIsNotICCBased":{"sev":"warn"},
        "PDFXOutputIntentDoesNotMatchCustomProfile":{"sev":"warn"},
        "PDFXOutputIntentNotRecommendedICCProfile":{"sev":"warn"},
        "PDFXOutputIntentIsSpecified":{"sev":"note"},
        "PDFXOutputIntentIsNotSpecified":{"sev":"note"}})";
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<BOutputIntent>> intents;
        std::vector<std::string> keys;
        bool matches;
    } cases[] = {
        {"no intent", {}, {"PDFXOutputIntentIsNotSpecified"}, false},
        {"another kind of intent",
         {Intent("GTS_PDFA1", kCMYKProfile)},
         {"PDFXOutputIntentIsNotSpecified"},
         false},
        {"a PDF/X intent without profile",
         {Intent("GTS_PDFX", nullptr)},
         {"PDFXOutputIntentIsNotICCBased", "PDFXOutputIntentIsSpecified"},
         false},
        {"the job's profile",
         {Intent("GTS_PDFX", kCMYKProfile)},
         {"PDFXOutputIntentIsSpecified"},
         true},
        {"another profile",
         {Intent("GTS_PDFX", kOtherCMYKProfile)},
         {"PDFXOutputIntentDoesNotMatchCustomProfile", "PDFXOutputIntentIsSpecified"},
         false},
        {"two PDF/X intents, the second the job's",
         {Intent("GTS_PDFX", kOtherCMYKProfile), Intent("GTS_PDFX", kCMYKProfile)},
         {"PDFXOutputIntentDoesNotMatchCustomProfile", "PDFXOutputIntentIsSpecified"},
         true},
        {"two PDF/X intents, neither the job's",
         {Intent("GTS_PDFX", kOtherCMYKProfile), Intent("GTS_PDFX", nullptr)},
         {"PDFXOutputIntentDoesNotMatchCustomProfile", "PDFXOutputIntentIsNotICCBased",
          "PDFXOutputIntentIsSpecified"},
         false},
    };
    for (const Case& c : cases) {
        // No process profile is named in these checks, so the default from the resources folder is
        // the job's profile. The state is not made tidy, because the document family does not run
        // here.
        BuiltRun run(Record(kChecks));
        run.state.outputIntents = c.intents;
        run.checker->Run(CheckFamily::kOutputIntent);
        EXPECT_EQ(run.Keys(), c.keys) << c.what;
        EXPECT_EQ(run.checker->OutputIntentMatches(), c.matches) << c.what;
        if (const ProblemRecord* record = run.Find("PDFXOutputIntentDoesNotMatchCustomProfile")) {
            // The text names the job's profile by its file name in brackets. This is the name
            // under which PutResources stored it, not the name of the Ghostscript original.
            EXPECT_NE(Argument(*record, 0).find("(USWebCoatedSWOP.icc)"), std::string::npos)
                << c.what << ": " << Argument(*record, 0);
        }
    }

    // The flag is the answer of this run: a run without a match clears it.
    BuiltRun run(Record(kChecks));
    run.state.outputIntents = {Intent("GTS_PDFX", kCMYKProfile)};
    run.checker->Run(CheckFamily::kOutputIntent);
    EXPECT_TRUE(run.checker->OutputIntentMatches());
    run.state.outputIntents = {Intent("GTS_PDFX", kOtherCMYKProfile)};
    run.checker->Run(CheckFamily::kOutputIntent);
    EXPECT_FALSE(run.checker->OutputIntentMatches());
}

TEST(OutputIntentChecks, AJobProfileWithoutIdentifierMatchesAnyIntent) {
    // The job names a profile that is not there: its record has no
    // identifier, so no intent can be told apart from it.
    BuiltRun run(Record(R"({"Setting_ProcessProfile":{"sev":"parameter","P":["Absent.icc"]},
                            "PDFXOutputIntentDoesNotMatchCustomProfile":{"sev":"warn"}})"));
    bool requested = false;
    // This confirms the starting point: the named file was not found and the settings answer with
    // a placeholder record. Without it, the match below could come from a profile that happened to
    // be equal.
    EXPECT_EQ(run.settings.getProcessProfile(requested).description, "<missing>");
    run.state.outputIntents = {Intent("GTS_PDFX", kOtherCMYKProfile)};
    run.checker->Run(CheckFamily::kOutputIntent);
    EXPECT_TRUE(run.checker->OutputIntentMatches());
    EXPECT_EQ(run.Find("PDFXOutputIntentDoesNotMatchCustomProfile"), nullptr);
}

TEST(OutputIntentChecks, ProfilesOfTheStandard) {
    // The standard's group holds ps_cmyk.icc only; the job's profile is
    // default_cmyk.icc.
    const std::string standard = R"("Setting_Standard":{"sev":"parameter","P":["TestAds"]})";
    struct Case {
        const char* what;
        std::string checks;
        bool initialRun;
        const char* intentProfile;
        // The severity follows the setting of NotRecommended, but it is held at warn in an initial
        // run when a fix will replace the intent. A fault, 4, then becomes 3, while a note stays
        // at 2. In the re-check the fix has already had its chance, so the same settings give 4
        // again.
        int severity;      // of the NotRecommended record found on the intent; 0: none
        // This record concerns the process profile the job names, not the intent in the file. It
        // appears when the standard does not hold that profile and only in the initial run; the
        // same settings in the re-check yield nothing.
        int fixedSeverity; // of the record about the profile a fix writes; 0: none
    } cases[] = {
        {"a profile of the standard", standard, true, kOtherCMYKProfile, 0, 0},
        {"not of the standard, nothing fixed",
         standard + R"(,"PDFXOutputIntentNotRecommendedICCProfile":{"sev":"fault"})", true,
         kCMYKProfile, 4, 0},
        {"not of the standard, the intent to be replaced",
         standard + R"(,"PDFXOutputIntentNotRecommendedICCProfile":{"sev":"fault"},
             "PDFXOutputIntentDoesNotMatchCustomProfile":{"sev":"warn","fix":1})",
         true, kCMYKProfile, 3, 0},
        {"to be replaced, own setting at note",
         standard + R"(,"PDFXOutputIntentNotRecommendedICCProfile":{"sev":"note"},
             "PDFXOutputIntentDoesNotMatchCustomProfile":{"sev":"warn","fix":1})",
         true, kCMYKProfile, 2, 0},
        {"the re-check of a fixed file",
         standard + R"(,"PDFXOutputIntentNotRecommendedICCProfile":{"sev":"fault"},
             "PDFXOutputIntentDoesNotMatchCustomProfile":{"sev":"warn","fix":1})",
         false, kCMYKProfile, 4, 0},
        {"the job asks for a profile the standard does not hold",
         standard + R"(,"PDFXOutputIntentNotRecommendedICCProfile":{"sev":"warn"},
             "Setting_ProcessProfile":{"sev":"parameter","P":["USWebCoatedSWOP.icc"]})",
         true, kOtherCMYKProfile, 0, 3},
        {"the same in the re-check",
         standard + R"(,"PDFXOutputIntentNotRecommendedICCProfile":{"sev":"warn"},
             "Setting_ProcessProfile":{"sev":"parameter","P":["USWebCoatedSWOP.icc"]})",
         false, kOtherCMYKProfile, 0, 0},
        {"the job asks for a profile of the standard",
         standard + R"(,"PDFXOutputIntentNotRecommendedICCProfile":{"sev":"warn"},
             "Setting_ProcessProfile":{"sev":"parameter","P":["ps_cmyk.icc"]})",
         true, kOtherCMYKProfile, 0, 0},
    };
    for (const Case& c : cases) {
        BuiltRun run(Record("{" + c.checks + "}"), RunSetup().InitialRun(c.initialRun));
        run.state.outputIntents = {Intent("GTS_PDFX", c.intentProfile)};
        run.checker->Run(CheckFamily::kOutputIntent);
        int severity = 0, fixedSeverity = 0;
        for (const auto& record : run.checker->Problems().records()) {
            if (record->key() != "PDFXOutputIntentNotRecommendedICCProfile")
                continue;
            // Both records share one key and are told apart by their alternate text: 1 is the one
            // about the profile a fix writes. The reference selects the variable to fill, and it
            // must still be 0, so a second record of the same kind is noticed.
            int& found = record->details().alternateText == 1 ? fixedSeverity : severity;
            EXPECT_EQ(found, 0) << c.what << ": recorded twice";
            found = record->severity();
        }
        EXPECT_EQ(severity, c.severity) << c.what;
        EXPECT_EQ(fixedSeverity, c.fixedSeverity) << c.what;
    }
}

// ---- the preflight fixtures ---------------------------------------------------

namespace {

// The document and output-intent checks of one fixture, analysed as a check
// run analyses it, under a preflight profile and a ticket of
// tests/data/preflight.
struct FixtureRun : CheckedState {
    umessage report;
    std::shared_ptr<LPdfPDFDoc> doc;

    // inFile: a fixture of tests/data/preflight by name, or a path.
    FixtureRun(const std::string& inFile, const std::string& inProfile = "checks-1.mvs",
               const std::string& inTicket = "none.json", const std::string& inPassword = "")
        : CheckedState(Record(DataText(inProfile)).get_message("checks"),
                       Record(DataText("tickets/" + inTicket))) {
        const preflightfixtures::FixtureFolder& folder = preflightfixtures::FixtureFolder::Get();
        EXPECT_TRUE(folder.failure().empty()) << folder.failure();
        // When the fixtures could not be prepared, the constructor ends early and leaves no
        // checker. Keys then returns an empty list and Find returns null, so the tests fail on
        // their expectations; a test that uses the checker directly has to make sure first that it
        // exists.
        if (!folder.failure().empty())
            return;
        AnalysisOptions options;
        // The password has to be in the options before the document is opened below.
        options.password = inPassword;
        bool requested = false;
        options.processProfilePath = settings.getProcessProfile(requested).path.str();
        // A name without a slash is looked up in the prepared fixture folder; anything with a
        // slash is taken as a path as it stands, as the encrypted files are.
        const std::string path =
            inFile.find('/') == std::string::npos ? folder.file(inFile) : inFile;
        doc = OpenDocumentForAnalysis(path, options);
        // The callback captures by reference and is used only by AnalyseDocument below, while this
        // constructor is still running. It must be set before that call, since it adds the
        // document information to the state.
        options.readDocumentInfo = [&](LPdfPDFDoc& ioDoc, BDocumentStructure& ioState) {
            ReadDocumentInfo(settings.units(), ioDoc, ioState, report);
        };
        // The boxes come before the checker, which needs them when it is made, and the analysis
        // may follow, because the checker sees the state as it is when the checks run. Both
        // families must run after the analysis, or they would judge an empty state.
        boxes = std::make_unique<FBI>(*doc, boxSettings);
        MakeChecker(doc->GetFileSpec(), true);
        AnalyseDocument(*doc, state, options);
        checker->Run(CheckFamily::kDocumentLevel);
        checker->Run(CheckFamily::kOutputIntent);
    }

    // Static because the constructor calls it while preparing the arguments of the base class,
    // before the object exists.
    static std::string DataText(const std::string& inRelative) {
        return FileText(SourcePath("tests/data/preflight/" + inRelative));
    }
};

// The keys of the list that are missing from, or present in, the record.
std::vector<std::string> Missing(const std::vector<std::string>& inKeys,
                                 const std::vector<std::string>& inWanted) {
    // Returns the keys themselves and not a yes or no, so a failed comparison with an empty list
    // prints which ones are missing. Present does the same for keys that should not be there.
    std::vector<std::string> missing;
    for (const std::string& key : inWanted)
        if (std::find(inKeys.begin(), inKeys.end(), key) == inKeys.end())
            missing.push_back(key);
    return missing;
}

std::vector<std::string> Present(const std::vector<std::string>& inKeys,
                                 const std::vector<std::string>& inUnwanted) {
    std::vector<std::string> present;
    for (const std::string& key : inUnwanted)
        if (std::find(inKeys.begin(), inKeys.end(), key) != inKeys.end())
            present.push_back(key);
    return present;
}

} // namespace

TEST(DocumentChecksOnFixtures, DocumentFeatures) {
    // PDFWriter producer, empty Creator, no Title or dates, /Trapped /True,
    // no trailer ID, header 1.7, LZW and ASCIIHex streams, an OCG, a
    // JavaScript, an embedded file, a Link and a Widget. Its viewer
    // preferences only hide the toolbar: they narrow no area, so they are
    // not reported.
    FixtureRun run("doc-features.pdf");
    const std::vector<std::string> keys = run.Keys();
    // Only the listed keys are checked, in any order. Other keys that the profile reports for this
    // file do not make the test fail.
    EXPECT_EQ(Missing(keys, {"PDFVersionTooHigh", "PDFTitleAbsent", "PDFCreationDateAbsent",
                             "PDFModificationDateAbsent", "ContainsLZWCompression",
                             "ContainsASCIICompression", "MissingTrailerID", "PDFWriter",
                             "EmptyCreator", "PDFTrapped", "Annotations", "FormFields",
                             "GWG2005InvalidAnnotations", "LayersInPDF", "JavaScripts",
                             "EmbeddedFiles", "PDFXOutputIntentIsNotSpecified"}),
              std::vector<std::string>{});
    EXPECT_EQ(
        Present(keys, {"PDFVersionTooLow", "EmptyProducer", "PDFNotTrapped",
                       "PDFTrappingNotDefined", "PDFMultiPage", "PDFHasSecurity",
                       "ObjectLevelCompression", "PDFRotated", "ContainsEmptyPages",
                       "HasUnequalPageSizes", "PDFXOutputIntentIsSpecified", "ViewerPreferences"}),
        std::vector<std::string>{});
    const ProblemRecord* version = run.Find("PDFVersionTooHigh");
    // The assertions here and below also protect the last line: if the fixture could not be
    // prepared there are no records, and the test ends before the missing checker is used.
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(Argument(*version, 0), "1.7");
    EXPECT_EQ(Argument(*version, 1), "1.6");
    // The Link and the Widget, each on its own area of page 1.
    const ProblemRecord* annotations = run.Find("Annotations");
    ASSERT_NE(annotations, nullptr);
    EXPECT_EQ(annotations->objects().size(), 2u);
    EXPECT_FALSE(run.checker->OutputIntentMatches());
}

TEST(DocumentChecksOnFixtures, ObjectStreamCopyHasATrailerID) {
    FixtureRun run("doc-objstm.pdf");
    const std::vector<std::string> keys = run.Keys();
    // The producer and the LZW stream must still be found in a file that uses object-level
    // compression, where objects are kept inside streams.
    EXPECT_EQ(Missing(keys, {"ObjectLevelCompression", "PDFWriter", "ContainsLZWCompression"}),
              std::vector<std::string>{});
    EXPECT_EQ(Present(keys, {"MissingTrailerID"}), std::vector<std::string>{});
}

TEST(DocumentChecksOnFixtures, PageGeometry) {
    // A4, Letter rotated by 90 degrees, and a blank A4 page.
    FixtureRun run("pages-geometry.pdf");
    const std::vector<std::string> keys = run.Keys();
    // The geometry keys come from comparing pages: A4 and Letter differ in size, the second page
    // is rotated and the third has nothing on it. One such page in three is enough for each key.
    EXPECT_EQ(
        Missing(keys, {"PDFMultiPage", "PDFRotated", "HasUnequalPageSizes", "ContainsEmptyPages"}),
        std::vector<std::string>{});
    const ProblemRecord* pages = run.Find("PDFMultiPage");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(Argument(*pages, 0), "3");

    // A page with text on it is not empty.
    FixtureRun one("colours-mono.pdf");
    EXPECT_EQ(Present(one.Keys(),
                      {"ContainsEmptyPages", "PDFMultiPage", "PDFRotated", "HasUnequalPageSizes"}),
              std::vector<std::string>{});
}

TEST(DocumentChecksOnFixtures, EncryptedFileOpenedWithItsPassword) {
    // Opened with the user password, or with the empty one: unlocked, so
    // the setting's severity. (A file that stays locked is never opened
    // for a check; the built states above cover that answer.)
    struct Case {
        const char* file;
        const char* password;
    } cases[] = {{"tests/data/encrypted/rc4-128.pdf", "user"},
                 {"tests/data/encrypted/aes-128-meta.pdf", ""}};
    for (const Case& c : cases) {
        // The empty password is a real case: such a file opens without asking the user, yet it is
        // encrypted and must still be reported at warn, 3.
        FixtureRun run(SourcePath(c.file), "checks-1.mvs", "none.json", c.password);
        const ProblemRecord* security = run.Find("PDFHasSecurity");
        ASSERT_NE(security, nullptr) << c.file;
        EXPECT_EQ(security->severity(), 3) << c.file;
    }
}

TEST(DocumentChecksOnFixtures, PDFXIntentsAndKeys) {
    struct Case {
        const char* file;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        bool matches;
    } cases[] = {
        // PDF/X-1:2001 with conformance PDF/X-1a:2001 and the job's profile.
        {"pdfx-default-cmyk.pdf",
         {"PDFVersionTooLow", "PDFXOutputIntentIsSpecified", "PDFNotTrapped"},
         {"PDFXVersionKeyDoesNotMatch", "PDFXOutputIntentDoesNotMatchCustomProfile",
          "PDFXOutputIntentIsNotICCBased", "PDFXOutputIntentIsNotSpecified", "PDFTrapped"},
         true},
        // PDF/X-1a:2001 as version without conformance, another profile.
        {"pdfx-ps-cmyk.pdf",
         {"PDFXVersionKeyDoesNotMatch", "PDFXOutputIntentDoesNotMatchCustomProfile",
          "PDFXOutputIntentIsSpecified"},
         {"PDFXOutputIntentIsNotICCBased"},
         false},
        {"pdfx-no-profile.pdf",
         {"PDFXOutputIntentIsNotICCBased", "PDFXOutputIntentIsSpecified"},
         {"PDFXVersionKeyDoesNotMatch", "PDFXOutputIntentDoesNotMatchCustomProfile"},
         false},
    };
    for (const Case& c : cases) {
        FixtureRun run(c.file, "checks-1-pdfx.mvs", "one-destination.json");
        const std::vector<std::string> keys = run.Keys();
        EXPECT_EQ(Missing(keys, c.present), std::vector<std::string>{}) << c.file;
        EXPECT_EQ(Present(keys, c.absent), std::vector<std::string>{}) << c.file;
        // The next line dereferences the checker, which is null when the fixtures could not be
        // prepared.
        ASSERT_TRUE(run.checker) << c.file;
        EXPECT_EQ(run.checker->OutputIntentMatches(), c.matches) << c.file;
        if (const ProblemRecord* key = run.Find("PDFXVersionKeyDoesNotMatch")) {
            // The argument is the version the job asks for. The file carries the same text as its
            // version entry, and it is the absent conformance that makes it fail, as in the
            // PDFXVersionKeys cases.
            EXPECT_EQ(Argument(*key, 0), "PDF/X-1a:2001") << c.file;
        }
    }
}
