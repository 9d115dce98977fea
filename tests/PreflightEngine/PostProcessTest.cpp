// Post-processing of accepted files: output names, the problems each output
// keeps, and what every output file holds afterwards (XMP record, comment
// block, title, approvals), checked with the library, qpdf and ExifTool.
#include "PostProcess/OutputSync.h"
#include "PostProcess/PostProcessState.h"
#include "PostProcess/XmpStream.h"
#include "PostProcessSupport.h"

#include "Analyse/BDocumentStructure.h"
#include "Document/LPdfPage.h"
#include "Metadata/DocumentFacts.h"
#include "Metadata/XmpNamespaces.h"
#include "PageContentText.h"
#include "log_sink_guard.h"
#include "utils/string/Utf8Text.h"

#include <filesystem>
#include <set>

namespace {

using enginetest::Record;
using posttest::Engine;
using posttest::FilesIn;
using posttest::Ticket;

// Reads by index until get_message_ptr finds no further entry, so the keys come back in report
// order and a record without "problems" gives an empty list. Comparing the result with a vector
// therefore checks the order as well as the content.
std::vector<std::string> Whats(const umessage& inRecord) {
    std::vector<std::string> whats;
    std::shared_ptr<umessage> problem;
    for (uint64_t i = 0; inRecord.get_message_ptr("problems", i, problem); ++i)
        whats.push_back(problem->what().str());
    return whats;
}

// The program's record in a packet: the run's own first, then the history.
std::vector<std::shared_ptr<umessage>> RunRecords(const std::string& inPacket) {
    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    std::vector<std::shared_ptr<umessage>> records;
    double size = 0, offset = 0;
    // EXPECT and not ASSERT, because a fatal GoogleTest assertion can only stand in a function
    // returning void. After a packet that does not parse, the function still returns, so callers
    // assert that the records are not empty before they index them.
    EXPECT_TRUE(collector.SetMetadataFromString(inPacket.data(), inPacket.size()));
    collector.getCorvalenMetadata(records, size, offset);
    return records;
}

// ---- names and problems of one output ------------------------------------------

TEST(OutputDocumentName, PlaceholderLabelsAndWidths) {
    // One row per name: the template and page labels of the report, the page count and split flag
    // of the run, the naming option of the engine's context, and the page asked for, counted from
    // 1.
    struct Case {
        const char* name;
        const char* labels; // the report's "pageLabels", or empty for plain numbers
        int64_t pages;
        bool split;
        bool longNames;
        int64_t page;
        const char* expected;
    };
    // "startPage" is the number a range starts counting at, not a position in the document;
    // "pageCount" says how many pages it covers. Pages 1 and 2 read i and ii, and page 3 opens the
    // second range at its own number 3, giving A-3.
    const char* kPrefixed = R"([{"startPage":1,"pageCount":2,"style":"lowerRoman"},
                                {"startPage":3,"pageCount":1,"style":"decimal","prefix":"A-"}])";
    // In the 12-page rows a long name keeps 17 characters before the label. Sixteen letters and
    // the underscore just fit, while nineteen letters and the underscore are cut to A to Q, which
    // also loses the underscore. With long names allowed the same template stays whole, as does
    // the 30-character name without a placeholder in a run that does not split.
    const Case cases[] = {
        {"Ad_<PAGE>", "", 1, false, false, 1, "Ad_1"},
        {"Ad_<PAGE>", "", 12, true, false, 12, "Ad_12"},
        {"Ad_<PAGE>", "", 12, true, false, 3, "Ad_3"},
        {"ABCDEFGHIJKLMNOP_<PAGE>", "", 12, true, false, 1, "ABCDEFGHIJKLMNOP_1"},
        {"ABCDEFGHIJKLMNOPQRS_<PAGE>", "", 12, true, false, 1, "ABCDEFGHIJKLMNOPQ1"},
        {"ABCDEFGHIJKLMNOPQRS_<PAGE>", "", 12, true, true, 1, "ABCDEFGHIJKLMNOPQRS_1"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "", 1, false, false, 1,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"},
        {"Ad_<PAGE>", kPrefixed, 3, true, false, 3, "Ad_A-3"},
        {"Ad_<PAGE>", kPrefixed, 3, true, false, 2, "Ad_ii"},
        {"", "", 1, false, false, 1, ""},
    };
    for (const Case& c : cases) {
        umessage report;
        report.add_string("documentName", c.name);
        if (*c.labels != 0) {
            // The labels are parsed as a whole record that then replaces the report, which
            // discards the name added above; that is why documentName is added a second time.
            const umessage labels = Record(std::string(R"({"pageLabels":)") + c.labels + "}");
            report = labels;
            report.add_string("documentName", c.name);
        }
        // The state holds a plain pointer to the report, so the report has to outlive it; here
        // both live for one turn of the loop. The split flag and the pages are set before a name
        // is asked for.
        PostProcessState state;
        state.report = &report;
        state.split = c.split;
        state.setPages(report, c.pages);
        const umessage context = Record(c.longNames ? R"({"AllowLongFilenames":true})" : R"({})");
        EXPECT_EQ(OutputDocumentName(context, state, c.page).str(), c.expected)
            << c.name << " page " << c.page;
    }
}

// Ranges are laid end to end by their pageCount, and a count of 0 takes up no page. Here three
// pages read p-viii to p-x and the next three Z, AA, AB, counted on from 26. From page 7 on no
// range is left, so the label is the plain page number.
TEST(OutputDocumentName, LabelsOfEveryPageAndTheWidestInASplit) {
    // Ranges without pages among them, labels past the document's end, and
    // pages past the labels.
    const umessage report = Record(R"({"pageLabels":[
        {"startPage":1,"pageCount":0,"style":"decimal"},
        {"startPage":8,"pageCount":3,"style":"lowerRoman","prefix":"p-"},
        {"startPage":5,"pageCount":0,"style":"upperLetters"},
        {"startPage":26,"pageCount":3,"style":"upperLetters"},
        {"startPage":1,"pageCount":0}]})");
    // Each row cuts or extends the same six labels to a document's length: five pages stop at AA,
    // eight run on into 7 and 8, and two use just the start of the first filled range.
    const std::pair<int64_t, std::vector<std::string>> cases[] = {
        {5, {"p-viii", "p-ix", "p-x", "Z", "AA"}},
        {8, {"p-viii", "p-ix", "p-x", "Z", "AA", "AB", "7", "8"}},
        {2, {"p-viii", "p-ix"}},
    };
    for (const auto& [pages, labels] : cases) {
        PostProcessState state;
        state.split = true;
        state.setPages(report, pages);
        size_t widest = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            EXPECT_EQ(state.label(int64_t(i) + 1).str(), labels[i]) << pages << " pages";
            widest = std::max(widest, labels[i].size());
        }
        // A page past the end of the document is looked up in the page labels directly, so with
        // five pages, page 6 gets what pageLabel(6) answers. Page 0, which lies before the first
        // page, reads as its plain number.
        EXPECT_EQ(state.label(pages + 1).str(), state.pageLabels.pageLabel(int(pages) + 1).str());
        EXPECT_EQ(state.label(0).str(), "0");
        // In a split the width is that of the widest label among the pages of the document, so the
        // outputs can share one cut of the name. Here that is p-viii with six characters. Without
        // a split the width asked for is that of the page's own label.
        EXPECT_EQ(state.labelWidth(1), widest) << pages << " pages";
        state.split = false;
        EXPECT_EQ(state.labelWidth(1), labels[0].size());
    }
}

// This overload takes its state from the engine, which holds one just for the length of a
// postProcess call. Outside such a call the pointer is null, and the function must throw a
// logic_error instead of reading through it.
TEST(OutputDocumentName, OnlyWhilePostProcessRuns) {
    Engine e;
    EXPECT_EQ(e.engine.postProcessState(), nullptr);
    EXPECT_THROW(OutputDocumentName(e.engine, 1), std::logic_error);
}

// Page indexes count from 0 here, and -1 stands for an output holding the whole file. An "id" in
// "assoc" is a position in structure.pageItems, and the "page" of that item names the page; item 3
// has none.
TEST(PostProcessProblems, WhichOutputsKeepAProblem) {
    const umessage report = Record(R"({"structure":{"pageItems":[
        {"page":0},{"page":1},{"page":2},{"nopage":1}]}})");
    struct Case {
        const char* problem;
        int64_t page;
        bool otherPage;
    };
    // A problem is left out of an output when at least one of its page items leads to a page and
    // none leads to this one: items 1 and 2 leave page 0 without it but keep it on page 2.
    // Whatever cannot be tied to a page stays, such as a font, a missing or text id, or an id out
    // of range. The multi-page problem goes from each single-page output and stays with -1.
    const Case cases[] = {
        {R"({"what":"PDFMultiPage"})", -1, false},
        {R"({"what":"PDFMultiPage"})", 0, true},
        {R"({"what":"Any"})", 1, false},
        {R"({"what":"Any","assoc":"text"})", 1, false},
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":1}]})", -1, false},
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":1}]})", 1, false},
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":1}]})", 0, true},
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":1},{"what":"pageItem","id":2}]})", 0,
         true},
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":1},{"what":"pageItem","id":2}]})", 2,
         false},
        {R"({"what":"Any","assoc":[{"what":"font","id":1}]})", 0, false},
        {R"({"what":"Any","assoc":[{"what":"pageItem"}]})", 0, false},
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":"1"}]})", 0, false},
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":3}]})", 0, false},  // no page
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":9}]})", 0, false},  // no item
        {R"({"what":"Any","assoc":[{"what":"pageItem","id":-1}]})", 0, false}, // no item
    };
    // Collects the problems of the rows in one report, so that the index below is compared with
    // the one-by-one answer on the same cases, damaged associations included.
    umessage all = report;
    for (const Case& c : cases) {
        EXPECT_EQ(IsProblemOnOtherPage(c.page, report, Record(c.problem)), c.otherPage)
            << c.problem << " on page index " << c.page;
        all.append_message_copy("problems", Record(c.problem));
    }
    // The index a run works out once answers the same for every output.
    const OutputProblemIndex index(all);
    // The range goes from the whole-file index -1 to 3, one past the last page an item names.
    // kept() answers with positions in the "problems" array in ascending order, which is the order
    // this loop collects them in.
    for (int64_t page = -1; page <= 3; ++page) {
        std::vector<uint64_t> expected;
        std::shared_ptr<umessage> problem;
        for (uint64_t i = 0; all.get_message_ptr("problems", i, problem); ++i)
            if (!IsProblemOnOtherPage(page, all, *problem))
                expected.push_back(i);
        EXPECT_EQ(index.kept(page), expected) << "page index " << page;
    }
}

// Two problems share the key B, and the one with n 2 stands first. Keys are compared with their
// case, so b finds nothing, and a report without a "problems" field gives null as well.
TEST(PostProcessProblems, FindProblemTakesTheFirstOfItsKey) {
    const umessage report =
        Record(R"({"problems":[{"what":"A","n":1},{"what":"B","n":2},{"what":"B","n":3}]})");
    // Fatal on purpose, since the next line reads through the pointer.
    ASSERT_NE(FindProblem(report, "B"), nullptr);
    EXPECT_EQ(FindProblem(report, "B")->int_value("n"), 2);
    EXPECT_EQ(FindProblem(report, "b"), nullptr);
    EXPECT_EQ(FindProblem(umessage(), "A"), nullptr);
}

// The field is dropped whatever it holds: an object at the top, a number in a destination and a
// string inside a user field. The second destination has no such field and must come through
// unchanged.
TEST(PostProcessProblems, TicketCopyLosesTheFieldAtEveryLevel) {
    const umessage ticket = Record(R"({"mvs":{"checks":{}},"operator":"kim",
        "destinations":[{"mvs":1,"userFields":{"X":{"mvs":"deep","value":"v"}}},{"width":3}]})");
    const umessage copy = CopyWithoutField(ticket, "mvs");
    std::ostringstream text;
    // The written text has its keys in sorted order, so destinations comes before operator
    // although the ticket lists them the other way round.
    copy.write(text);
    EXPECT_EQ(text.str(), R"({"destinations":[{"userFields":{"X":{"value":"v"}}},{"width":3}],)"
                          R"("operator":"kim"})");
    EXPECT_TRUE(ticket.has_field("mvs")); // the original keeps it
    EXPECT_TRUE(ticket.message_at("destinations", 0).has_field("mvs"));
}

// ---- whole runs ----------------------------------------------------------------------

// A ticket whose check settings split multi-page files, with the settings
// also in its destination.
const char kSplitTicket[] = R"({"operator":"kim","local":"ads.tsprofile",
    "mvs":{"checks":{"PDFMultiPage":{"sev":"fault","fix":1}}},
    "destinations":[{"publisher":["ABC","Example Press"],"width":595.276,"depth":841.89,
                     "mvs":{"checks":{}},
                     "userFields":{"ACNm":{"value":"Acme","mvs":"deep"}}}]})";
// No check here asks for multi-page files to be fixed, so a run with this ticket writes one file.
// The settings field still stands at two levels, so its removal is tested without a split too.
const char kWholeTicket[] = R"({"operator":"kim","mvs":{"checks":{}},
    "destinations":[{"publisher":["ABC","Example Press"],"mvs":{"checks":{}}}]})";

// Three pages labelled i, ii, A-1; problems of the second page, of no page,
// of a font, and the multi-page problem.
umessage SplitReport() {
    // "pages" lists one page although the tests pair this report with files of three; the split
    // goes by the file. The problem with item id 1 belongs to page index 1, the one labelled ii.
    // The second label range counts from 1 again, hence A-1 and not A-3.
    return Record(R"({"documentName":"Ad_<PAGE>",
        "pageLabels":[{"startPage":1,"pageCount":2,"style":"lowerRoman"},
                      {"startPage":1,"pageCount":1,"style":"decimal","prefix":"A-"}],
        "pages":[{}],
        "problems":[
            {"what":"PDFMultiPage","sev":"fault","desc":"Several pages."},
            {"what":"OnSecond","sev":"warn","desc":"Second page only.",
             "assoc":[{"what":"pageItem","id":1}]},
            {"what":"Everywhere","sev":"note","desc":"No page at all."},
            {"what":"OfAFont","sev":"note","desc":"A font.","assoc":[{"what":"font","id":0}]}],
        "structure":{"pageItems":[{"page":0},{"page":1},{"page":2}]}})");
}

// Gives each test a folder of its own, with the outputs in a subfolder apart from the input, and
// captures the log. A listing of the output folder therefore shows what the run left there,
// including any leftover of a failed output.
class PostProcessRun : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first because Input and Run go on to use the library on this thread.
        EnsureEngineThreadInit();
        quiet = std::make_unique<testsupport::LogSinkGuard>(&log);
        out = folder.Path("out");
        std::filesystem::create_directory(out);
    }
    std::string Input(int inPages) {
        // The input carries an accept-history entry in its catalog and an earlier packet stored
        // through ASCIIHexDecode. Both give the tests something to see change: the entry must be
        // gone from a split output, and the packet must be stored without a filter.
        return folder.Write("in.pdf", posttest::PagesPdf(inPages, "/MRVL:AcceptHistory (old)",
                                                         posttest::Packet("earlier")));
    }
    // outNames is appended to and not cleared: a test that passes the same list to two runs finds
    // the names of both in it. The ticket is a local that lives until postProcess has returned.
    bool Run(Engine& ioEngine, const std::string& inInput, const char* inTicket,
             const umessage& inReport, std::list<ustring>& outNames) {
        const WTicketT ticket = Ticket(inTicket);
        return ioEngine.engine.postProcess(UFileSpecCore(inInput.c_str()),
                                           UFileSpecCore(out.c_str()), ticket, inReport, outNames);
    }

    doctest::TempFolder folder;
    std::string out;
    std::ostringstream log;
    // Declared after log on purpose: members are destroyed in reverse order, so the guard goes
    // before the stream whose address it was given.
    std::unique_ptr<testsupport::LogSinkGuard> quiet;
};

// Follows a split from the ticket to the three files. The page labels give the names, the
// associations of the problems decide what each file lists, and the XMP record, comment block and
// title of each file must agree with that.
TEST_F(PostProcessRun, SplitGivesOneFilePerLabelWithItsOwnProblems) {
    Engine e;
    std::list<ustring> names;
    const umessage report = SplitReport();
    ASSERT_TRUE(Run(e, Input(3), kSplitTicket, report, names));
    // The returned names follow the page order, while the folder listing is sorted by bytes, where
    // the capital A comes before the small i.
    EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()),
              (std::vector<ustring>{"Ad_i.pdf", "Ad_ii.pdf", "Ad_A-1.pdf"}));
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Ad_A-1.pdf", "Ad_i.pdf", "Ad_ii.pdf"}));
    EXPECT_EQ(e.engine.postProcessState(), nullptr);

    // The multi-page problem is missing from all three lists, since an output of one page no
    // longer has it. The problem of page index 1 goes to the second file alone, and the problems
    // tied to no page go to each file.
    const std::vector<std::vector<std::string>> expected = {{"Everywhere", "OfAFont"},
                                                            {"OnSecond", "Everywhere", "OfAFont"},
                                                            {"Everywhere", "OfAFont"}};
    int index = 0;
    for (const char* name : {"Ad_i", "Ad_ii", "Ad_A-1"}) {
        SCOPED_TRACE(name);
        const std::string path = out + "/" + name + ".pdf";
        EXPECT_EQ(posttest::QpdfProblems(path), "");
        auto doc = doctest::Open(path);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->GetCatalog()->GetPageCount(), 1);
        const posttest::MetadataStream xmp = posttest::ReadMetadata(*doc);
        ASSERT_TRUE(xmp.present);
        // The input's packet was stored with a filter, so this shows that the stream was written
        // anew and not carried over.
        EXPECT_FALSE(xmp.filtered);
        EXPECT_EQ(xmp.type, "Metadata");
        EXPECT_EQ(xmp.subtype, "XML");
        EXPECT_FALSE(xmp.acceptHistory);
        // The ticket holds this field at three depths: at its top, in the destination and inside a
        // user field. Searching the raw packet text catches it at any of them.
        EXPECT_EQ(xmp.packet.find("mvs"), std::string::npos);
        const auto records = RunRecords(xmp.packet);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(Whats(*records[0]), expected[index]);
        const std::vector<std::string> block = posttest::CommentBlock(*doc);
        // The comment block words the severity: a "warn" problem reads Warning and a "fault"
        // problem reads Fault after the common prefix. It has to follow the same choice of
        // problems as the XMP record.
        const bool second = std::find(block.begin(), block.end(),
                                      "%ZVNWarning: Warning: Second page only.") != block.end();
        EXPECT_EQ(second, index == 1);
        EXPECT_EQ(std::find(block.begin(), block.end(), "%ZVNWarning: Fault: Several pages."),
                  block.end());
        for (const std::string& line : block)
            EXPECT_EQ(line.find("mvs"), std::string::npos) << line;
        StPdfElement info;
        ASSERT_TRUE(doc->FetchInfoDict(info) && info.isDict());
        ustring title;
        EXPECT_TRUE(info.getDict()->FetchTextStringWithKey("Title", title));
        // The title is the output's name without the .pdf extension, so each file of a split
        // carries its own.
        EXPECT_EQ(title.str(), name);
        ++index;
    }
}

// With no split, the placeholder takes the label of the first page, which is i. The run must
// replace the damaged file already standing under that name and leave nothing else in the folder.
TEST_F(PostProcessRun, OneFileListsEveryProblemAndReplacesAnEarlierOutput) {
    Engine e;
    std::list<ustring> names;
    umessage report = SplitReport();
    // The soft proof names another program and the output intents list GTS_PDFX second. Both come
    // back in the approval checked at the end of this test.
    report.add_message_copy("softproof", Record(R"({"accepted":true,"software":"other"})"));
    report.add_message_copy("details", Record(R"({"outputintents":[{"subType":"GTS_PDFA1"},
                                                        {"subType":"GTS_PDFX"}]})"));
    // An output of an earlier job under the same name, damaged.
    folder.Write("out/Ad_i.pdf", "not a PDF");
    ASSERT_TRUE(Run(e, Input(3), kWholeTicket, report, names));
    EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()), std::vector<ustring>{"Ad_i.pdf"});
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"Ad_i.pdf"});
    const std::string path = out + "/Ad_i.pdf";
    EXPECT_EQ(posttest::QpdfProblems(path), "");
    auto doc = doctest::Open(path);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->GetCatalog()->GetPageCount(), 3);
    const posttest::MetadataStream xmp = posttest::ReadMetadata(*doc);
    ASSERT_TRUE(xmp.present);
    EXPECT_FALSE(xmp.filtered);
    EXPECT_EQ(xmp.packet.find("mvs"), std::string::npos);
    const auto records = RunRecords(xmp.packet);
    ASSERT_FALSE(records.empty());
    // The whole file has page index -1, so no problem counts as belonging to another page and the
    // list equals the report's, in its order.
    EXPECT_EQ(Whats(*records[0]),
              (std::vector<std::string>{"PDFMultiPage", "OnSecond", "Everywhere", "OfAFont"}));
    // The version is the AppVersion of the default context in Engine.
    EXPECT_EQ(records[0]->string_value("TSVersion"), "3.1");
    AXMPMetaDataCollector reader{UUnits(UUnits::kMillimetres)};
    ASSERT_TRUE(reader.SetMetadataFromString(xmp.packet.data(), xmp.packet.size()));
    EXPECT_FALSE(reader.packet().get(xmpns::kThumbnailImage, "image").value_or("").empty());
    EXPECT_EQ(reader.packet().get(xmpns::kAdsML, "Profile").value_or("<none>"), "GWG_v1.1_AD");

    // What another reader finds in the packet.
    const umessage exif = posttest::ExifToolRecord(path);
    EXPECT_EQ(exif.string_value("Title"), "Ad_i");
    std::shared_ptr<umessage> approval;
    ASSERT_TRUE(exif.get_message_ptr("ProofingApprovals", 0, approval) && approval)
        << exif.one_line();
    std::ostringstream text;
    approval->write(text);
    // The software of the approval is this program, whatever the soft proof said.
    EXPECT_EQ(approval->string_value("ProofingSoftwareMake"), "Tessarin") << text.str();
    EXPECT_EQ(approval->string_value("ProofingUserLogin"), "kim") << text.str();
    bool pdfx = false;
    // The flag may arrive as a JSON boolean or as the text "true", so both spellings are accepted.
    // It is expected to be set because GTS_PDFX is among the output intents of the report.
    EXPECT_TRUE((approval->get_bool("UsePDFXOutputCondition", 0, pdfx) && pdfx) ||
                approval->string_value("UsePDFXOutputCondition") == "true")
        << text.str();
}

// Runs two jobs in a row, the second on the output of the first. The run records and the approvals
// must both grow by one, and nothing may be lost or doubled.
TEST_F(PostProcessRun, ASecondRunKeepsTheFirstInItsHistoryAndApprovals) {
    const std::string input = Input(1);
    umessage report = Record(R"({"documentName":"Ad","softproof":{"accepted":true}})");
    std::list<ustring> names;
    Engine first(R"({"AppVersion":"1.0","productName":"Tessarin"})");
    ASSERT_TRUE(Run(first, input, R"({"operator":"kim"})", report, names));

    // The second job starts from the first output, with the facts the check
    // run reads from it.
    const std::string again = folder.Path("again.pdf");
    // The second run writes Ad.pdf into the same folder again, so its input has to be a copy under
    // another name.
    std::filesystem::copy_file(out + "/Ad.pdf", again);
    umessage facts;
    {
        // The block closes the document before the second run opens the same file; facts is
        // declared outside it because the run needs it as its report.
        auto doc = doctest::Open(again);
        BDocumentStructure state;
        ReadDocumentInfo(UUnits(UUnits::kMillimetres), *doc, state, facts);
    }
    // The name and the soft proof belong to the job and not to the file, so they are added to what
    // was read from it.
    facts.add_string("documentName", "Ad");
    facts.add_message_copy("softproof", Record(R"({"accepted":true})"));
    Engine second(R"({"AppVersion":"2.0","productName":"Tessarin"})");
    ASSERT_TRUE(Run(second, again, R"({"operator":"lee"})", facts, names));
    // The same name twice is right: the list was filled by both runs, while the folder holds one
    // file.
    EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()),
              (std::vector<ustring>{"Ad.pdf", "Ad.pdf"}));

    auto doc = doctest::Open(out + "/Ad.pdf");
    ASSERT_TRUE(doc);
    const posttest::MetadataStream xmp = posttest::ReadMetadata(*doc);
    const auto records = RunRecords(xmp.packet);
    // Exactly two: the packet of the original input held a title and no run record. The newest
    // comes first, so 2.0 stands before 1.0.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0]->string_value("TSVersion"), "2.0");
    EXPECT_EQ(records[1]->string_value("TSVersion"), "1.0");

    AXMPMetaDataCollector collector{UUnits(UUnits::kMillimetres)};
    ASSERT_TRUE(collector.SetMetadataFromString(xmp.packet.data(), xmp.packet.size()));
    // The prefix returned here is the one the packet uses for this namespace, and the field path
    // below has to be built with it.
    const std::string p = XmpPacket::registerNamespace(xmpns::kGWGProofing, "gwg-spt");
    // Items of an XMP array count from 1. Approvals stand oldest first, the reverse of the run
    // records: kim is item 1 and lee item 2. An empty item 3 shows that the first approval was not
    // copied twice.
    const auto login = [&](int inItem) {
        return collector.packet()
            .get(xmpns::kGWGProofing, XmpPacket::Field(XmpPacket::Item("ProofingApprovals", inItem),
                                                       p, "ProofingUserLogin"))
            .value_or("<none>");
    };
    EXPECT_EQ(login(1), "kim");
    EXPECT_EQ(login(2), "lee");
    EXPECT_EQ(login(3), "<none>");
    EXPECT_EQ(posttest::QpdfProblems(out + "/Ad.pdf"), "");
}

// The document name comes from the job and may hold path parts, be too long or be no usable file
// name. Each output must still land directly in the output folder, under a name of its own.
TEST_F(PostProcessRun, NamesFromOutsideStayPlainAndUnique) {
    struct Case {
        std::string documentName;
        int pages;
    };
    std::string accented;
    // With .pdf taking four of the 255 bytes, 251 remain, which is odd. A cut by bytes alone would
    // split a two-byte character there, and the UTF-8 check below would catch it.
    for (int i = 0; i < 150; ++i)
        accented += "\xC3\xA9"; // 300 bytes of two-byte characters, no placeholder
    // The first name has no placeholder, so three pages ask for the same name and have to be told
    // apart.
    const Case cases[] = {
        {"../x/Ad", 3}, // every page named alike, reaching out of the folder
        {accented, 1},  // longer than a file name may be
        {"..", 1},      // no name at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.documentName.substr(0, 12));
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        Engine e;
        std::list<ustring> names;
        umessage report;
        report.add_string("documentName", ustring(std::string_view(c.documentName)));
        ASSERT_TRUE(Run(e, Input(c.pages), kSplitTicket, report, names));
        ASSERT_EQ(names.size(), size_t(c.pages));
        const std::vector<std::string> files = FilesIn(out);
        // A folder cannot hold two files of one name, so a count equal to the pages shows that no
        // output overwrote another and that nothing extra was left behind.
        EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), size_t(c.pages));
        for (const ustring& name : names) {
            const std::string text = name.str();
            EXPECT_TRUE(std::filesystem::is_regular_file(out + "/" + text)) << text;
            EXPECT_LE(text.size(), 255u);
            EXPECT_TRUE(is_well_formed_utf8(text)) << text;
        }
        // This is where ../x/Ad would have led, seen from the output folder.
        EXPECT_FALSE(std::filesystem::exists(folder.Path("x")));
    }
}

TEST_F(PostProcessRun, AFailedOutputLeavesNoFileAndNoName) {
    // The second page's content is damaged, so its printer marks fail: the
    // first output stays, the second leaves nothing behind.
    const std::string input = folder.Write(
        "in.pdf",
        testpdf::BuildPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
             testpdf::StreamObject("", "0 0 10 10 re f"),
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R >>",
             testpdf::StreamObject("/Filter /FlateDecode", "not deflated")}));
    Engine e;
    std::list<ustring> names;
    // Drawing the marks means reading the content of each page, which works for page 1 and fails
    // for page 2, whose stream claims to be deflated. The run reports failure as a whole although
    // one output was delivered.
    EXPECT_FALSE(Run(e, input, R"({"mvs":{"checks":{"PDFMultiPage":{"sev":"fault","fix":1}}},
                     "destinations":[{"printerMarkSize":12,"printerMarkOffset":6}]})",
                     Record(R"({"documentName":"D<PAGE>"})"), names));
    EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()), std::vector<ustring>{"D1.pdf"});
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"D1.pdf"});
    EXPECT_EQ(posttest::QpdfProblems(out + "/D1.pdf"), "");
    // A failed run has to clean up like a successful one: the state pointer is cleared and the
    // settings are no longer bound to the job.
    EXPECT_EQ(e.engine.postProcessState(), nullptr);
    EXPECT_FALSE(e.engine.settings().isBound());
}

TEST_F(PostProcessRun, AKidThatIsNoPageIsLeftOutOfTheSplit) {
    // The tree's second kid is a string and its third is missing: the split
    // writes the two pages the tree holds.
    const std::string input = folder.Write(
        "in.pdf", testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R 4 0 R 99 0 R 5 0 R] /Count 4 >>",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
                                     "(not a page)",
                                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] >>"}));
    Engine e;
    std::list<ustring> names;
    EXPECT_TRUE(Run(e, input, kSplitTicket, Record(R"({"documentName":"D<PAGE>"})"), names));
    EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()),
              (std::vector<ustring>{"D1.pdf", "D2.pdf"}));
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"D1.pdf", "D2.pdf"}));
    for (const char* name : {"D1.pdf", "D2.pdf"})
        EXPECT_EQ(posttest::QpdfProblems(out + "/" + name), "") << name;
}

// A reference to an object the file does not have reads as null, also while
// a split copies each page: in an array (the page's annotations, an Indexed
// colour space's lookup) null keeps its place, a dictionary entry is left
// out. Every page gives its output, with the good annotation. Objects: 1
// catalog, 2 pages, 3 and 4 the pages, 5 the annotation, 6 the content, 7
// the font, 8 a form.
TEST_F(PostProcessRun, ASplitReadsReferencesToMissingObjectsAsNull) {
    // Painting with CS0 puts the damaged Indexed space to real use in the content, so it is more
    // than an entry in the resources.
    const std::string indexed = "/CS0 cs 0 sc 10 10 50 50 re f ";
    const std::string text = "BT /F1 12 Tf 10 10 Td (page) Tj ET";
    struct Case {
        const char* name;
        std::string pageEntries, resources, content;
        int64_t annotCount;             // in the output; the good one is the last
        bool indexedLookup;             // the output's CS0 is [/Indexed /DeviceRGB 1 null]
        std::string contents = "6 0 R"; // the page's Contents entry
    };
    // The file has objects 1 to 8, so 13 lies beyond its table and the numbers 95 to 99 point at
    // nothing. Each row puts such references in another place: arrays, dictionary values, the
    // resources of a form, and the page's Contents.
    const Case cases[] = {
        {"annotation array", "/Annots [99 0 R 5 0 R]", "", text, 2, false},
        {"annotation array with the free entry 0 and a number beyond /Size",
         "/Annots [0 0 R 13 0 R 5 0 R]", "", text, 3, false},
        {"Indexed lookup", "/Annots [5 0 R]",
         "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 99 0 R] >>", indexed + text, 1, true},
        {"dictionary values", "/Annots [5 0 R] /Thumb 99 0 R",
         "/ColorSpace << /CS0 [/Indexed /DeviceRGB 1 99 0 R] /CS1 98 0 R >> "
         "/ExtGState << /G1 97 0 R >> /Pattern << /P1 96 0 R >> /XObject << /X1 95 0 R >>",
         indexed + text, 1, true},
        {"form resources", "/Annots [5 0 R]",
         "/XObject << /X1 8 0 R >> /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 99 0 R] >>",
         "q /X1 Do Q " + text, 1, true},
        // A null in the Contents array goes: no content stream is there.
        {"content array", "/Annots [5 0 R]", "", text, 1, false, "[99 0 R 6 0 R 98 0 R]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both pages get the same dictionary text and share the content, font and annotation
        // objects, so each output must end up with its own complete copy of them.
        const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] "
                                 "/Contents " +
                                 c.contents + " /Resources << /Font << /F1 7 0 R >> " +
                                 c.resources + " >> " + c.pageEntries + " >>";
        const std::string input = folder.Write(
            "in.pdf",
            testpdf::BuildPdf(
                {"<< /Type /Catalog /Pages 2 0 R >>",
                 "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, page,
                 "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /Contents (good note) >>",
                 testpdf::StreamObject("", c.content),
                 "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                 testpdf::StreamObject(
                     "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /ColorSpace "
                     "<< /CS0 [/Indexed /DeviceRGB 1 99 0 R] >> /Font << /F1 7 0 R /F2 98 0 R >> "
                     ">>",
                     indexed + text)}));
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        Engine e;
        std::list<ustring> names;
        const bool ran =
            Run(e, input, kSplitTicket, Record(R"({"documentName":"D<PAGE>"})"), names);
        EXPECT_TRUE(ran) << log.str();
        // Skips to the next row instead of ending the test, so one failing row does not hide the
        // others; without outputs the checks below would have nothing to open.
        if (!ran)
            continue;
        EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"D1.pdf", "D2.pdf"}));
        for (const char* name : {"D1.pdf", "D2.pdf"}) {
            SCOPED_TRACE(name);
            const std::string path = out + "/" + name;
            EXPECT_EQ(posttest::QpdfProblems(path), "");
            auto doc = doctest::Open(path);
            ASSERT_TRUE(doc);
            ASSERT_EQ(doc->GetCatalog()->GetPageCount(), 1);
            const TPdfElement<LPdfDict> dict = doc->GetCatalog()->GetPageAt(0)->GetPageDict();
            // A dictionary entry whose value is null equals a missing entry in PDF, so the key
            // itself must be gone.
            EXPECT_FALSE(dict->HasKey("Thumb"));
            EXPECT_NE(doctest::PageText(*doc, 0).find("(page)"), std::string::npos);
            StPdfElement contents;
            ASSERT_TRUE(dict->FetchElementWithKey("Contents", contents, true));
            // A single stream and an array are both valid forms of Contents. If it is an array,
            // the two missing references must have dropped out and left the one real stream.
            if (contents.isArray()) {
                EXPECT_EQ(contents.getArray()->GetCount(), 1);
                EXPECT_TRUE(contents.getArray()->GetDictOrStreamAt(0).isStream());
            }
            TPdfElement<LPdfArray> annots;
            ASSERT_TRUE(dict->FetchArrayWithKey("Annots", annots));
            ASSERT_EQ(annots->GetCount(), c.annotCount);
            // Checks the entries before the last one. With a count of 3 these are indexes 0 and 1,
            // which must still be there as null, so that the good annotation keeps its place at
            // index 2.
            for (int64_t i = 0; i + 1 < c.annotCount; ++i) {
                StPdfElement missing;
                EXPECT_TRUE(annots->FetchElementAt(i, missing, false) && missing.isNull()) << i;
            }
            TPdfElement<LPdfDict> annot;
            ASSERT_TRUE(annots->FetchDictAt(c.annotCount - 1, annot));
            std::string note;
            EXPECT_TRUE(annot->FetchStringWithKey("Contents", note));
            EXPECT_EQ(note, "good note");

            TPdfElement<LPdfDict> resources, spaces;
            ASSERT_TRUE(dict->FetchDictWithKey("Resources", resources));
            if (!c.indexedLookup)
                continue;
            TPdfElement<LPdfArray> space;
            ASSERT_TRUE(resources->FetchDictWithKey("ColorSpace", spaces));
            EXPECT_FALSE(spaces->HasKey("CS1"));
            ASSERT_TRUE(spaces->FetchArrayWithKey("CS0", space));
            // The lookup is the fourth element of an Indexed space. Dropping the null would leave
            // three elements and change the shape of the array, so the count is checked before the
            // element.
            ASSERT_EQ(space->GetCount(), 4);
            StPdfElement lookup;
            EXPECT_TRUE(space->FetchElementAt(3, lookup, false) && lookup.isNull());
        }
    }
}

// An earlier file under an output's name is replaced, but a folder is not. The second output fails
// on it, the first stays delivered, and the third, Ad_A-1.pdf, does not appear. What the folder
// holds must be untouched.
TEST_F(PostProcessRun, AFolderUnderAnOutputNameIsKept) {
    Engine e;
    std::list<ustring> names;
    std::filesystem::create_directory(out + "/Ad_ii.pdf");
    folder.Write("out/Ad_ii.pdf/keep.txt", "mine");
    EXPECT_FALSE(Run(e, Input(3), kSplitTicket, SplitReport(), names));
    EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()), std::vector<ustring>{"Ad_i.pdf"});
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"Ad_i.pdf", "Ad_ii.pdf"}));
    EXPECT_EQ(doctest::ReadFile(out + "/Ad_ii.pdf/keep.txt"), "mine");
}

// What the disk is asked to store, through the sync seam: each output's
// data, then the folder before any output takes its name, and the folder
// again for the names. The first output whose data or folder the disk
// refuses is not delivered, nor the outputs after it; nothing partial stays.
namespace syncseam {
// Globals, because the seam takes a plain function pointer and has no argument to carry the test's
// data. The test sets the folder once and resets the other two before each run.
std::string gFolder;
int gRefused = -1; // the call refused, counted from 0; -1: none
std::vector<std::string> gCalls;

// "file", or "folder:N" with N the outputs under their own names by then.
bool Sync(const UFileSpecCore&, bool inFolder) {
    std::string call = "file";
    if (inFolder) {
        int named = 0;
        // A name that begins with tessarin-output- belongs to an output still waiting for its
        // final name, so it is not counted. With three outputs written and none renamed yet, the
        // call reads folder:0.
        for (const std::string& name : FilesIn(gFolder))
            named += name.rfind("tessarin-output-", 0) == 0 ? 0 : 1;
        call = "folder:" + std::to_string(named);
    }
    gCalls.push_back(call);
    // The call was recorded just before, so its own number is the size minus one. With gRefused at
    // -1 the two are never equal and each call succeeds.
    return int(gCalls.size()) - 1 != gRefused;
}
} // namespace syncseam

TEST_F(PostProcessRun, OutputsTakeTheirNamesOnlyOnceTheDiskHasStoredThem) {
    struct Case {
        const char* name;
        int refused;
        const char* calls;
        bool ok;
        std::vector<ustring> delivered;
    };
    const std::vector<ustring> all = {"Ad_i.pdf", "Ad_ii.pdf", "Ad_A-1.pdf"};
    // When the second file is refused, the third is not written. The first goes on alone:
    // folder:0, its renaming, then folder:1. A refusal of the folder before the renaming, call 3,
    // delivers nothing. A refusal after it, call 4, makes the run fail, but the three names are
    // already taken and stay delivered.
    const Case cases[] = {
        {"all stored", -1, "file file file folder:0 folder:3", true, all},
        {"the second file refused", 1, "file file folder:0 folder:1", false, {"Ad_i.pdf"}},
        {"the first file refused", 0, "file folder:0", false, {}},
        {"the folder refused before the names", 3, "file file file folder:0 folder:0", false, {}},
        {"the folder refused after the names", 4, "file file file folder:0 folder:3", false, all},
    };
    // The seam outlives this test unless it is reset after the loop. The checks in between are
    // EXPECTs, which go on after a failure; an ASSERT there would return early and leave the seam
    // in place for later tests.
    SetOutputSyncForTesting(&syncseam::Sync);
    syncseam::gFolder = out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FilesIn returns a finished list, so removing files does not disturb the walk through it.
        // The folder must be empty here, since Sync counts what it finds under final names.
        for (const std::string& name : FilesIn(out))
            std::filesystem::remove(out + "/" + name);
        syncseam::gCalls.clear();
        syncseam::gRefused = c.refused;
        Engine e;
        std::list<ustring> names;
        EXPECT_EQ(Run(e, Input(3), kSplitTicket, SplitReport(), names), c.ok);
        std::string calls;
        for (const std::string& call : syncseam::gCalls)
            calls += (calls.empty() ? "" : " ") + call;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()), c.delivered);
        std::vector<std::string> expected;
        for (const ustring& name : c.delivered)
            expected.push_back(name.str());
        // The delivered names are in page order and the listing is sorted, so they are sorted
        // before the comparison.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FilesIn(out), expected);
    }
    SetOutputSyncForTesting(nullptr);
}

TEST_F(PostProcessRun, SplitCountsThePagesOfTheFileItself) {
    // The report says one page; the file has two, so it is split.
    Engine e;
    std::list<ustring> names;
    // Were the report's count used, one page would mean nothing to split and the run would give a
    // single file.
    umessage report = Record(R"({"documentName":"P<PAGE>","pages":[{}]})");
    ASSERT_TRUE(Run(e, Input(2), kSplitTicket, report, names));
    EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()),
              (std::vector<ustring>{"P1.pdf", "P2.pdf"}));
}

// The content of page inIndex of a file.
std::string PageText(const std::string& inPath, int32_t inIndex) {
    auto doc = doctest::Open(inPath);
    // A file that does not open fails the test here but gives empty text, so the caller's own
    // checks still run.
    EXPECT_TRUE(doc);
    return doc ? enginetest::PageText(*doc, inIndex) : std::string();
}

using enginetest::Count;

// A damaged TrimBox or BleedBox counts as missing: the marks and the
// comment block go by the boxes the page has.
TEST_F(PostProcessRun, ADamagedTrimOrBleedBoxCountsAsMissing) {
    // The third number of each box is a string, which makes the rectangle unreadable. In the
    // second round the page has no TrimBox at all, so both rounds must end with the same trim.
    for (const char* box : {"/TrimBox [0 0 (x) 5]", "/BleedBox [0 0 (x) 5]"}) {
        SCOPED_TRACE(box);
        const std::string input = folder.Write(
            "in.pdf", testpdf::BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                         "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] " +
                                             std::string(box) + " /Contents 4 0 R >>",
                                         testpdf::StreamObject("", "0 0 10 10 re f")}));
        Engine e;
        std::list<ustring> names;
        EXPECT_TRUE(Run(e, input,
                        R"({"destinations":[{"printerMarkSize":12,"printerMarkOffset":6}]})",
                        Record(R"({"documentName":"D"})"), names))
            << log.str();
        EXPECT_EQ(std::vector<ustring>(names.begin(), names.end()), std::vector<ustring>{"D.pdf"});
        auto doc = doctest::Open(out + "/D.pdf");
        ASSERT_TRUE(doc);
        const std::vector<std::string> block = posttest::CommentBlock(*doc);
        const auto trimLine = std::find_if(block.begin(), block.end(), [](const std::string& l) {
            return l.find("\tTrim box\t") != std::string::npos;
        });
        ASSERT_NE(trimLine, block.end());
        // With no usable trim or bleed box the trim falls back to the MediaBox, 0 0 200 100. The
        // tabs on both sides make sure the whole column is compared and not a part of it.
        EXPECT_NE(trimLine->find("\tTrim box\t0,0,200,100\t"), std::string::npos) << *trimLine;
        // The marks were drawn around that trim.
        EXPECT_EQ(Count(PageText(out + "/D.pdf", 0), "MaravelPrinterMarks"), 1u);
    }
}

TEST_F(PostProcessRun, PrinterMarksAreReplacedOrRemovedAsTheJobSays) {
    // The first ticket gives the marks a size and so asks for drawing. The second gives none but
    // sets a fix for detected marks, which takes effect only together with a report that lists
    // that problem.
    const char* kMarks = R"({"destinations":[{"printerMarkSize":12,"printerMarkOffset":6}]})";
    const char* kRemove =
        R"({"mvs":{"checks":{"PrinterMarksDetected":{"sev":"warn","fix":1}}},"destinations":[{}]})";
    const umessage plain = Record(R"({"documentName":"Ad"})");
    const umessage detected =
        Record(R"({"documentName":"Ad","problems":[{"what":"PrinterMarksDetected"}]})");
    std::list<ustring> names;
    const std::string input = Input(2);
    const std::string output = out + "/Ad.pdf";
    const std::string again = folder.Path("again.pdf");
    // Runs one job with a fresh engine and copies the result over again.pdf, so that the next step
    // starts from it. The steps below depend on this order: draw, draw again, keep, remove.
    const auto runOn = [&](const std::string& inFile, const char* inTicket,
                           const umessage& inReport) {
        Engine e;
        EXPECT_TRUE(Run(e, inFile, inTicket, inReport, names));
        std::filesystem::copy_file(output, again,
                                   std::filesystem::copy_options::overwrite_existing);
    };
    runOn(input, kMarks, plain);
    EXPECT_EQ(Count(PageText(output, 1), "MaravelPrinterMarks"), 1u);
    // A second run with marks draws them once, not twice.
    runOn(again, kMarks, plain);
    EXPECT_EQ(Count(PageText(output, 0), "MaravelPrinterMarks"), 1u);
    EXPECT_EQ(Count(PageText(output, 1), "MaravelPrinterMarks"), 1u);
    // Without a size the marks stay unless the check asked for their removal.
    runOn(again, kRemove, plain);
    // The ticket asks for the fix, but this report found no marks, so they stay.
    EXPECT_EQ(Count(PageText(output, 1), "MaravelPrinterMarks"), 1u);
    runOn(again, kRemove, detected);
    EXPECT_EQ(Count(PageText(output, 0), "MaravelPrinterMarks"), 0u);
    EXPECT_EQ(Count(PageText(output, 1), "MaravelPrinterMarks"), 0u);
    // Removing the marks must leave the page's own content alone; this is the text PagesPdf wrote
    // on the second page.
    EXPECT_NE(PageText(output, 1).find("(page 2) Tj"), std::string::npos);
    EXPECT_EQ(posttest::QpdfProblems(output), "");
}

// Calls the XMP update directly, without a postProcess run around it, on a document whose packet
// breaks off inside its first tag.
TEST(UpdateXMPMetadata, AnUnparsablePacketIsLeftAlone) {
    EnsureEngineThreadInit();
    doctest::TempFolder folder;
    std::ostringstream log;
    testsupport::LogSinkGuard quiet(&log);
    auto doc = doctest::Open(folder.Write("in.pdf", posttest::PagesPdf(1, "", "<x:xmpmeta junk")));
    ASSERT_TRUE(doc);
    umessage facts;
    BDocumentStructure state;
    ReadDocumentInfo(UUnits(UUnits::kMillimetres), *doc, state, facts);
    Engine e;
    e.engine.updateXMPMetadata(*doc, facts, Record(R"({"destinations":[{"width":100}]})"));
    SPdfObjRef ref;
    ASSERT_TRUE(doc->GetCatalog()->GetCatalogDict()->FetchRefWithKey("Metadata", ref));
    // PagesPdf puts the Metadata stream in object 3. The same number shows that the catalog was
    // not pointed at a new stream, and the text below that the old one was not rewritten in place.
    EXPECT_EQ(ref.mObjNum, 3);
    EXPECT_EQ(posttest::ReadMetadata(*doc).packet, "<x:xmpmeta junk");
}

} // namespace
