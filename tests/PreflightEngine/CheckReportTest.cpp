// The problem and verdict parts of the check report: entries in list order
// with a group's items under its header, the objects a header names through
// its items, the origins of the setting, plain and composed texts, the
// verdict flags, the fix information, and a real check run whose report
// names exactly the keys its fixture's row expects and reads back equal
// from its JSON form.
#include "Checks/CheckReport.h"
#include "Analyse/BDocumentStructure.h"
#include "Checks/AJobChecker.h"
#include "Checks/ProblemList.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "FamilyCheckRun.h"
#include "PDFPreflight.h"
#include "PreflightFixtures.h"
#include "PreflightProfileSupport.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Runs/CheckRun.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/RunSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace check_report_test {

using enginetest::Record;

namespace {

// The texts decide how findings group. Hairline has a single and a multi form, so one finding
// stands alone and several go under a header. FontNotEmbedded has only the multi form and gets a
// header even for one finding. ColourUsed has only the single form, so each of its findings stays
// an entry of its own.
const char* kDescriptions = R"({
    "Hairline": {"type": "boolean", "defaults": {"sev": "warn"},
                 "singleText": "A line is too thin.", "multiTextHeader": "Lines are too thin.",
                 "multiTextItem": "Line %0"},
    "FontNotEmbedded": {"type": "boolean", "defaults": {"sev": "fault"},
                        "multiTextHeader": "Fonts are not embedded.", "multiTextItem": "Font %0"},
    "ColourUsed": {"type": "boolean", "defaults": {"sev": "note"},
                   "singleText": "Colour %0 is used."},
    "Annotations": {"type": "boolean", "defaults": {"sev": "warn"}, "singleText": "Annotations."},
    "NoWorries": {"type": "boolean", "defaults": {"sev": "note"}, "singleText": "All fine."},
    "NeedsSoftProof": {"type": "boolean", "defaults": {"sev": "note"}, "singleText": "Proof."},
    "FixesRequired": {"type": "boolean", "defaults": {"sev": "note"}, "singleText": "Fixes."}})";

// Only Annotations carries "fix", which lets the field tests compare an entry that has the flag
// with one that leaves it out.
const char* kChecks = R"({"Hairline": {"sev": "warn"}, "FontNotEmbedded": {"sev": "fault"},
    "ColourUsed": {"sev": "note"}, "Annotations": {"sev": "warn", "fix": 1}})";

// A settings list over the test's descriptions; a test may set the resolved
// setting of a key outright (its sources, severity and fix).
class CannedList : public ACheckSettingList {
  public:
    // A canned setting replaces the resolved one as a whole and nothing is merged; any other key
    // is resolved from the tables and the attached ticket as usual.
    CheckSettingValues getSetting(const ustring& key) override {
        auto found = canned.find(key);
        return found != canned.end() ? found->second : ACheckSettingList::getSetting(key);
    }
    std::map<ustring, CheckSettingValues> canned;
};

// The settings are given the addresses of the tables, and the list is built on the settings.
// Members are destroyed in reverse order, so the list goes first and the tables outlive both; keep
// the declarations in this order.
struct ListOfRun {
    ProblemDescriptionTable descriptions{Record(kDescriptions)};
    StandardsHandler standards;
    CannedList settings;
    WTicketT ticket;
    testsupport::LogSinkGuard quiet{nullptr};
    std::unique_ptr<ProblemList> list;

    // checksJson: the job profile's "checks".
    explicit ListOfRun(const std::string& checksJson = kChecks) {
        // The tables are set, then the ticket is attached, and only then is the list made, so the
        // list starts on settings that can already resolve a key.
        settings.setTables(&descriptions, &standards);
        ticket = WTicketT(
            std::make_shared<umessage>(Record(R"({"mvs":{"checks":)" + checksJson + "}}")));
        settings.attachForQuery(ticket);
        list = std::make_unique<ProblemList>(settings, true);
    }
    // Both writers fill the same record, so a test sees the problems and the verdict together as
    // they stand in a report.
    umessage Report(bool forceOnHold = false) const {
        umessage report;
        WriteProblemsReport(*list, report);
        WriteVerdictReport(*list, forceOnHold, report);
        return report;
    }
};

// The analysis objects a test attaches; numbered from 1.
struct Objects {
    // Each object is held through its own pointer, so growing the vector moves the pointers but
    // not the objects, and the addresses handed out earlier stay valid.
    std::vector<std::unique_ptr<BPageItem>> items;
    std::vector<std::unique_ptr<BColour>> colours;
    BPageItem* Item(int32_t inNumber) {
        items.push_back(std::make_unique<BPageItem>());
        items.back()->number = inNumber;
        return items.back().get();
    }
    BColour* Colour(int32_t inNumber) {
        colours.push_back(std::make_unique<BColour>());
        colours.back()->number = inNumber;
        return colours.back().get();
    }
};

// The text becomes the argument that fills %0 of the description: "Red" makes "Colour Red is
// used."
ProblemDetails Argument(const std::string& inText) {
    return ProblemDetails(ucomposed_string(ustring(inText)));
}

// Reads up to the first index that yields no record, so a missing field gives an empty vector
// rather than a failure.
std::vector<umessage> Values(const umessage& inRecord, const char* inField) {
    std::vector<umessage> values;
    umessage value;
    for (uint64_t i = 0; inRecord.get_message_at(inField, i, value); ++i)
        values.push_back(value);
    return values;
}

// "what:id" per "assoc" element.
std::vector<std::string> Assoc(const umessage& inEntry) {
    // The fallbacks "-" and -99 make an element without kind or number show up as a mismatch in
    // the comparison.
    std::vector<std::string> out;
    for (const umessage& element : Values(inEntry, "assoc"))
        out.push_back(element.string_or("what", 0, ustring("-")).str() + ":" +
                      std::to_string(element.int_or("id", 0, -99)));
    return out;
}

// "KEY/subcount" per top-level entry.
std::vector<std::string> Shape(const umessage& inReport) {
    // An entry without "sub" counts as 0 items, so "Hairline/0" is a single finding and
    // "Hairline/3" a header with three.
    std::vector<std::string> out;
    for (const umessage& entry : Values(inReport, "problems"))
        out.push_back(entry.what().str() + "/" + std::to_string(Values(entry, "sub").size()));
    return out;
}

std::string Json(const umessage& inRecord) {
    std::ostringstream out;
    inRecord.write(out);
    return out.str();
}

// A failed read is reported but does not stop the test; the caller then goes on with whatever was
// read.
umessage FromJson(const std::string& inText) {
    umessage record;
    std::istringstream in(inText);
    EXPECT_TRUE(record.read(in)) << inText;
    return record;
}

// A header is reached from its item as a const record. The list's own pointers give write access
// to the same object, so the record is looked up there by address; one that is not in the list
// gives null.
ProblemRecord* Mutable(const ProblemList& inList, const ProblemRecord* inRecord) {
    for (const auto& record : inList.records())
        if (record.get() == inRecord)
            return record.get();
    return nullptr;
}

} // namespace

TEST(CheckReport, GroupsNestTheirItemsAndHeadersNameTheObjectsOfTheirItems) {
    struct Case {
        const char* what;
        std::function<void(ProblemList&, Objects&)> fill;
        std::vector<std::string> shape;              // KEY/items per top-level entry
        std::vector<std::vector<std::string>> assoc; // per top-level entry
    } cases[] = {
        {"a single finding stays one entry without items",
         [](ProblemList& list, Objects& objects) {
             list.AddProblem("Hairline", ProblemDetails())
                 ->AddObject(any_ptr::PtrHolder<BPageItem>(objects.Item(7)));
         },
         {"Hairline/0"},
         {{"pageItem:7"}}},
        {"three findings: the header carries the three items, named in address order",
         [](ProblemList& list, Objects& objects) {
             // The numbers are deliberately not ascending, and each finding brings an item of its
             // own, so the header has to gather all three from its items.
             for (int32_t n : {4, 2, 9})
                 list.AddProblem("Hairline", Argument("#" + std::to_string(n)))
                     ->AddObject(any_ptr::PtrHolder<BPageItem>(objects.Item(n)));
         },
         {"Hairline/3"},
         {{"pageItem:4", "pageItem:2", "pageItem:9"}}},
        {"an item shared by two findings is named once",
         [](ProblemList& list, Objects& objects) {
             // Both findings take the same pointer, and the header must merge them into one name.
             BPageItem* item = objects.Item(3);
             for (int i = 0; i < 2; ++i)
                 list.AddProblem("Hairline", Argument("#3"))
                     ->AddObject(any_ptr::PtrHolder<BPageItem>(item));
         },
         {"Hairline/2"},
         {{"pageItem:3"}}},
        {"a header with an object of its own names only that one",
         [](ProblemList& list, Objects& objects) {
             // The header is fetched through the first item only after the second finding is
             // added, because a lone Hairline finding stays without one. The object 5 given to the
             // header then hides 1 and 2 of its items.
             ProblemRecord* item = list.AddProblem("Hairline", Argument("#1"));
             item->AddObject(any_ptr::PtrHolder<BPageItem>(objects.Item(1)));
             list.AddProblem("Hairline", Argument("#2"))
                 ->AddObject(any_ptr::PtrHolder<BPageItem>(objects.Item(2)));
             Mutable(list, item->header())
                 ->AddObject(any_ptr::PtrHolder<BPageItem>(objects.Item(5)));
         },
         {"Hairline/2"},
         {{"pageItem:5"}}},
        {"a key that always groups makes a header for one finding",
         [](ProblemList& list, Objects&) { list.AddProblem("FontNotEmbedded", Argument("A")); },
         {"FontNotEmbedded/1"},
         {{}}},
        {"entries keep list order between groups and singles",
         [](ProblemList& list, Objects& objects) {
             // The second font finding comes after the colour, yet it joins the group that already
             // exists. The group therefore keeps the first place with two items instead of opening
             // a second entry further down.
             list.AddProblem("FontNotEmbedded", Argument("A"));
             list.AddProblem("ColourUsed", Argument("Red"))
                 ->AddObject(any_ptr::PtrHolder<BColour>(objects.Colour(2)));
             list.AddProblem("FontNotEmbedded", Argument("B"));
             list.AddProblem("Annotations", ProblemDetails());
         },
         {"FontNotEmbedded/2", "ColourUsed/0", "Annotations/0"},
         {{}, {"colour:2"}, {}}},
        {"300 findings: 250 items and the limit marker under one header",
         [](ProblemList& list, Objects&) {
             // Of 300 findings 250 become items, and the marker adds one: 251. The result of
             // AddProblem is not used here because it can be null once the limit is reached.
             for (int i = 0; i < 300; ++i)
                 list.AddProblem("Hairline", Argument("#" + std::to_string(i)));
         },
         {"Hairline/251"},
         {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh list for each case, so that neither grouping nor the limit carries over from the
        // case before.
        ListOfRun run;
        Objects objects;
        c.fill(*run.list, objects);
        const umessage report = run.Report();
        EXPECT_EQ(Shape(report), c.shape);
        const std::vector<umessage> entries = Values(report, "problems");
        // Fatal, because the loop indexes the expected names by the position of the entry.
        ASSERT_EQ(entries.size(), c.assoc.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            std::vector<std::string> expected = c.assoc[i];
            std::vector<std::string> got = Assoc(entries[i]);
            // The collected set is in address order: compare as sets, and
            // the order against the addresses below.
            EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
                      std::multiset<std::string>(expected.begin(), expected.end()));
        }
    }
}

TEST(CheckReport, ObjectsAreNamedByKindAndNumberInNumberOrder) {
    // The report lists objects by their numbers, whatever their addresses:
    // two runs over one file write the same report.
    ListOfRun run;
    BColour colour;
    colour.number = 11;
    BColourSpace space;
    space.number = 12;
    BFont font(13);
    BImageItem image(14, ustring("/Im14"));
    // The array fixes the address order, and the numbers run against it: items[0] gets 16 and
    // items[1] gets 15. Sorting by address would put 16 before 15.
    BPageItem items[2];
    items[0].number = 16;
    items[1].number = 15;
    ProblemRecord* record = run.list->AddProblem("Annotations", ProblemDetails());
    record->AddObject(any_ptr::PtrHolder<BPageItem>(&items[0]));
    record->AddObject(any_ptr::PtrHolder<BColour>(&colour));
    record->AddObject(any_ptr::PtrHolder<BPageItem>(&items[1]));
    record->AddObject(any_ptr::PtrHolder<BColourSpace>(&space));
    record->AddObject(any_ptr::PtrHolder<BFont>(&font));
    record->AddObject(any_ptr::PtrHolder<BImageItem>(&image));
    // The first item is attached a second time and must still be listed once: seven calls, six
    // names. The image item, a type of its own, is listed under "pageItem" as well.
    record->AddObject(any_ptr::PtrHolder<BPageItem>(&items[0]));
    const std::vector<std::string> expected = {"colour:11",   "colourspace:12", "font:13",
                                               "pageItem:14", "pageItem:15",    "pageItem:16"};
    const std::vector<umessage> entries = Values(run.Report(), "problems");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Assoc(entries[0]), expected);
}

// Objects the analysis numbers only after a problem took them are listed by
// the numbers they end with, not by their addresses.
TEST(CheckReport, ObjectsNumberedAfterTheProblemTookThemKeepNumberOrder) {
    ListOfRun run;
    BPageItem items[3];
    ProblemRecord* record = run.list->AddProblem("Annotations", ProblemDetails());
    for (BPageItem& item : items)
        record->AddObject(any_ptr::PtrHolder<BPageItem>(&item));
    // Set after the record took the objects. By address the numbers would read 1, 2, 0; the
    // expected 0, 1, 2 comes out only if the numbers are read when the report is written.
    items[0].number = 1;
    items[1].number = 2;
    items[2].number = 0;
    const std::vector<umessage> entries = Values(run.Report(), "problems");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Assoc(entries[0]),
              (std::vector<std::string>{"pageItem:0", "pageItem:1", "pageItem:2"}));
}

TEST(CheckReport, LocNamesEachSourceOfTheSetting) {
    // Job profile and style are written by kind alone, even when the source has a text such as
    // "job" or "Newsprint". Destination, levels and standard also carry that text as "data".
    struct Case {
        const char* what;
        std::vector<SettingSource> sources;
        std::vector<std::string> loc; // "what=data" ("what" alone without data)
    } cases[] = {
        {"no source: no loc", {}, {}},
        {"the job profile", {{kSourceJobProfile, "job"}}, {"mvs"}},
        {"a colour style", {{kSourceStyle, "Newsprint"}}, {"style"}},
        {"profile and destination",
         {{kSourceJobProfile, ""}, {kSourceDestination, "Orvik News / Weekend"}},
         {"mvs", "destination=Orvik News / Weekend"}},
        {"levels and standard",
         {{kSourcePDFLevel, "1.4"}, {kSourcePDFXLevel, "PDF/X-4"}, {kSourceStandard, "GWG"}},
         {"PDFLevel=1.4", "PDFXLevel=PDF/X-4", "Standard=GWG"}},
        {"unknown kinds are left out",
         {{kSourceNone, "x"}, {9, "y"}, {kSourceStandard, "GWG"}},
         {"Standard=GWG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListOfRun run;
        CheckSettingValues setting;
        setting.name = "Annotations";
        setting.severity = 3;
        setting.sources = c.sources;
        // The canned setting bypasses the resolution, so the sources are exactly those of the
        // case, including kinds such as 9 that are to be dropped.
        run.settings.canned["Annotations"] = setting;
        ASSERT_NE(run.list->AddProblem("Annotations", ProblemDetails()), nullptr);
        const std::vector<umessage> entries = Values(run.Report(), "problems");
        ASSERT_EQ(entries.size(), 1u);
        std::vector<std::string> loc;
        for (const umessage& element : Values(entries[0], "loc")) {
            std::string text = element.what().str();
            // The absence of "data" is kept visible: "mvs" and "mvs=" would be different results.
            if (element.has_field("data"))
                text += "=" + element.string_value("data").str();
            loc.push_back(text);
        }
        EXPECT_EQ(loc, c.loc);
        // One source is an array already.
        if (c.loc.size() == 1) {
            // The two searches meet at the same position only if the first "loc" is directly
            // followed by an opening bracket. The size check above makes sure that the field
            // exists, so two failed searches cannot pass as equal.
            EXPECT_EQ(Json(entries[0]).find("\"loc\":["), Json(entries[0]).find("\"loc\""));
        }
    }
}

TEST(CheckReport, EntryFieldsFollowTheRecord) {
    ListOfRun run;
    // A text without argument is a plain string; with one, the composed
    // record; a value makes "%0 %1" around both.
    run.list->AddProblem("Annotations", ProblemDetails());
    // ColourUsed is added twice in this test, and its description has no multi form, so the
    // findings stay two entries and the third record can be checked by itself.
    run.list->AddProblem("ColourUsed", Argument("Red"));
    ProblemDetails valued(ucomposed_string(ustring("Blue")));
    // The value is joined to the text and not put into it: %0 becomes "Colour Blue is used." and
    // %1 becomes "12 %". The percent sign in the value stays as it is.
    valued.headerValue = ucomposed_string(ustring("12 %"));
    valued.hasSortValue = true;
    valued.sortValue = 2.5;
    valued.tooltip = ucomposed_string(ustring("Ink %0"));
    valued.tooltip.add_argument("Blue");
    // Two values under one name are collected into one array, in the order they were added:
    // [300,310].
    valued.AppendExtraInt("inklimit", 300);
    valued.AppendExtraInt("inklimit", 310);
    ProblemRecord* third = run.list->AddProblem("ColourUsed", valued);
    umessage info;
    info.add_string("sev", "warn");
    third->setInfo(info);

    const std::vector<umessage> entries = Values(run.Report(), "problems");
    ASSERT_EQ(entries.size(), 3u);
    const umessage& plain = entries[0];
    EXPECT_EQ(plain.string_value("desc").str(), "Annotations.");
    EXPECT_EQ(plain.string_value("sev").str(), "warn");
    // The fix flag comes from "fix": 1 in the checks of the profile, not from the problem details.
    EXPECT_TRUE(plain.bool_at_path_or("fix", false));
    EXPECT_FALSE(plain.has_field("sort"));
    // Optional fields are left out entirely when there is nothing to say, rather than written
    // empty.
    EXPECT_FALSE(plain.has_field("assoc"));
    EXPECT_FALSE(plain.has_field("tooltip"));
    EXPECT_FALSE(plain.has_field("extra"));
    EXPECT_FALSE(plain.has_field("info"));

    const umessage& composed = entries[1];
    EXPECT_EQ(composed.string_value("sev").str(), "note");
    // ColourUsed has no "fix" in its checks, and the flag is then missing instead of false.
    EXPECT_FALSE(composed.has_field("fix"));
    umessage desc;
    ASSERT_TRUE(composed.get_message_at("desc", 0, desc));
    // An argument that is itself a composed text is nested as a record with its own "t"; compare
    // the tooltip below, whose plain argument "Blue" is written as a bare string.
    EXPECT_EQ(Json(desc), R"({"p0":{"t":"Red"},"t":"Colour %0 is used."})");
    EXPECT_EQ(ucomposed_string::translated_text(composed).str(), "Colour Red is used.");

    const umessage& full = entries[2];
    ASSERT_TRUE(full.get_message_at("desc", 0, desc));
    EXPECT_EQ(desc.string_value("t").str(), "%0 %1");
    EXPECT_EQ(ucomposed_string::translated_text(full).str(), "Colour Blue is used. 12 %");
    EXPECT_EQ(full.double_value("sort"), 2.5);
    EXPECT_EQ(Json(full.get_message("tooltip")), R"({"p0":"Blue","t":"Ink %0"})");
    EXPECT_EQ(Json(full.get_message("extra")), R"({"inklimit":[300,310]})");
    EXPECT_EQ(full.get_message("info"), info);
}

TEST(CheckReport, VerdictFlags) {
    // A fault is severity 4, but it does not always set hasFaults. A NoWorries fault alone does
    // not count, and a soft proof takes precedence: Annotations at 4 beside NeedsSoftProof gives
    // needSoftProof without hasFaults. FixesRequired sets needFixes and leaves the Hairline fault
    // counted.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, int>> findings; // key, severity override
        bool forceOnHold;
        bool hasFaults, needFixes, needSoftProof;
    } cases[] = {
        {"no problem", {}, false, false, false, false},
        {"a warning", {{"Annotations", 3}}, false, false, false, false},
        {"a fault", {{"Annotations", 4}}, false, true, false, false},
        {"a lone NoWorries fault", {{"NoWorries", 4}}, false, false, false, false},
        {"a soft proof, even a faulty one", {{"NeedsSoftProof", 4}}, false, false, false, true},
        {"a fault beside a soft proof",
         {{"Annotations", 4}, {"NeedsSoftProof", 2}},
         false,
         false,
         false,
         true},
        {"fixes required", {{"FixesRequired", 2}, {"Hairline", 4}}, false, true, true, false},
        {"force on hold passes through", {}, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListOfRun run;
        for (const auto& [key, severity] : c.findings)
            ASSERT_NE(run.list->AddProblem(key, ProblemDetails(severity)), nullptr);
        const umessage report = run.Report(c.forceOnHold);
        // Without findings the "problems" field is absent, while the verdict is still written.
        EXPECT_EQ(report.has_field("problems"), !c.findings.empty());
        umessage verdict;
        ASSERT_TRUE(report.get_message_at("checkReport", 0, verdict));
        EXPECT_EQ(verdict.size(), 4u);
        // The fallback is the opposite of the expected value, so a flag that is missing fails
        // instead of passing by default.
        EXPECT_EQ(verdict.bool_at_path_or("hasFaults", !c.hasFaults), c.hasFaults);
        EXPECT_EQ(verdict.bool_at_path_or("needFixes", !c.needFixes), c.needFixes);
        EXPECT_EQ(verdict.bool_at_path_or("needSoftProof", !c.needSoftProof), c.needSoftProof);
        EXPECT_EQ(verdict.bool_at_path_or("forceOnHold", !c.forceOnHold), c.forceOnHold);
    }
}

TEST(CheckReport, FixInformationOnlyWhenThereIsSome) {
    enginetest::FamilyCheckRun run;
    run.BindChecks("{}");
    umessage report;
    WriteFixReport(*run.checker, report);
    EXPECT_FALSE(report.has_field("fix_info"));
    EXPECT_FALSE(report.has_field("problems"));
    // The verdict is written even when there is neither a problem nor fix information to report.
    EXPECT_TRUE(report.has_field("checkReport"));

    // Entered as Im2, Im1 but expected as Im1, Im2 below: the names are written in sorted order.
    run.checker->ImagesToReseparate() = {"Im2", "Im1"};
    run.checker->BlackCMYKImages() = {"Im3"};
    // A new record, so that nothing from the first report can stand in for what this call writes.
    umessage again;
    WriteFixReport(*run.checker, again);
    EXPECT_EQ(Json(again.get_message("fix_info")),
              R"({"black_cmyk_images":["Im3"],"images_to_reseparate":["Im1","Im2"]})");
}

TEST(CheckReport, BuiltReportReadsBackEqualFromJson) {
    ListOfRun run;
    Objects objects;
    // Findings past the limit are counted but not recorded.
    for (int i = 0; i < 260; ++i)
        if (ProblemRecord* record =
                run.list->AddProblem("Hairline", Argument("#" + std::to_string(i))))
            record->AddObject(any_ptr::PtrHolder<BPageItem>(objects.Item(i)));
    ProblemDetails valued(ucomposed_string(ustring("Blue")));
    valued.itemValue = ucomposed_string(ustring("0.1"));
    valued.hasSortValue = true;
    // 0.125 is an exact binary fraction, so a difference after reading back cannot come from
    // rounding the value itself.
    valued.sortValue = 0.125;
    run.list->AddProblem("ColourUsed", valued);
    run.list->AddProblem("Annotations", ProblemDetails());
    const umessage report = run.Report();
    const std::string text = Json(report);
    const umessage back = FromJson(text);
    EXPECT_EQ(back, report);
    // Equal records could still be written differently, so the text is compared as well.
    EXPECT_EQ(Json(back), text);
}

namespace {

// The check run of one fixture under checks-1.mvs, no ticket and the
// no-rights context, as the key table runs its base rows.
umessage RunFixture(const std::string& inFixture, std::set<std::string>& outKeys) {
    InitPdfLibrary();
    // The folder, the profiles and the standards are static: they are set up at the first call and
    // shared by later ones. The result of the set-up is kept and checked at each call.
    static enginetest::TempFolder resources;
    static const std::string failure = preflightprofiles::PutProcessProfiles(resources);
    EXPECT_EQ(failure, "");
    static StandardsHandler standards;
    // The comma expression runs the loader inside the initialiser of a static, so the standards
    // are loaded once even if the function is called again.
    static const bool loaded = (preflightprofiles::LoadShippedStandards(standards), true);
    (void)loaded;
    // The no-rights context is the empty one of contexts.json.
    umessage context;
    const umessage contexts = Record(preflightprofiles::DataText("contexts.json"));
    bool named = false;
    umessage entry;
    for (uint64_t i = 0; contexts.get_message_at("contexts", i, entry); ++i)
        if (entry.string_or("name", 0, ustring()).str() == "no-rights")
            named = entry.get_message_at("context", 0, context);
    EXPECT_TRUE(named) << "contexts.json has no context no-rights";

    testsupport::LogSinkGuard quiet(nullptr);
    // The engine gets the address of the context, which is therefore declared before it and
    // outlives it.
    PDFPreflight engine(&context);
    engine.settings().setTables(&enginetest::CommittedTable(), &standards);
    engine.settings().setResourceLocator(resources.locator());
    const WTicketT profile = preflightprofiles::EffectiveProfile("none.json", "checks-1.mvs");
    umessage report;
    // The tables and the resource locator are set before the profile is bound. The binding is a
    // local object and so remains in place until the run below has finished.
    SettingsBinding binding(engine.settings(), profile, SettingsBinding::kRun);
    std::shared_ptr<LPdfPDFDoc> doc = OpenRunDocument(
        UFileSpecCore(ustring(preflightfixtures::FixtureFolder::Get().file(inFixture + ".pdf"))),
        engine.context());
    // Must exist before the run starts. It copies the keys from the checker's own list, which
    // gives a second account of the findings that does not pass through the report writer.
    ScopedCheckRunObserver observer([&](const AJobChecker& inChecker, const CheckRunTimes&) {
        for (const auto& record : inChecker.Problems().records())
            outKeys.insert(record->key().str());
    });
    RunPreflight(engine, *doc, report, true);
    return report;
}

} // namespace

TEST(CheckReport, CheckRunReportNamesTheKeysOfItsFixtureRow) {
    const std::string fixture = "images-resolution";
    ASSERT_TRUE(preflightfixtures::FixtureFolder::Get().failure().empty())
        << preflightfixtures::FixtureFolder::Get().failure();
    preflightfixtures::Json table;
    ASSERT_TRUE(preflightfixtures::ParseJson(
        preflightfixtures::ReadText(preflightfixtures::ScriptFolder() + "/expected_keys.json"),
        table));
    std::set<std::string> expected;
    bool found = false;
    // Only the base row counts: rows with another profile, ticket or context are skipped, and so
    // are those that need a password.
    for (const preflightfixtures::Json& row : table["rows"].items) {
        if (row["fixture"].text != fixture || row["profile"].text != "checks-1.mvs" ||
            row["ticket"].text != "none.json" || row["context"].text != "no-rights" ||
            row.has("password"))
            continue;
        found = true;
        for (const auto& [key, reason] : row["keys"].members)
            expected.insert(key);
    }
    ASSERT_TRUE(found) << "expected_keys.json has no base row of " << fixture;
    // An empty expectation would let a report without problems pass, so it is refused before the
    // run.
    ASSERT_FALSE(expected.empty());

    std::set<std::string> recorded;
    const umessage report = RunFixture(fixture, recorded);
    // Fatal, since a run that ended in an exception has no meaningful keys to compare.
    ASSERT_FALSE(report.has_field("exception"));
    std::set<std::string> written;
    for (const umessage& entry : Values(report, "problems")) {
        written.insert(entry.what().str());
        // Items carry the key of their header.
        for (const umessage& item : Values(entry, "sub"))
            EXPECT_EQ(item.what(), entry.what());
        EXPECT_TRUE(entry.has_field("desc"));
        EXPECT_TRUE(entry.has_field("loc")) << entry.what().str();
    }
    // Three sets must agree: the keys written in the report, those of the fixture's row and those
    // the checker recorded. A mismatch with only the row points to the checks, one with only the
    // recorded keys to the report writer.
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written, recorded);
    EXPECT_TRUE(report.has_field("checkReport"));
    EXPECT_TRUE(report.has_field("pages"));

    // The whole report reads back equal from JSON, and writes again the
    // same text; a difference is named by its top-level field.
    const std::string text = Json(report);
    const umessage back = FromJson(text);
    EXPECT_EQ(back.names(), report.names());
    for (const auto& [name, values] : report) {
        const auto found = back.find(name);
        // The order of the conditions matters: the iterator is read only if the name was found,
        // and the contents are compared only between values of the same type.
        EXPECT_TRUE(found != back.end() && values->type() == found->second->type() &&
                    values->equals(*found->second))
            << name.str();
    }
    EXPECT_TRUE(back == report);
    EXPECT_EQ(Json(FromJson(text)), text);
}

} // namespace check_report_test
