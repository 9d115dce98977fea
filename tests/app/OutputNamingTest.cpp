// Output names: template expansion over a ticket, the user's file-name
// formats, the page-number width, truncation to the name-length limit, the
// sanitiser, and the document's accept/send preparation through a scripted
// window.
#include "ScriptedDocumentView.h"
#include "app_fixture.h"

#include "app/OutputNaming.h"
#include "app/PluginData.h"
#include "app/TSDocument.h"
#include "ticketHandling/FieldList.h"
#include "ticketHandling/UserFields.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using umessage_details::type_bool;
using umessage_details::type_int;
using umessage_details::type_message;
using umessage_details::type_string;

void addPair(umessage& m, const char* key, const char* first, const char* second) {
    m.append<ustring>(key, type_string, ustring(first), true);
    m.append<ustring>(key, type_string, ustring(second), true);
}

// A ticket with operator "op" and one destination: publisher "PUB"/"Daily
// Mail", publication "P1"/"Weekly", section "S"/"Sport", named size
// "Half", the given columns and the user fields given as code/value.
WTicketT makeTicket(int columns = 0,
                    const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    auto ticket = std::make_shared<umessage>();
    ticket->add_string("operator", ustring("op"));
    auto destination = std::make_shared<umessage>();
    addPair(*destination, "publisher", "PUB", "Tarno Mail");
    addPair(*destination, "publication", "P1", "Weekly");
    addPair(*destination, "section", "S", "Sport");
    destination->add_string("namedSize", ustring("Half"));
    if (columns != 0)
        destination->append<int>("columns", type_int, columns);
    for (const auto& [code, value] : fields)
        setUserField(*destination, ustring(code),
                     std::make_shared<umessage>(
                         makeUserField(ustring("S"), ustring(), ustring(), ustring(value), false)));
    ticket->append<umessage>("destinations", type_message, destination, true);
    return WTicketT(ticket);
}

TEST(OutputNaming, TemplateExpansion) {
    struct Case {
        const char* nameTemplate;
        const char* expected;
    };
    const WTicketT ticket = makeTicket(0, {{"PAGE", "zz"},
                                           {"ABCD", "user"},
                                           {"name", "lower"},
                                           {"\xC3\x84"
                                            "BCD",
                                            "umlaut"}});
    const Case cases[] = {
        {"<NAME>_<PUBC>_<XY>.pdf", "ad_P1_"}, // two-letter token dropped, ".pdf" removed
        {"<NAME>_<PAGE>.pdf", "ad_<PAGE>"},   // the page token stays; field PAGE unused
        {"<NAME>_<PUBC", "ad_"},              // unclosed token dropped to the end
        {"<OPER>-<PUBR>-<PUBN>-<SECN>-<SIZE>", "op-Tarno Mail-Weekly-Sport-Half"},
        {"<ABCD>+<name>+<NAMES>+<>", "user+lower++"}, // user fields; other lengths dropped
        {"<\xC3\x84"
         "BCD>",
         "umlaut"},             // four characters, five bytes
        {"<ZZZZ>x", "x"},       // a field the destination lacks
        {"<AB<PAGE>CD>x", "x"}, // a token holding the page token is too long
        {"<<NAME>>", ">"},      // "<" inside a token belongs to it
        {"plain.PDF", "plain"},
        {".pdf", ".pdf"}, // not longer than the suffix: kept
        {"a<PAGE>b<PAGE>", "a<PAGE>b<PAGE>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nameTemplate);
        EXPECT_EQ(
            expandNameTemplate(ticket, ustring("ad"), ustring(c.nameTemplate), FileNameFormats())
                .str(),
            c.expected);
    }
}

TEST(OutputNaming, DestinationTokensWithoutADestinationAreEmpty) {
    auto message = std::make_shared<umessage>();
    message->add_string("operator", ustring("op"));
    const WTicketT ticket(message);
    EXPECT_EQ(expandNameTemplate(ticket, ustring("ad"),
                                 ustring("<NAME>_<OPER>_<PUBC>_<SIZE>_<ABCD>.pdf"),
                                 FileNameFormats())
                  .str(),
              "ad_op___");
    // Columns above 0 name the size; otherwise the named size does.
    EXPECT_EQ(nameTokenValue(makeTicket(3), ustring("SIZE"), ustring()).str(), "3");
    EXPECT_EQ(nameTokenValue(makeTicket(-2), ustring("SIZE"), ustring()).str(), "Half");
}

// The user's file-name format rewrites a token's value; a format that
// cannot be applied leaves the value as it is.
TEST(OutputNaming, FileNameFormatsOfTheSchema) {
    struct Case {
        const char* pattern;
        const char* replacement;
        std::string value;
        std::string expected;
    };
    const std::string longRun(4000, 'a');
    const Case cases[] = {
        {"(\\d\\d\\d\\d)-(\\d\\d)-(\\d\\d)", "$3$2$1", "on 2024-05-31 at", "on 31052024 at"},
        {"\\d\\d(\\d\\d)-(\\d\\d)-(\\d\\d)", "$1$2$3", "2024-05-31,2023-01-02", "240531,230102"},
        {"(", "x", "keep (me)", "keep (me)"},                    // does not compile
        {"(a*)*(a*)*(a*)*b", "x", longRun + "c", longRun + "c"}, // too costly to match
        {"\\d", "", "a1", "a1"},                                 // no replacement: no format
    };
    const WTicketT ticket = makeTicket();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        FileNameFormats formats;
        formats.add(ustring("NAME"), ustring(c.pattern), ustring(c.replacement));
        EXPECT_EQ(transformedTokenValue(ticket, formats, ustring("NAME"), ustring(c.value)).str(),
                  c.expected);
    }
}

// A schema element's date mask turns an ISO date of the ticket into the
// mask's form; the first element of a name counts.
TEST(OutputNaming, DateMaskOfASchemaElement) {
    auto schema = std::make_shared<umessage>();
    const auto element = [&](const char* what, std::vector<const char*> format) {
        auto e = std::make_shared<umessage>();
        e->set_what(ustring(what));
        for (const char* f : format)
            e->append<ustring>("filenameformat", type_string, ustring(f), true);
        schema->append<umessage>("elements", type_message, e, true);
    };
    element("DATE", {"yy-mm-dd"});
    element("DATE", {"yyyymmdd"});
    element("ISSU", {"(\\d+)", "No$1"});
    const FileNameFormats formats{MetadataSchema(schema)};
    const WTicketT ticket = makeTicket(0, {{"DATE", "2024-05-31"}, {"ISSU", "12"}});
    EXPECT_EQ(
        expandNameTemplate(ticket, ustring("ad"), ustring("<NAME>_<DATE>_<ISSU>.pdf"), formats)
            .str(),
        "ad_24-05-31_No12");
}

TEST(OutputNaming, PageNumberWidthFollowsTheNaturalLogarithm) {
    const std::pair<int64_t, int> cases[] = {
        {1, 1},   {2, 1},    {3, 2},    {7, 2},   {8, 3},   {20, 3},
        {21, 4},  {54, 4},   {55, 5},   {148, 5}, {149, 6}, {403, 6},
        {404, 7}, {1096, 7}, {1097, 8}, {0, 1},   {-4, 1},  {int64_t(1) << 40, 28},
    };
    for (const auto& [pages, width] : cases) {
        SCOPED_TRACE(pages);
        umessage report;
        report.add_whole("numPages", pages);
        EXPECT_EQ(pageNumberWidth(report), width);
    }
    EXPECT_EQ(pageNumberWidth(umessage()), 1); // no "numPages"
}

TEST(OutputNaming, TruncationKeepsPageTokensAndWholeCharacters) {
    struct Case {
        std::string name;
        std::size_t limit;
        int width;
        std::string expected;
    };
    const std::string forty = std::string(29, 'n') + "_<PAGE>.pdf"; // 40 characters
    const Case cases[] = {
        // 29 + 1 + 2 + 4 = 36 expanded, 13 over 23: the text before the token
        // loses its last 13 characters.
        {forty, 23, 2, std::string(17, 'n') + "<PAGE>.pdf"},
        {"short_<PAGE>.pdf", 23, 2, "short_<PAGE>.pdf"},  // fits
        {"abcdefghij.PDF", 10, 1, "abcdef.pdf"},          // suffix in any case
        {"abcdefghijkl", 10, 1, "abcdefghij.pdf"},        // ".pdf" appended
        {"ab<PAGE>cdefgh.pdf", 10, 1, "ab<PAGE>cde.pdf"}, // cut after the token
        {"ab<PAGE>c.pdf", 6, 1, "a<PAGE>.pdf"},           // then before it
        {"<PAGE><PAGE>.pdf", 4, 9, "<PAGE><PAGE>.pdf"},
        {".pdf", 3, 1, ".pdf"}, // nothing before the suffix to cut   // only tokens remain
        // Two-byte characters: 4 over the limit removes two whole characters.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.pdf", 8, 1, "\xC3\xA9\xC3\xA9.pdf"},
        // 1 over: a whole two-byte character goes, never half of one.
        {"x\xC3\xA9\xC3\xA9.pdf", 8, 1, "x\xC3\xA9.pdf"},
        {"ab\xE2\x82\xAC.pdf", 8, 1, "ab.pdf"}, // a three-byte character as one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ustring name(std::string_view(c.name));
        truncateToLimit(name, c.limit, c.width);
        EXPECT_EQ(name.str(), c.expected);
    }
}

TEST(OutputNaming, SanitiserKeepsThePageToken) {
    EXPECT_EQ(sanitizeOutputName(ustring("a/b_<PAGE>:c.pdf"), false).str(), "ab_<PAGE>c.pdf");
    EXPECT_EQ(sanitizeOutputName(ustring("Caf\xC3\xA9 <PAGE>"), true).str(),
              "Caf\xC3\xA9 <PAGE>.pdf");
    EXPECT_EQ(sanitizeOutputName(ustring("Caf\xC3\xA9 <PAGE>"), false).str(), "Caf<PAGE>.pdf");
}

TEST(OutputNaming, DeliveryRolesAndNameRules) {
    struct RoleCase {
        int userType; // -1: no database user
        bool keepCopy;
        bool sending;
        bool askForFolder;
    };
    const RoleCase roles[] = {
        {-1, true, false, false}, {0, false, false, true}, {1, false, true, false},
        {1, true, true, true},    {5, true, true, false},  {4, true, false, true},
    };
    for (const RoleCase& c : roles) {
        SCOPED_TRACE(std::to_string(c.userType) + (c.keepCopy ? " keep" : ""));
        DBUser user;
        user.userType = c.userType;
        const DeliveryRoles got = deliveryRolesFor(c.userType < 0 ? nullptr : &user, c.keepCopy);
        EXPECT_EQ(got.sending, c.sending);
        EXPECT_EQ(got.askForFolder, c.askForFolder);
    }

    struct RuleCase {
        bool sending, allowLong, allowAny, utf8;
        std::size_t limit;
        bool anyCharacter;
    };
    const RuleCase rules[] = {
        {false, true, true, false, 242, true},
        {false, false, false, false, 23, false},
        {true, true, true, false, 23, false}, // sending: always 23
        {true, true, true, true, 23, true},   // any character only with UTF-8 names
    };
    for (const RuleCase& c : rules) {
        const OutputNameRules got = outputNameRules(c.sending, c.allowLong, c.allowAny, c.utf8);
        EXPECT_EQ(got.limit, c.limit);
        EXPECT_EQ(got.anyCharacter, c.anyCharacter);
    }
}

// ---- the document ---------------------------------------------------------------------

// A window that records what the accept-as dialog was given and answers
// with a name and folder of its own.
class AcceptAsView : public apptest::ScriptedDocumentView {
  public:
    bool askAcceptAs(ustring& name, UFileSpecCore& folder, bool sending, bool askForFolder,
                     bool forcedOnHold, bool* notOnHold, int limit, bool anyCharacter) override {
        givenName = name.str();
        givenLimit = limit;
        givenSending = sending;
        givenAskForFolder = askForFolder;
        givenForced = forcedOnHold;
        givenAny = anyCharacter;
        (void)notOnHold;
        if (!answerName.empty())
            name = ustring(answerName);
        folder = answerFolder;
        return goOn;
    }
    std::string givenName;
    int givenLimit = 0;
    bool givenSending = true, givenAskForFolder = true, givenForced = true, givenAny = true;
    std::string answerName;
    UFileSpecCore answerFolder;
};

class DocumentNames : public ::testing::Test {
  protected:
    void SetUp() override {
        mPrevious = setDocumentViewFactory([this](TSDocument&) -> TSDocumentInterface* {
            view = new AcceptAsView;
            return view;
        });
        document = new TSDocument(nullptr);
        document->inputFile = UFileSpecCore(world.scratch.file("in/ad:1.pdf").c_str());
        document->ticket = makeTicket();
    }
    void TearDown() override {
        delete document;
        setDocumentViewFactory(std::move(mPrevious));
    }
    void splitPages(int64_t pages, umessage& report) {
        report.add_whole("numPages", pages);
        auto problem = std::make_shared<umessage>();
        problem->set_what(ustring("PDFMultiPage"));
        problem->append<bool>("fix", type_bool, true);
        report.append<umessage>("problems", type_message, problem, true);
    }
    static void setPreference(const char* key, const char* value) {
        TSPreferences::instance().setValue(ustring(key), ustring(value));
    }

    apptest::AppWorld world;
    AcceptAsView* view = nullptr;
    TSDocument* document = nullptr;

  private:
    DocumentViewFactory mPrevious;
};

TEST_F(DocumentNames, OutputAndFirstFileNames) {
    setPreference("ExportNameFormat", "<NAME>_<PUBC>.pdf");
    EXPECT_EQ(document->outputName().str(), "ad:1_P1");
    EXPECT_EQ(document->firstOutputFileName().str(), "ad:1_P1");

    document->groupNumber = 2;
    splitPages(10, document->checkReport); // 10 pages: width 3
    EXPECT_TRUE(document->willSplitPages());
    EXPECT_EQ(document->outputName().str(), "ad:1_2_<PAGE>");
    EXPECT_EQ(document->firstOutputFileName().str(), "ad:1_2_000");

    // The fix report, once there is one, decides.
    document->fixReport.add_whole("numPages", 10);
    EXPECT_FALSE(document->willSplitPages());

    auto plugin = std::make_shared<PluginData>();
    plugin->documentName = ustring("Layout.PDF");
    document->setPluginData(plugin, "s1");
    EXPECT_EQ(document->outputName().str(), "Layout_2_P1");
}

TEST_F(DocumentNames, WindowTitle) {
    EXPECT_EQ(document->documentTitle().str(), "ad:1");
    document->groupNumber = 3;
    EXPECT_EQ(document->documentTitle().str(), "ad:1_3");
    auto plugin = std::make_shared<PluginData>();
    plugin->documentName = ustring("Spread.pdf");
    document->setPluginData(plugin, "s1");
    EXPECT_EQ(document->documentTitle().str(), "Spread_3.pdf");
    document->setPluginData(nullptr, "");
    document->inputFile = UFileSpecCore();
    EXPECT_EQ(document->documentTitle().str(), "");
}

TEST_F(DocumentNames, IllegalFileNameFromTheCurrentReport) {
    auto illegal = std::make_shared<umessage>();
    illegal->set_what(ustring("IllegalFilename"));
    document->checkReport.append<umessage>("problems", type_message, illegal, true);
    EXPECT_FALSE(document->filenameIsLegal());
    document->fixReport.add_string("documentName", ustring("fixed"));
    EXPECT_TRUE(document->filenameIsLegal());
}

// Without a database the document accepts into its own folder; the name is
// sanitised with and without the dialog, and cut to the limit for the
// dialog.
TEST_F(DocumentNames, AcceptPreparation) {
    setPreference("PageSplitNameFormat", "<NAME>_<PUBR>_<SECN>_<PAGE>.pdf");
    splitPages(3, document->checkReport); // width 2

    const std::optional<TSDocument::DeliveryTarget> plain = document->prepareAcceptOrSend(false);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(document->deliveryMode, 3);
    EXPECT_EQ(plain->name.str(), "ad1_TarnoMail_Sport_<PAGE>.pdf");
    UFileSpecCore accept = document->workFolder;
    accept.append(ustring("Accept"));
    EXPECT_EQ(plain->folder, accept);
    EXPECT_TRUE(accept.is_directory());

    view->answerFolder = UFileSpecCore(world.scratch.folder("chosen").c_str());
    view->answerName = "mine.pdf";
    const std::optional<TSDocument::DeliveryTarget> asked = document->prepareAcceptOrSend(true);
    ASSERT_TRUE(asked.has_value());
    EXPECT_EQ(document->deliveryMode, 4);
    // 20 + 2 + 4 = 26 bytes with two-digit page numbers: 3 cut before the token.
    EXPECT_EQ(view->givenName, "ad1_TarnoMail_Spo<PAGE>.pdf");
    EXPECT_EQ(view->givenLimit, 23);
    EXPECT_FALSE(view->givenSending);
    EXPECT_FALSE(view->givenAskForFolder);
    EXPECT_EQ(asked->name.str(), "mine.pdf");
    EXPECT_EQ(asked->folder, view->answerFolder);

    setPreference("AllowLongFilenames", "true");
    setPreference("AllowAnyCharacter", "true");
    ASSERT_TRUE(document->prepareAcceptOrSend(true).has_value());
    EXPECT_EQ(view->givenName, "ad1_Tarno Mail_Sport_<PAGE>.pdf");
    EXPECT_EQ(view->givenLimit, 242);
    EXPECT_TRUE(view->givenAny);

    view->goOn = false; // the dialog is cancelled
    EXPECT_FALSE(document->prepareAcceptOrSend(true).has_value());
    EXPECT_EQ(document->deliveryMode, 4);
    EXPECT_FALSE(document->notOnHold);
}

// A database of the reference data whose service user has the user type,
// in the form the preferences name.
std::string makeDatabase(const apptest::Scratch& scratch, int userType) {
    return tsdbtest::encodedReferenceDatabase(scratch.file("naming.db"),
                                              "UPDATE user SET userType = ?;", {int64_t(userType)});
}

// Sending or accepting as the database user's type decides: the folder
// question, the page-split warning, the forced hold and the send limit.
TEST(DocumentDelivery, RolesOfTheDatabaseUser) {
    struct Case {
        const char* name;
        int userType;
        bool keepCopy;
        bool withDialog;
        bool folderGiven;
        bool goOn;
        std::vector<std::string> calls;
        bool prepared;
        int deliveryMode;
        bool notOnHold;
    };
    const Case cases[] = {
        {"sender keeping a copy, no folder chosen",
         1,
         true,
         true,
         false,
         true,
         {"chooseAcceptFolder"},
         false,
         2,
         false},
        {"sender keeping a copy",
         1,
         true,
         false,
         true,
         true,
         {"chooseAcceptFolder", "warnPageSplit"},
         true,
         1,
         false},
        {"sender who may keep no copy declines the split",
         5,
         true,
         false,
         false,
         false,
         {"warnPageSplit"},
         false,
         1,
         false},
        {"sender with the dialog",
         1,
         false,
         true,
         false,
         true,
         {"warnPageSplit", "askAcceptAs send"},
         true,
         2,
         false},
        {"accepting user", 0, false, false, true, true, {"chooseAcceptFolder"}, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::AppWorld world;
        TSPreferences& preferences = TSPreferences::instance();
        preferences.setValue("DatabaseSpec", makeDatabase(world.scratch, c.userType).c_str());
        preferences.setValue("KeepCopyOnSend", c.keepCopy ? "true" : "false");
        preferences.setValue("AllowLongFilenames", "true");
        world.start();
        apptest::DocumentViewScope views;
        TSDocument document(nullptr);
        document.inputFile =
            UFileSpecCore(world.scratch.file("a-rather-long-input-name.pdf").c_str());
        document.checkReport.add_whole("numPages", 12);
        auto problem = std::make_shared<umessage>();
        problem->set_what(ustring("PDFMultiPage"));
        problem->append<bool>("fix", type_bool, true);
        document.checkReport.append<umessage>("problems", type_message, problem, true);
        auto summary = std::make_shared<umessage>();
        summary->append<bool>("forceOnHold", type_bool, true);
        document.checkReport.append<umessage>("checkReport", type_message, summary);
        views.last->goOn = c.goOn;
        const std::string chosen = world.scratch.folder("chosen");
        if (c.folderGiven)
            views.last->acceptFolder = UFileSpecCore(chosen.c_str());

        const std::optional<TSDocument::DeliveryTarget> target =
            document.prepareAcceptOrSend(c.withDialog);
        EXPECT_EQ(views.last->calls, c.calls);
        EXPECT_EQ(target.has_value(), c.prepared);
        EXPECT_EQ(document.deliveryMode, c.deliveryMode);
        EXPECT_EQ(document.notOnHold, c.notOnHold);
        if (target && !c.withDialog) {
            EXPECT_EQ(target->folder.path_text().str(), chosen);
            EXPECT_EQ(target->name.str(), "a-rather-long-input-name_<PAGE>.pdf");
        }
    }
}

// What the send-as dialog is offered for an input file of that name, by
// a sending user (database user type 5), long names allowed or not.
struct SendAsOffer {
    bool prepared = false;
    std::string name;
    int limit = 0;
    bool sending = false, askForFolder = true, forced = true, notOnHold = false;
};

SendAsOffer offerSendAs(const std::string& inputName, bool longNames) {
    apptest::AppWorld world;
    TSPreferences::instance().setValue("DatabaseSpec", makeDatabase(world.scratch, 5).c_str());
    if (longNames)
        TSPreferences::instance().setValue("AllowLongFilenames", "true");
    world.start();
    AcceptAsView* view = nullptr;
    DocumentViewFactory previous = setDocumentViewFactory([&](TSDocument&) -> TSDocumentInterface* {
        view = new AcceptAsView;
        return view;
    });
    SendAsOffer offer;
    {
        TSDocument document(nullptr);
        document.inputFile = UFileSpecCore(world.scratch.file(inputName).c_str());
        offer.prepared = document.prepareAcceptOrSend(true).has_value();
        offer.name = view->givenName;
        offer.limit = view->givenLimit;
        offer.sending = view->givenSending;
        offer.askForFolder = view->givenAskForFolder;
        offer.forced = view->givenForced;
        offer.notOnHold = document.notOnHold;
    }
    setDocumentViewFactory(std::move(previous));
    return offer;
}

// The dialog of a sender gets the short limit even with long names allowed,
// and the name already cut to it.
TEST(DocumentDelivery, SendAsDialogGetsTheShortLimit) {
    const SendAsOffer offer = offerSendAs("a-rather-long-input-name.pdf", true);
    ASSERT_TRUE(offer.prepared);
    EXPECT_TRUE(offer.sending);
    EXPECT_FALSE(offer.askForFolder);
    EXPECT_FALSE(offer.forced);
    EXPECT_EQ(offer.limit, 23);
    EXPECT_EQ(offer.name, "a-rather-long-input.pdf");
    EXPECT_TRUE(offer.notOnHold);
}

// A name cut at the limit right after a dot is offered as one the
// dialog accepts: no two dots before ".pdf".
TEST(DocumentDelivery, NameCutAfterADotIsOfferedLegal) {
    // 22 characters before ".pdf": the cut to 23 ends on the dot before
    // "qdf".
    const SendAsOffer offer = offerSendAs("qpdf_getprotoent.3.qdf.pdf", false);
    ASSERT_TRUE(offer.prepared);
    EXPECT_EQ(offer.limit, 23);
    EXPECT_EQ(offer.name, "qpdf_getprotoent.3.pdf");
    EXPECT_EQ(sanitizeOutputName(ustring(offer.name), false).str(), offer.name);
}

} // namespace
