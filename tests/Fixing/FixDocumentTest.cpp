// The document pass: the document information, the catalog's removals, the
// PDF/X keys, the stream encodings and the version, each read back from the
// saved file.
#include "FixTestSupport.h"
#include "Fixing/PDFFixer.h"
#include "filter_bytes.h"
#include "log_sink_guard.h"

#include "Base/PdfDate.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/LPdfPDFStream.h"
#include "utils/time/UDateTime.h"

#include <gtest/gtest.h>

#include <sstream>
#include <zlib.h>

namespace {

using fixtest::FakeFixSettings;
using fixtest::SettingRow;

using testsupport::AsciiHex;
using testsupport::Deflate;

// RunLength data: literal runs of at most 128 bytes.
std::string RunLength(const std::string& inBytes) {
    // Every run is a length byte of size minus one followed by its bytes. The 330-byte content of
    // the StreamEncodings test gives runs of 128, 128 and 74 bytes, so the length bytes are 127,
    // 127 and 73. Empty input skips the loop and yields just the end marker.
    std::string out;
    for (size_t at = 0; at < inBytes.size(); at += 128) {
        const std::string run = inBytes.substr(at, 128);
        out += char(run.size() - 1);
        out += run;
    }
    // The byte 128 is the end-of-data mark of the RunLength format. A literal run's length byte
    // stops at 127, which is why the chunks above may not grow past 128 bytes.
    return out + '\x80';
}

// A document written under inName and opened, the fixer over it, and the
// saved copy read back.
class DocumentPass {
  public:
    // Strings in inObjects are numbered from 1 by position, and the catalog must come first
    // because the trailer names it as object 1. With inInfo the fourth string has to be the Info
    // dictionary; WithCatalog puts its first extra object there.
    DocumentPass(const std::string& inName, const std::vector<std::string>& inObjects,
                 bool inInfo = false) {
        std::string pdf = testpdf::BuildPdf(inObjects);
        // Object 4 as the Info dictionary of the trailer.
        if (inInfo)
            pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 1 0 R /Info 4 0 R");
        path = folder.Write(inName, pdf);
        // A constructor cannot use the ASSERT macros of googletest, since they return from the
        // function, so a document that fails to open is reported at the start of Run() instead.
        document = doctest::Open(path);
    }
    // Runs the pass with the settings and saves into another file, which is
    // opened in place of the document.
    void Run() {
        ASSERT_TRUE(document);
        {
            // Settings have to be complete before Run(), as the fixer is built from them here. The
            // inner block ends the fixer and the log capture before the document they worked on is
            // saved and then replaced by the reopened copy.
            testsupport::LogSinkGuard quiet(&log);
            PDFFixer fixer(*document, settings);
            // The plan is made first and the document pass follows. No page, spread or
            // output-intent pass is called, so whatever the saved file shows comes from
            // FixDocument() and from saving.
            fixer.PlanFixes(false);
            fixer.FixDocument();
            // The tally belongs to the fixer, which is gone after this block, so its text is
            // copied out for the checks that follow.
            tally = fixer.tally().Format();
        }
        // Saving under a second name leaves the input file as it was, and its modification time
        // with it. Since the copy is then opened in place of the document, the checks see what was
        // written and not the state in memory.
        ASSERT_TRUE(document->SavePDFDocAs(UFileSpecCore(folder.Path("fixed.pdf").c_str())));
        document = doctest::Open(folder.Path("fixed.pdf"));
        ASSERT_TRUE(document);
    }
    // A missing or mistyped Info dictionary is recorded as a failure and an empty element is
    // returned, so a caller that goes on to read several keys should test the result first, as
    // DocumentInformation does.
    TPdfElement<LPdfDict> Info() {
        StPdfElement info;
        EXPECT_TRUE(document->FetchInfoDict(info) && info.isDict());
        return info.isDict() ? info.getDict() : TPdfElement<LPdfDict>();
    }
    TPdfElement<LPdfDict> Root() { return document->GetCatalog()->GetCatalogDict(); }
    // A stream is handed back through the same dictionary type as a plain dictionary. That lets
    // Filters() and Data() take the result directly; an object of another type is reported with
    // its number.
    TPdfElement<LPdfDict> Object(int inNumber) {
        StPdfElement element = doctest::Fetch(*document, inNumber);
        EXPECT_TRUE(element.isDict() || element.isStream()) << inNumber;
        return element.isStream() ? element.getStream() : element.getDict();
    }

    // Members are destroyed in reverse order of declaration. With the folder first, this object
    // lets go of the document before the folder that holds its file is cleaned up; moving it below
    // the document would reverse that.
    doctest::TempFolder folder;
    std::string path;
    std::shared_ptr<LPdfPDFDoc> document;
    FakeFixSettings settings;
    std::ostringstream log;
    std::string tally;
};

// The marker "(none)" makes a failed fetch comparable as text and keeps it apart from a string
// that is present but empty, which comes back as "".
std::string Text(const TPdfElement<LPdfDict>& inDict, const char* inKey) {
    ustring text;
    return inDict->FetchTextStringWithKey(inKey, text) ? text.str() : "(none)";
}

std::string Name(const TPdfElement<LPdfDict>& inDict, const char* inKey) {
    std::string name;
    return inDict->FetchNameWithKey(inKey, name) ? name : "(none)";
}

// The filter entry as names separated by spaces.
std::string Filters(const TPdfElement<LPdfDict>& inDict) {
    // A Filter entry may be a single name or an array, and the single name is tried first. Both
    // forms of one filter print alike, so an expected "DCTDecode" accepts either. Names are not
    // normalised: an abbreviation such as AHx comes out as it stands in the file.
    std::string name;
    if (inDict->FetchNameWithKey("Filter", name))
        return name;
    TPdfElement<LPdfArray> names;
    if (!inDict->FetchArrayWithKey("Filter", names))
        return "(none)";
    std::string out;
    for (int64_t i = 0; i < names->GetCount(); ++i) {
        StPdfElement item;
        names->FetchElementAt(i, item, true);
        out += (i > 0 ? " " : "") + (item.isName() ? item.getName() : std::string("?"));
    }
    return out;
}

std::shared_ptr<LPdfPDFStream> Data(const TPdfElement<LPdfDict>& inStream) {
    std::shared_ptr<LPdfPDFStream> data;
    EXPECT_TRUE(inStream->GetStreamPtr(data) && data);
    return data;
}

// These become objects 2 and 3, and their references to each other are fixed numbers. They must
// therefore follow the catalog directly, and another page object cannot be put between them
// without renumbering.
const std::vector<std::string> kPage = {
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
};

// The result is the catalog as object 1, the page tree and page as 2 and 3, and the extra objects
// from 4 on. References written in inCatalogEntries and inExtra have to count from there: the
// third extra is object 6.
std::vector<std::string> WithCatalog(const std::string& inCatalogEntries,
                                     std::vector<std::string> inExtra = {}) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + inCatalogEntries +
                                        " >>"};
    objects.insert(objects.end(), kPage.begin(), kPage.end());
    objects.insert(objects.end(), inExtra.begin(), inExtra.end());
    return objects;
}

} // namespace

// The title is taken from the file name less its last extension, so ad_123.final.pdf gives
// ad_123.final, and it replaces an existing title too. Producer, Creator, CreationDate and Trapped
// behave differently: valid values stay, while missing, empty or malformed ones are filled in.
TEST(FixDocument, DocumentInformation) {
    // A trappedMode of 1 expects True and 2 expects False, but just where the entry is missing or
    // invalid: the third case has mode 1 and keeps its valid /Trapped /False. With creationKept
    // false, the expected creation date is the input file's modification time.
    struct Case {
        const char* what;
        std::string info;
        int32_t trappedMode;
        std::string title, producer, creator, trapped;
        bool creationKept;
    } cases[] = {
        {"everything missing", "<< >>", 1, "ad_123.final", "Unknown", "Unknown", "True", false},
        {"empty and invalid",
         "<< /Title (Old title) /Producer () /Creator () /CreationDate (last Tuesday) "
         "/Trapped /Unknown >>",
         2, "ad_123.final", "Unknown", "Unknown", "False", false},
        {"valid values stay",
         "<< /Producer (Maker) /Creator (Author) /CreationDate (D:20200102030405Z) "
         "/ModDate (D:20210102030405Z) /Trapped /False >>",
         1, "ad_123.final", "Maker", "Author", "False", true},
        {"Trapped as a string", "<< /Trapped (True) >>", 1, "ad_123.final", "Unknown", "Unknown",
         "True", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentPass pass("ad_123.final.pdf", WithCatalog("", {c.info}), true);
        for (const char* key :
             {"PDFTitleAbsent", "PDFCreationDateAbsent", "PDFModificationDateAbsent",
              "MissingTrailerID", "EmptyProducer", "EmptyCreator"})
            pass.settings.add(SettingRow(key, 1));
        pass.settings.add(SettingRow("PDFTrappingNotDefined", c.trappedMode));
        // This is read before the pass so that the expected creation date rests on the input file
        // as the fixer finds it.
        const int64_t written = UFileSpecCore(pass.path.c_str()).modification_time();
        pass.Run();
        const TPdfElement<LPdfDict> info = pass.Info();
        ASSERT_TRUE(info);
        EXPECT_EQ(Text(info, "Title"), c.title);
        EXPECT_EQ(Text(info, "Producer"), c.producer);
        EXPECT_EQ(Text(info, "Creator"), c.creator);
        EXPECT_EQ(Name(info, "Trapped"), c.trapped);
        EXPECT_TRUE(IsValidPdfDate(ustring(Text(info, "CreationDate"))));
        EXPECT_TRUE(IsValidPdfDate(ustring(Text(info, "ModDate"))));
        // The expected text goes through FormatPdfDate with a local time, so the comparison holds
        // in any time zone the test runs in. A fixed string would work in one zone only.
        UDateTime fileTime(UDateTime::kLocal);
        fileTime.set_time(written);
        EXPECT_EQ(Text(info, "CreationDate"),
                  c.creationKept ? "D:20200102030405Z" : FormatPdfDate(fileTime).str());
        if (c.creationKept)
            EXPECT_EQ(Text(info, "ModDate"), "D:20210102030405Z");
        std::string first, second;
        EXPECT_TRUE(pass.document->FetchID(first, second));
        EXPECT_EQ(first.size(), 16u);
    }
}

// With no setting added, the catalog entries that other tests remove must survive and the tally
// must be empty. The constructor adds no Info entry here, yet Info() still requires a dictionary
// from the saved copy, with neither Title nor Producer in it.
TEST(FixDocument, NothingRequestedChangesNothing) {
    DocumentPass pass("plain.pdf",
                      WithCatalog("/OpenAction << /S /JavaScript /JS (x) >> /ViewerPreferences "
                                  "<< /PrintArea /TrimBox >> /OCProperties << /OCGs [] >>"));
    pass.Run();
    EXPECT_EQ(Text(pass.Info(), "Title"), "(none)");
    EXPECT_EQ(Text(pass.Info(), "Producer"), "(none)");
    for (const char* key : {"OpenAction", "ViewerPreferences", "OCProperties"})
        EXPECT_TRUE(pass.Root()->HasKey(key)) << key;
    EXPECT_EQ(pass.tally, "");
}

// Field six falls with the scripts because its kid, object 10, carries one, and eight falls with
// it because it lists the same kid. Seven has only a named action, so it goes under "Actions"
// alone. Nine has neither and stays until the whole form is removed.
TEST(FixDocument, CatalogRemovals) {
    const std::string js = "<< /S /JavaScript /JS (app.alert(1)) >>";
    // Fields 6 to 9: a script on a kid of 6, actions on 7, a plain field 8
    // that shares 6's kid, a plain field 9.
    const std::vector<std::string> extra = {
        "<< /JavaScript << /Names [] >> /EmbeddedFiles << /Names [] >> "
        "/AlternatePresentations << >> >>",
        "<< /Fields [6 0 R 7 0 R 8 0 R 9 0 R] >>",
        "<< /T (six) /Kids [10 0 R] >>",
        "<< /T (seven) /AA << /K << /S /Named /N /Next >> >> >>",
        "<< /T (eight) /Kids [10 0 R] >>",
        "<< /T (nine) >>",
        "<< /Parent 6 0 R /A " + js + " >>",
        "<< /First 12 0 R /Last 12 0 R >>",
        "<< /Title (item) /A " + js + " >>",
    };
    // The numbers match the extra objects: 4 is the Names dictionary, 5 the form, 11 the outline
    // root and 12 its single item. Inserting an extra object shifts these and the references
    // inside the list.
    const std::string catalog =
        "/Names 4 0 R /AcroForm 5 0 R /Outlines 11 0 R /OpenAction " + js + " /AA << /WC " + js +
        " /DS " + js +
        " >> /ViewerPreferences << /PrintArea /TrimBox >> /OCProperties << /OCGs [] >> "
        "/OutputIntents []";
    // The expected strings list keys in the order the saved dictionary returns them, joined by
    // spaces, so a reordering fails as well as a loss. The scripts case drops Outlines and AA but
    // keeps OpenAction, while the actions case drops OpenAction and AA but keeps Outlines.
    struct Case {
        const char* what;
        std::vector<SettingRow> settings;
        std::string names, catalogKeys, fields;
    } cases[] = {
        {"scripts",
         {{"JavaScripts", 1}},
         "EmbeddedFiles AlternatePresentations",
         "Names AcroForm OpenAction ViewerPreferences OCProperties OutputIntents",
         "seven nine"},
        {"actions",
         {{"Actions", 1}},
         "JavaScript EmbeddedFiles AlternatePresentations",
         "Names AcroForm Outlines ViewerPreferences OCProperties OutputIntents",
         "six eight nine"},
        {"scripts and actions",
         {{"JavaScripts", 1}, {"Actions", 1}},
         "EmbeddedFiles AlternatePresentations",
         "Names AcroForm ViewerPreferences OCProperties OutputIntents",
         "nine"},
        {"files, presentations, forms, preferences, layers, intents",
         {{"EmbeddedFiles", 1},
          {"AlternatePresentations", 1},
          {"FormFields", 1},
          {"ViewerPreferences", 1},
          {"LayersInPDF", 1},
          {"PDFXOutputIntentIsSpecified", 1}},
         "JavaScript",
         "Names Outlines OpenAction AA",
         "(no form)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentPass pass("ad.pdf", WithCatalog(catalog, extra));
        for (const SettingRow& row : c.settings)
            pass.settings.add(row);
        pass.Run();
        const TPdfElement<LPdfDict> root = pass.Root();
        std::string keys;
        // Type and Pages are skipped because WithCatalog writes them into each catalog; listing
        // them would only lengthen the expected strings.
        for (int64_t i = 0; i < root->GetCount(); ++i) {
            const std::string key = root->KeyAt(i).str();
            if (key != "Type" && key != "Pages")
                keys += (keys.empty() ? "" : " ") + key;
        }
        EXPECT_EQ(keys, c.catalogKeys);
        std::string names;
        const TPdfElement<LPdfDict> nameTree = root->GetDictWithKey("Names");
        for (int64_t i = 0; nameTree && i < nameTree->GetCount(); ++i)
            names += (names.empty() ? "" : " ") + nameTree->KeyAt(i).str();
        EXPECT_EQ(names, c.names);
        // The marker is replaced only when both the form and its Fields array are found. A form
        // left with an empty array would give "" and so cannot pass for a removed form.
        std::string fields = "(no form)";
        TPdfElement<LPdfDict> form;
        TPdfElement<LPdfArray> array;
        if (root->FetchDictWithKey("AcroForm", form) && form->FetchArrayWithKey("Fields", array)) {
            fields.clear();
            for (int64_t i = 0; i < array->GetCount(); ++i) {
                TPdfElement<LPdfDict> field;
                ASSERT_TRUE(array->FetchDictAt(i, field));
                fields += (fields.empty() ? "" : " ") + Text(field, "T");
            }
        }
        EXPECT_EQ(fields, c.fields);
    }
}

// Only PDF/X-1a:2001 writes both keys, and its version text is PDF/X-1:2001 without the "a". The
// other known parameters set the version and leave the conformance entry alone, and PDF/X-5
// changes neither.
TEST(FixDocument, PDFXVersionKeys) {
    struct Case {
        const char* parameter;
        std::string version, conformance;
    } cases[] = {
        {"PDF/X-1a:2001", "PDF/X-1:2001", "PDF/X-1a:2001"},
        {"PDF/X-1a:2003", "PDF/X-1a:2003", "(old)"},
        {"PDF/X-3:2002", "PDF/X-3:2002", "(old)"},
        {"PDF/X-3:2003", "PDF/X-3:2003", "(old)"},
        {"PDF/X-4", "PDF/X-4", "(old)"},
        {"PDF/X-5", "(old)", "(old)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        // Balanced parentheses inside a PDF literal string belong to its text, so ((old)) reads
        // back as (old). An untouched entry can thus be told from a removed one, which Text()
        // reports as (none).
        DocumentPass pass(
            "x.pdf",
            WithCatalog("", {"<< /GTS_PDFXVersion ((old)) /GTS_PDFXConformance ((old)) >>"}), true);
        pass.settings.add(SettingRow("PDFXVersionKeyDoesNotMatch", 1));
        // The switch added above turns the fix on, while the wanted version travels in this
        // separate setting. Its parameterNotSet flag is cleared along with filling in the
        // parameter, so that the two agree.
        FixSetting version;
        version.name = "Setting_PDFXVersion";
        version.parameter = c.parameter;
        version.parameterNotSet = false;
        pass.settings.settings["Setting_PDFXVersion"] = version;
        pass.Run();
        EXPECT_EQ(Text(pass.Info(), "GTS_PDFXVersion"), c.version);
        EXPECT_EQ(Text(pass.Info(), "GTS_PDFXConformance"), c.conformance);
    }
}

// A catalog Version later than the header wins, so the first case starts at 1.7; lowering it to
// 1.3 removes the entry and leaves the header. Raising 1.3 to 1.4 shows in both header and
// catalog. The last case already lies within its limit and keeps 1.5.
TEST(FixDocument, VersionMovesIntoTheAllowedRange) {
    struct Case {
        const char* what;
        const char* header;
        std::string catalog;
        const char* key;
        double limit;
        double version;
        std::string catalogVersion;
    } cases[] = {
        {"1.7 above 1.3", "%PDF-1.3", "/Version /1.7", "PDFVersionTooHigh", 1.3, 1.3, "(none)"},
        {"1.3 below 1.4", "%PDF-1.3", "", "PDFVersionTooLow", 1.4, 1.4, "1.4"},
        {"1.5 within 1.6", "%PDF-1.5", "", "PDFVersionTooHigh", 1.6, 1.5, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentPass pass("v.pdf", WithCatalog(c.catalog));
        std::string pdf = doctest::ReadFile(pass.path);
        // Both headers are eight characters long, so the swap moves no object and the byte offsets
        // in the cross-reference data stay right.
        pdf.replace(0, 8, c.header);
        pass.document = doctest::Open(pass.folder.Write("v.pdf", pdf));
        pass.settings.add(SettingRow(c.key, 1, std::nullopt, c.limit));
        pass.Run();
        EXPECT_DOUBLE_EQ(pass.document->GetVersion(), c.version);
        EXPECT_EQ(Name(pass.Root(), "Version"), c.catalogVersion);
        EXPECT_EQ(doctest::ReadFile(pass.folder.Path("fixed.pdf")).substr(0, 8),
                  "%PDF-" + ustring::from_double(c.version, 1).str());
    }
}

// Re-encoding keeps the decoded data of every stream, and the bytes of an
// image codec under an ASCII layer stay exactly as they were.
TEST(FixDocument, StreamEncodings) {
    // The marker after 300 spaces shows whether the data survived to its last byte; a cut or
    // trimmed tail would lose it.
    const std::string content = "0 0 1 rg 10 10 50 50 re f\n" + std::string(300, ' ') + "%end";
    // Never decoded: a decoder would refuse it.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "not a picture" + "\xFF\xD9";
    const std::string image = "/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                              "/ColorSpace /DeviceRGB /BitsPerComponent 8 ";
    // The ASCII switch strips the hex layer and keeps a Flate or image codec beneath it, while
    // RunLength beneath it is re-encoded as Flate. The raw switch compresses data that has no
    // filter or only hex, and leaves hex over Flate alone. XML metadata is unpacked with no switch
    // at all.
    struct Case {
        const char* what;
        std::string dict, data;
        std::vector<SettingRow> switches;
        std::string filters;
        std::string decoded; // empty: the encoded bytes are compared
        std::string encoded; // empty: the JPEG bytes
    } cases[] = {
        {"ASCII85 and Flate with asciiFix",
         "/Filter [/ASCIIHexDecode /FlateDecode]",
         AsciiHex(Deflate(content)),
         {{"ContainsASCIICompression", 1}},
         "FlateDecode",
         content},
        {"ASCII and Flate with rawFix alone",
         "/Filter [/ASCIIHexDecode /FlateDecode]",
         AsciiHex(Deflate(content)),
         {{"ContainsRawStreams", 1}},
         "ASCIIHexDecode FlateDecode",
         content},
        {"unfiltered with rawFix",
         "",
         content,
         {{"ContainsRawStreams", 1}},
         "FlateDecode",
         content},
        {"ASCIIHex alone with rawFix",
         "/Filter /AHx",
         AsciiHex(content),
         {{"ContainsRawStreams", 1}},
         "FlateDecode",
         content},
        {"RunLength under hex with asciiFix",
         "/Filter [/AHx /RunLengthDecode]",
         AsciiHex(RunLength(content)),
         {{"ContainsASCIICompression", 1}},
         "FlateDecode",
         content},
        {"XML metadata stored unencoded",
         "/Type /Metadata /Subtype /XML /Filter /FlateDecode",
         Deflate("<x:xmpmeta/>"),
         {},
         "(none)",
         "<x:xmpmeta/>"},
        {"hex over DCT keeps the JPEG bytes",
         image + "/Filter [/ASCIIHexDecode /DCTDecode]",
         AsciiHex(jpeg),
         {{"ContainsASCIICompression", 1}},
         "DCTDecode",
         ""},
        {"hex over DCT without image keys",
         "/Filter [/AHx /DCT]",
         AsciiHex(jpeg),
         {{"ContainsASCIICompression", 1}},
         "DCTDecode",
         ""},
        {"no ASCII layer under DCT",
         "/Filter [/FlateDecode /DCTDecode]",
         Deflate(jpeg),
         {{"ContainsASCIICompression", 1}},
         "FlateDecode DCTDecode",
         "",
         Deflate(jpeg)},
        {"hex over an undecodable codec",
         "/Filter [/ASCIIHexDecode /JBIG2Decode]",
         AsciiHex(jpeg),
         {{"ContainsASCIICompression", 1}},
         "JBIG2Decode",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentPass pass("s.pdf",
                          WithCatalog("/Extra 4 0 R", {testpdf::StreamObject(c.dict, c.data)}));
        for (const SettingRow& row : c.switches)
            pass.settings.add(row);
        pass.Run();
        const TPdfElement<LPdfDict> stream = pass.Object(4);
        EXPECT_EQ(Filters(stream), c.filters);
        if (c.decoded.empty())
            EXPECT_EQ(Data(stream)->GetEncodedBytes(), c.encoded.empty() ? jpeg : c.encoded);
        else
            EXPECT_EQ(Data(stream)->GetDecodedBytes(), c.decoded);
        // Several cases expect the data to stay as it was, which a failed fix would also produce.
        // Checking the tally makes sure the outcome was a decision and not an error.
        EXPECT_EQ(pass.tally.find("failed 1"), std::string::npos) << pass.tally;
    }
}

// A stream that cannot be decoded keeps its bytes and is counted as failed;
// the other streams are still fixed and the document is saved.
TEST(FixDocument, UndecodableStreamsAreLeftAlone) {
    const std::string content = "0 0 1 rg 10 10 50 50 re f";
    // The hex layer decodes without trouble and the first two bytes form a valid zlib header, so
    // the failure shows up only while inflating. By then one layer has been undone, and the test
    // demands that the stream still keeps its original hex text.
    const std::string corrupt = AsciiHex("x\x9C not deflate data at all");
    DocumentPass pass(
        "u.pdf",
        WithCatalog("/Extra [4 0 R 5 0 R 6 0 R]",
                    {
                        testpdf::StreamObject("/Filter [/AHx /NoSuchFilter]", AsciiHex("abc")),
                        testpdf::StreamObject("/Filter [/AHx /FlateDecode]", corrupt),
                        testpdf::StreamObject("/Filter /AHx", AsciiHex(content)),
                    }));
    pass.settings.add(SettingRow("ContainsASCIICompression", 1));
    pass.Run();
    EXPECT_EQ(Filters(pass.Object(4)), "AHx NoSuchFilter");
    EXPECT_EQ(Data(pass.Object(4))->GetEncodedBytes(), AsciiHex("abc"));
    EXPECT_EQ(Filters(pass.Object(5)), "AHx FlateDecode");
    EXPECT_EQ(Data(pass.Object(5))->GetEncodedBytes(), corrupt);
    EXPECT_EQ(Filters(pass.Object(6)), "FlateDecode");
    EXPECT_EQ(Data(pass.Object(6))->GetDecodedBytes(), content);
    // Object 6 is the one applied; objects 4 and 5 are the two failures, one for an unknown filter
    // and one for bad data. The reason for 4 is looked up in the tally and that for 5 in the log
    // captured by Run().
    EXPECT_NE(pass.tally.find("ReencodeStream: applied 1, unchanged 0, failed 2"),
              std::string::npos)
        << pass.tally;
    EXPECT_NE(pass.tally.find("object 4 left as it is: the filter NoSuchFilter"), std::string::npos)
        << pass.tally;
    EXPECT_NE(pass.log.str().find("object 5 left as it is"), std::string::npos) << pass.log.str();
}
