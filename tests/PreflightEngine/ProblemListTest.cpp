// The problem list of a run: severity and fix value from the resolved setting
// in a check run and in the re-check of a fixed file, ignored findings, the
// print-area cap, groups with their limit, the questions that end a run, and
// the work a list does per finding.
#include "Checks/ProblemList.h"
#include "Checks/CheckIdentifiers.h"
#include "EngineTestSupport.h"
#include "Settings/BCheckSettingList.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

using enginetest::Record;

namespace {

// The texts decide how findings group. Hairline has a single text and a header, so it can start
// single and group later; FontNotEmbedded has no single text; Annotations has no header.
// OutOfPrintArea defaults to note, which caps findings outside the print area at 2 unless a job
// sets something else.
const char* kDescriptions = R"({
    "Hairline": {"type": "boolean", "defaults": {"sev": "warn"},
                 "singleText": "A line is too thin.", "multiTextHeader": "Lines are too thin.",
                 "multiTextItem": "Line"},
    "FontNotEmbedded": {"type": "boolean", "defaults": {"sev": "fault"},
                        "multiTextHeader": "Fonts are not embedded.", "multiTextItem": "Font"},
    "ResTooLowContone": {"type": "limitsLow", "defaults": {"sev": "fault", "fault": 150},
                         "singleText": "Resolution too low."},
    "MaxFlatness": {"type": "limitsHigh", "defaults": {"sev": "warn", "warn": 5},
                    "singleText": "Flatness too high."},
    "PDFMultiPage": {"type": "boolean", "defaults": {"sev": "note"},
                     "singleText": "The document has several pages."},
    "OutOfPrintArea": {"type": "boolean", "defaults": {"sev": "note"}},
    "Annotations": {"type": "boolean", "min_sev": "note", "defaults": {"sev": "warn"},
                    "singleText": "Annotations."},
    "NoWorries": {"type": "boolean", "defaults": {"sev": "fault"}, "singleText": "All fine."},
    "FixesRequired": {"type": "boolean", "defaults": {"sev": "note"}, "singleText": "Fixes."}})";

// A settings list over the test's descriptions that counts what it is asked
// and answers canned records where a test sets them.
class CountingList : public ACheckSettingList {
  public:
    CheckSettingValues getSetting(const ustring& key) override {
        // The count goes up for canned answers too, so it shows how often the list asks, not how
        // often a setting is really resolved.
        ++asked;
        auto found = canned.find(key);
        return found != canned.end() ? found->second : ACheckSettingList::getSetting(key);
    }
    int asked = 0;
    std::map<ustring, CheckSettingValues> canned;
};

// Holds what a problem list needs for one run. The settings get the addresses of the tables and
// the list is made from the settings, so the members are declared in that order and the list is
// destroyed before what it was built on.
struct ListOfRun {
    ProblemDescriptionTable descriptions;
    StandardsHandler standards;
    CountingList settings;
    WTicketT ticket;
    testsupport::LogSinkGuard quiet{nullptr}; // no colour-style profiles here
    std::unique_ptr<ProblemList> list;

    // checksJson: the job profile's "checks".
    ListOfRun(const std::string& checksJson, bool initialRun,
              const char* descriptionJson = kDescriptions)
        : descriptions(Record(descriptionJson)) {
        settings.setTables(&descriptions, &standards);
        // The job's checks sit under "mvs" in the ticket. Passing "{}" leaves a key to the
        // defaults of its description: Hairline then resolves to warn, 3, without a fix.
        ticket = WTicketT(
            std::make_shared<umessage>(Record(R"({"mvs":{"checks":)" + checksJson + "}}")));
        settings.attachForQuery(ticket);
        list = std::make_unique<ProblemList>(settings, initialRun);
    }
};

// A severity given here replaces the one from the setting. Zero means that none is given, which
// other tests use to mix both kinds in one table.
ProblemDetails Override(int severity) {
    return ProblemDetails(severity);
}

} // namespace

// The severity starts from the override or else from the setting. In the re-check, a problem whose
// fix was wanted is still there, so it becomes a fault with fix 0, unless an override or noFix
// speaks against it. A limit check loses its fix below a warning, and then ignore, 1, without a
// fix leaves no record. For example, Hairline at ignore with fix 1 is kept at 1 in the check run
// and turns into 4 in the re-check.
TEST(ProblemList, SeverityAndFixInCheckRunAndRecheck) {
    struct Case {
        const char* name;
        const char* checks;
        bool initialRun;
        const char* key;
        ProblemDetails details;
        bool recorded;
        int severity;
        int fix;
    } cases[] = {
        {"wanted fixed, check run",
         R"({"Hairline":{"sev":"warn","fix":1}})",
         true,
         "Hairline",
         {},
         true,
         3,
         1},
        {"wanted fixed, re-check: a fault",
         R"({"Hairline":{"sev":"warn","fix":1}})",
         false,
         "Hairline",
         {},
         true,
         4,
         0},
        {"multi-page keeps its fix in the re-check",
         R"({"PDFMultiPage":{"sev":"warn","fix":1}})",
         false,
         "PDFMultiPage",
         {},
         true,
         3,
         1},
        {"multi-page in the check run",
         R"({"PDFMultiPage":{"sev":"warn","fix":1}})",
         true,
         "PDFMultiPage",
         {},
         true,
         3,
         1},
        {"ignored without fix",
         R"({"Hairline":{"sev":"ignore"}})",
         true,
         "Hairline",
         {},
         false,
         0,
         0},
        {"ignored but fixed",
         R"({"Hairline":{"sev":"ignore","fix":1}})",
         true,
         "Hairline",
         {},
         true,
         1,
         1},
        {"ignored but fixed, re-check",
         R"({"Hairline":{"sev":"ignore","fix":1}})",
         false,
         "Hairline",
         {},
         true,
         4,
         0},
        {"ignored limit check drops its fix",
         R"({"ResTooLowContone":{"sev":"ignore","fix":1}})",
         true,
         "ResTooLowContone",
         {},
         false,
         0,
         0},
        {"limitsLow below a warning drops its fix",
         R"({"ResTooLowContone":{"sev":"fault","fix":1,"fault":150}})", true, "ResTooLowContone",
         Override(2), true, 2, 0},
        {"limitsHigh below a warning drops its fix",
         R"({"MaxFlatness":{"sev":"warn","fix":1,"warn":5}})", true, "MaxFlatness", Override(2),
         true, 2, 0},
        {"a boolean check keeps its fix below a warning", R"({"Hairline":{"sev":"warn","fix":1}})",
         true, "Hairline", Override(2), true, 2, 1},
        {"override wins in the re-check", R"({"Hairline":{"sev":"warn","fix":1}})", false,
         "Hairline", Override(2), true, 2, 0},
        {"noFix: no fix, and no fault in the re-check", R"({"Hairline":{"sev":"warn","fix":1}})",
         false, "Hairline",
         [] {
             // No constructor used here sets noFix, so a small function builds the value in place.
             // The severity stays at the setting's 3, since without a fix there is nothing that
             // could have failed.
             ProblemDetails d;
             d.noFix = true;
             return d;
         }(),
         true, 3, 0},
        {"no setting, no override: nothing", R"({})", true, "NotDescribed", {}, false, 0, 0},
        {"no setting, override 1: nothing", R"({})", true, "NotDescribed", Override(1), false, 0,
         0},
        {"no setting, override 3", R"({})", true, "NotDescribed", Override(3), true, 3, 0},
        {"description default", R"({})", true, "Hairline", {}, true, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListOfRun run(c.checks, c.initialRun);
        ProblemRecord* r = run.list->AddProblem(ustring(c.key), c.details);
        // A finding that is not recorded gives a null pointer, and the test must stop here on a
        // mismatch because the record is used below.
        ASSERT_EQ(r != nullptr, c.recorded);
        EXPECT_EQ(run.list->size(), c.recorded ? 1u : 0u);
        if (!r)
            continue;
        EXPECT_EQ(r->severity(), c.severity);
        EXPECT_EQ(r->fix(), c.fix);
        EXPECT_EQ(r->role(), kProblemSingle);
        EXPECT_EQ(r->key(), c.key);
        // The flag moves to the record and is cleared in the stored details, so that it plays no
        // part when details are compared for distinct findings.
        EXPECT_EQ(r->noFix(), c.details.noFix);
        EXPECT_FALSE(r->details().noFix);
    }
}

// The severity outside the print area is the lower of the finding's own and that of
// OutOfPrintArea. A fault, 4, under a note, 2, becomes 2; a note under a fault stays 2; and under
// ignore even a fault falls to 1 and leaves no record. Without a setting for the print area there
// is no cap.
TEST(ProblemList, OutsideThePrintArea) {
    struct Case {
        const char* name;
        const char* checks;
        const char* descriptions;
        ProblemDetails details;
        bool recorded;
        int severity;
    } cases[] = {
        {"capped at the print-area severity", R"({"OutOfPrintArea":{"sev":"note"}})", kDescriptions,
         Override(4), true, 2},
        {"ignored outside the print area",
         R"({"OutOfPrintArea":{"sev":"ignore"},"Hairline":{"sev":"fault"}})",
         kDescriptions,
         {},
         false,
         0},
        {"a lower severity stays",
         R"({"OutOfPrintArea":{"sev":"fault"},"Hairline":{"sev":"note"}})",
         kDescriptions,
         {},
         true,
         2},
        {"no print-area setting: no cap",
         R"({})",
         R"({"Hairline":{"type":"boolean","defaults":{"sev":"fault"}}})",
         {},
         true,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListOfRun run(c.checks, true, c.descriptions);
        // The last argument marks the finding as lying outside the print area.
        ProblemRecord* r = run.list->AddProblem(checkid::Hairline, c.details, true);
        ASSERT_EQ(r != nullptr, c.recorded);
        if (r)
            EXPECT_EQ(r->severity(), c.severity);
    }
}

// A group holds 250 items. Finding 251 still gets a record, but as the marker that the limit is
// reached, and the rest return null while the header goes on counting them. That makes 250 items,
// one header and one marker, 252 records for 300 findings.
TEST(ProblemList, ThreeHundredFindingsMakeOneBoundedGroup) {
    ListOfRun run(R"({"Hairline":{"sev":"warn"}})", true);
    for (int i = 1; i <= 300; ++i) {
        // One dropped finding is a fault: it still raises the header.
        ProblemDetails details(i == 280 ? 4 : 0);
        details.arguments.emplace_back(ustring("#%0").arg_int(i));
        details.headerValue = ucomposed_string(ustring("H"));
        details.itemValue = ucomposed_string(ustring("I"));
        ProblemRecord* r = run.list->AddProblem(checkid::Hairline, details);
        EXPECT_EQ(r != nullptr, i <= 251) << i;
    }
    const auto& records = run.list->records();
    ASSERT_EQ(records.size(), 252u);
    // The header is inserted when the second finding arrives, after the first record. Finding 1
    // therefore stays at index 0, the header takes index 1, and finding 2 lands at index 2. From
    // there on the index equals the number of the finding, up to the marker at 251.
    const ProblemRecord& first = *records[0];
    const ProblemRecord& header = *records[1];
    const ProblemRecord& marker = *records[251];
    // The first finding was a single record and became the first item; the
    // header follows it. The header shows the group's value, each item its
    // own.
    EXPECT_EQ(first.role(), kProblemGroupItem);
    EXPECT_EQ(header.role(), kProblemGroupHeader);
    EXPECT_EQ(header.count(), 300);
    EXPECT_EQ(header.severity(), 4);
    // A header belongs to no group itself, so its own link is null, while items and the marker
    // point to it.
    EXPECT_EQ(header.header(), nullptr);
    EXPECT_EQ(header.details().headerValue.text, "H");
    EXPECT_TRUE(header.details().itemValue.text.empty());
    // The samples take the first item, which began as a single record and had to be changed
    // afterwards, the first two added straight to the group, and the last one before the limit.
    for (size_t i : {size_t(0), size_t(2), size_t(3), size_t(250)}) {
        EXPECT_TRUE(records[i]->details().headerValue.text.empty()) << i;
        EXPECT_EQ(records[i]->details().itemValue.text, "I") << i;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        if (i == 1)
            continue;
        EXPECT_EQ(records[i]->header(), &header) << i;
        // The header carries the highest severity of its group, so a reader who sees only the
        // header is not misled about what lies below it.
        EXPECT_LE(records[i]->severity(), header.severity()) << i;
        EXPECT_EQ(records[i]->role(), i == 251 ? kProblemLimitMarker : kProblemGroupItem) << i;
    }
    EXPECT_EQ(records[250]->details().arguments[0].text, "#250");
    // The marker is a note although the finding that caused it was a warning; it keeps that
    // finding's argument, "#251".
    EXPECT_EQ(marker.severity(), 2);
    EXPECT_EQ(marker.details().arguments[0].text, "#251");
}

// A group needs a header text and no alternate text. Given those, it starts with the first finding
// when the caller asks for it or when there is no single text to show, and otherwise with the
// second. A group that starts at once has its header in front; one made from a single record has
// it behind that record.
TEST(ProblemList, WhenFindingsGroup) {
    struct Case {
        const char* name;
        const char* key;
        int findings;
        bool alwaysGroup;
        int alternateText;
        std::vector<int> roles;
    } cases[] = {
        {"one finding stays single", "Hairline", 1, false, 0, {kProblemSingle}},
        {"always group: header first",
         "Hairline",
         1,
         true,
         0,
         {kProblemGroupHeader, kProblemGroupItem}},
        {"no single text: always a group",
         "FontNotEmbedded",
         1,
         false,
         0,
         {kProblemGroupHeader, kProblemGroupItem}},
        {"no single text, two findings",
         "FontNotEmbedded",
         2,
         false,
         0,
         {kProblemGroupHeader, kProblemGroupItem, kProblemGroupItem}},
        {"an alternate text is never grouped",
         "Hairline",
         3,
         false,
         1,
         {kProblemSingle, kProblemSingle, kProblemSingle}},
        {"no header text: never grouped",
         "Annotations",
         2,
         false,
         0,
         {kProblemSingle, kProblemSingle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListOfRun run("{}", true);
        for (int i = 0; i < c.findings; ++i) {
            ProblemDetails details;
            details.alwaysGroup = c.alwaysGroup;
            details.alternateText = c.alternateText;
            ASSERT_NE(run.list->AddProblem(ustring(c.key), details), nullptr);
        }
        std::vector<int> roles;
        for (const auto& record : run.list->records())
            roles.push_back(record->role());
        EXPECT_EQ(roles, c.roles);
        // The header counts the findings, not the records, so one finding gives two records and a
        // count of 1.
        if (roles.front() == kProblemGroupHeader)
            EXPECT_EQ(run.list->records().front()->count(), c.findings);
    }
}

TEST(ProblemList, LeastSeverityOfTheDescription) {
    // A setting whose severity is 0 (none) takes the description's least
    // severity.
    ListOfRun run("{}", true);
    // The ticket cannot bring about this case, since an unset key would resolve to the default of
    // its description, warn. The canned record has a name only, and the 2 expected below comes
    // from the "min_sev" of Annotations, note.
    CheckSettingValues none;
    none.name = checkid::Annotations;
    run.settings.canned[checkid::Annotations] = none;
    ProblemRecord* r = run.list->AddKey(checkid::Annotations);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->severity(), 2);
}

// The three questions leave out certain keys: NoWorries never makes a fault even at severity 4,
// and a document of several pages does not count as fixable although its record keeps fix 1.
// FixesRequired is asked for by its key, and a plain note of it is enough.
TEST(ProblemList, QuestionsThatEndARun) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> findings; // key, override
        const char* checks;
        bool fault, fixable, fixesRequired;
    } cases[] = {
        {"only NoWorries is no fault", {{"NoWorries", 4}}, "{}", false, false, false},
        {"a fault", {{"NoWorries", 4}, {"Hairline", 4}}, "{}", true, false, false},
        {"only multi-page is not fixable",
         {{"PDFMultiPage", 0}},
         R"({"PDFMultiPage":{"sev":"warn","fix":1}})",
         false,
         false,
         false},
        {"a fixable finding",
         {{"PDFMultiPage", 0}, {"Hairline", 0}},
         R"({"PDFMultiPage":{"sev":"warn","fix":1},"Hairline":{"sev":"warn","fix":1}})",
         false,
         true,
         false},
        {"fixes required", {{"FixesRequired", 0}}, "{}", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListOfRun run(c.checks, true);
        // An override of 0 leaves the severity to the job's checks, which the fixable cases need
        // to get their fix value.
        for (const auto& [key, severity] : c.findings)
            ASSERT_NE(run.list->AddProblem(ustring(key), ProblemDetails(severity)), nullptr);
        EXPECT_EQ(run.list->HasProblemAtLeast(4), c.fault);
        EXPECT_EQ(run.list->HasFixableProblem(), c.fixable);
        EXPECT_EQ(run.list->HasFixesRequired(), c.fixesRequired);
    }
}

TEST(ProblemList, OnceDistinctAndRaise) {
    // This is a re-check, which matters for the multi-page record at the end; the other checks
    // want no fix and are not turned into faults by it.
    ListOfRun run(R"({"Annotations":{"sev":"warn"},"PDFMultiPage":{"sev":"warn","fix":1}})", false);
    ProblemList& list = *run.list;

    ProblemRecord* once = list.AddProblem(checkid::Annotations, Override(2));
    ASSERT_NE(once, nullptr);
    // The key alone decides here: the record comes back as it is, at severity 2, although the
    // setting would now give 3.
    EXPECT_EQ(list.AddKeyOnce(checkid::Annotations), once);
    // Whichever call runs first adds the record and the other finds it, so the order of evaluation
    // does not matter and the size grows by one.
    EXPECT_EQ(list.AddKeyOnce(checkid::Hairline), list.AddKeyOnce(checkid::Hairline));
    EXPECT_EQ(list.size(), 2u);

    // Distinct: equal details give the record found; the tooltip and noFix
    // do not count, an argument does.
    ProblemDetails a(ucomposed_string(ustring("Arial")));
    // The record made first has no argument, so "Arial" differs from it and a new record is added
    // for the same key.
    ProblemRecord* first = list.AddDistinctProblem(checkid::Annotations, a);
    EXPECT_NE(first, once);
    ProblemDetails sameWithTooltip = a;
    sameWithTooltip.tooltip = ucomposed_string(ustring("tip"));
    sameWithTooltip.noFix = true;
    EXPECT_EQ(list.AddDistinctProblem(checkid::Annotations, sameWithTooltip), first);
    ProblemDetails other(ucomposed_string(ustring("Times")));
    ProblemRecord* second = list.AddDistinctProblem(checkid::Annotations, other);
    EXPECT_NE(second, first);
    EXPECT_EQ(list.AddDistinctProblem(checkid::Annotations, other), second);
    // The four are the first Annotations record, Hairline, Arial and Times.
    EXPECT_EQ(list.size(), 4u);

    // Raise: the first record of the key takes a higher severity, but not
    // from a finding outside the print area.
    EXPECT_EQ(list.AddOrRaiseProblem(checkid::Annotations, ProblemDetails(), true), once);
    EXPECT_EQ(once->severity(), 2);
    // With no override the setting's warn, 3, applies and lifts the record from 2.
    EXPECT_EQ(list.AddOrRaiseProblem(checkid::Annotations, ProblemDetails()), once);
    EXPECT_EQ(once->severity(), 3);
    // An override looks for a record that already has that severity. The first one has just been
    // raised to 3, so it is returned and nothing is added.
    EXPECT_EQ(list.AddOrRaiseProblem(checkid::Annotations, Override(3)), once);
    EXPECT_EQ(list.FindProblem(checkid::Annotations, 4), nullptr);
    // No record of severity 4 yet: one is made.
    ProblemRecord* fault = list.AddOrRaiseProblem(checkid::Annotations, Override(4));
    ASSERT_NE(fault, nullptr);
    EXPECT_NE(fault, once);
    EXPECT_EQ(list.FindProblem(checkid::Annotations, 4), fault);
    EXPECT_EQ(list.size(), 5u);

    // In the re-check a wanted fix raises the multi-page record to a fault
    // without the exception it has when first recorded; its fix stays.
    ProblemRecord* pages = list.AddKey(checkid::PDFMultiPage);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->severity(), 3);
    EXPECT_EQ(list.AddOrRaiseProblem(checkid::PDFMultiPage, ProblemDetails()), pages);
    EXPECT_EQ(pages->severity(), 4);
    EXPECT_EQ(pages->fix(), 1);
}

// A record keeps its objects in a map whose key is made from the holder, so the same item added
// twice is held once. The holders hide the pointer's type but still answer its number, address and
// type.
TEST(ProblemList, ObjectsOncePerAddress) {
    ListOfRun run("{}", true);
    ProblemRecord* r = run.list->AddKey(checkid::Annotations);
    ASSERT_NE(r, nullptr);
    BPageItem item;
    item.number = 7;
    BImageItem image(12, ustring("/img"));
    r->AddObject(any_ptr::PtrHolder<BPageItem>(&item));
    r->AddObject(any_ptr::PtrHolder<BPageItem>(&item));
    r->AddObject(*any_ptr::MakeHolder(&image));
    ASSERT_EQ(r->objects().size(), 2u);
    // The key is made from a new holder on the same item and still finds the entry, so it depends
    // on the object pointed to and not on the holder.
    const auto& held = r->objects().at(ProblemRecord::KeyOf(any_ptr::PtrHolder<BPageItem>(&item)));
    EXPECT_EQ(held->number(), 7);
    EXPECT_EQ(held->type(), typeid(BPageItem));
    // An image is known by its image number.
    EXPECT_EQ(r->objects().at(ProblemRecord::KeyOf(*any_ptr::MakeHolder(&image)))->number(), 12);
    // Fonts, colours and colour spaces by their numbers.
    BFont font(3);
    BColour colour;
    colour.number = 4;
    BColourSpace space;
    space.number = 5;
    EXPECT_EQ(any_ptr::MakeHolder(&font)->number(), 3);
    // The number has to survive cloning, because a copied holder must stand for the same object.
    EXPECT_EQ(any_ptr::MakeHolder(&colour)->clone()->number(), 4);
    EXPECT_EQ(any_ptr::MakeHolder(&space)->number(), 5);
    EXPECT_EQ(any_ptr::MakeHolder(&space)->address(), reinterpret_cast<uintptr_t>(&space));
}

TEST(ProblemList, WorkPerFindingIsBounded) {
    // Many findings over many keys: each key's setting is asked once, and
    // recording a grouped finding visits no other record.
    const int keys = 300, perKey = 40;
    std::string descriptions = "{";
    // Builds the keys K0 to K299, all with a single text, a header and an item text, so that their
    // second finding turns them into groups.
    for (int k = 0; k < keys; ++k)
        descriptions += (k ? "," : "") + std::string("\"K") + std::to_string(k) +
                        R"(":{"type":"boolean","defaults":{"sev":"warn"},"singleText":"s",)"
                        R"("multiTextHeader":"h","multiTextItem":"i"})";
    descriptions += "}";
    ListOfRun run("{}", true, descriptions.c_str());
    std::vector<ustring> names;
    for (int k = 0; k < keys; ++k)
        names.push_back(ustring("K") + ustring(std::to_string(k)));
    // The keys take turns, so two findings of one key never follow each other, and remembering
    // only the last setting would not keep the count down. The odd rounds lie outside the print
    // area and bring in the question about its severity.
    for (int i = 0; i < perKey; ++i)
        for (const ustring& name : names)
            run.list->AddProblem(name, ProblemDetails(), i % 2 == 1);
    // 12,000 findings lead to 301 questions. The print area is not described in this table, so the
    // answer that there is no setting has to be remembered as well.
    EXPECT_EQ(run.settings.asked, keys + 1); // and "OutOfPrintArea" once
    EXPECT_EQ(run.list->recordsVisited(), 0u);
    // Forty findings stay below the group limit, so a key has 40 items and one header: 300 * 41 =
    // 12,300 records.
    EXPECT_EQ(run.list->size(), size_t(keys) * (perKey + 1));

    // Distinct findings of one key: each look-up visits only equal-looking
    // records, not every record of the key.
    const int distinct = 2000;
    for (int i = 0; i < distinct; ++i) {
        ProblemDetails details(ucomposed_string(ustring("%0").arg_int(i)));
        // With neither a setting nor an override the finding would not be recorded and the check
        // below would fail on null.
        details.severity = 3; // the key has no setting here
        ASSERT_NE(run.list->AddDistinctProblem(checkid::Annotations, details), nullptr);
    }
    // Annotations has no header text in this table, so its findings are not grouped and the group
    // limit does not cut them short: 12,300 + 2,000 = 14,300.
    EXPECT_EQ(run.list->size(), size_t(keys) * (perKey + 1) + distinct);
    // The counter stood at zero before this loop, so the bound allows one visited record per
    // look-up on average. Going through the key's earlier records each time would take 0 + 1 + ...
    // + 1,999, almost two million visits.
    EXPECT_LE(run.list->recordsVisited(), uint64_t(distinct));
}
