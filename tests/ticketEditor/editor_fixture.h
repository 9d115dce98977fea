// Shared set-up of the destination editor's tests: the fixture database
// (make-sample-db's output of data/ticket-ui/ticket-ui-db.json, copied into
// a scratch folder per process), a data folder holding the fixture's user
// schema, a ticket model over a ticket given as JSON with one group of all
// its destinations (PageTest: grouped by style), the form's lookup table,
// and seams for the beep and the locale.
#pragma once

#include "ticketEditor/DocumentForm.h"
#include "ticketEditor/FormNavigator.h"
#include "ticketHandling/GroupingEngine.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/UserSchema.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"
#include "utils/time/UDateParser.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTableView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

#ifndef TS_TICKET_UI_DB
#define TS_TICKET_UI_DB ""
#endif
#ifndef TS_TICKET_UI_JSON
#define TS_TICKET_UI_JSON ""
#endif

namespace editortest {

inline std::string makeScratch(const char* stem) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

inline umessage fromJson(const std::string& json) {
    umessage message;
    std::istringstream input(json);
    EXPECT_TRUE(message.read(input)) << json;
    return message;
}

inline std::shared_ptr<umessage> parse(const std::string& json) {
    return std::make_shared<umessage>(fromJson(json));
}

// A number as JSON writes it, whatever the process locale.
inline std::string jsonNumber(double value) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os.precision(17);
    os << value;
    return os.str();
}

// Points of a length in millimetres.
inline double mm(double value) {
    return value * 72.0 / 25.4;
}

// The fixture's description as make-sample-db reads it.
inline const umessage& fixtureDescription() {
    static const umessage description = [] {
        umessage d;
        std::ifstream input(TS_TICKET_UI_JSON, std::ios::binary);
        EXPECT_TRUE(input && d.read(input)) << "cannot read " << TS_TICKET_UI_JSON;
        return d;
    }();
    return description;
}

// A ticket as JSON with no operator, no check settings and these
// destinations (each a JSON object); extra: more members of the ticket,
// each written with its leading comma.
inline std::string ticketJson(std::initializer_list<std::string> destinations,
                              const char* extra = "") {
    std::string json = std::string(R"({"local":"","operator":"")") + extra + R"(,"destinations":[)";
    const char* separator = "";
    for (const std::string& d : destinations) {
        json += separator + d;
        separator = ",";
    }
    return json + "]}";
}

// A field with its row widgets, owned by the test: the field made of the
// arguments, its editor created and the current destination shown.
template <class Field> struct Row {
    template <class... A> explicit Row(A&&... args) : field(std::forward<A>(args)...) {
        QWidget* widget = nullptr;
        field.createEditor(widget);
        container.reset(widget);
        field.loadFromDestination();
    }
    QLineEdit* edit() const { return field.lineEdit(); }
    Field field;
    std::unique_ptr<QWidget> container;
};

// The process's copy of the fixture database.
class FixtureDatabase {
  public:
    static std::shared_ptr<TSDBReader> reader() { return instance().mReader; }

  private:
    FixtureDatabase() : mScratch(makeScratch("ticket-ui")) {
        ::setenv("TS_APPDATA_DIR", (mScratch + "/appdata").c_str(), 1);
        std::error_code error;
        std::filesystem::copy_file(TS_TICKET_UI_DB, mScratch + "/ticket-ui.db", error);
        if (error)
            return;
        TSDBSpec spec;
        spec.path = UFileSpecCore((mScratch + "/ticket-ui.db").c_str());
        mAccess = TSDBAccess::open(spec);
        if (mAccess)
            mReader = mAccess->getReader();
    }
    ~FixtureDatabase() {
        mReader.reset();
        mAccess.reset();
        std::error_code ignored;
        std::filesystem::remove_all(mScratch, ignored);
    }
    static FixtureDatabase& instance() {
        static FixtureDatabase database;
        return database;
    }

    std::string mScratch;
    std::shared_ptr<TSDBAccess> mAccess;
    std::shared_ptr<TSDBReader> mReader;
};

// Every destination in one group, without the engine.
struct OneGroup : DestinationGroupingEngine {
    void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                           std::vector<std::vector<int>>& groups) override {
        groups.assign(1, {});
        for (int i = 0; i < static_cast<int>(tickets.size()); ++i)
            groups[0].push_back(i);
    }
};

// Counts the form's beeps while it lives.
class BeepCounter {
  public:
    BeepCounter() {
        setFormBeepHook([this] { ++mCount; });
    }
    ~BeepCounter() { setFormBeepHook(nullptr); }
    int count() const { return mCount; }

  private:
    int mCount = 0;
};

// The user's locale (Qt's default locale, which the fields and the date
// parser follow) for one scope.
class LocaleScope {
  public:
    explicit LocaleScope(const char* name) : mPrevious(QLocale()) {
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        UDateParser::reset_month_names_for_testing();
    }
    ~LocaleScope() {
        QLocale::setDefault(mPrevious);
        UDateParser::reset_month_names_for_testing();
    }

  private:
    QLocale mPrevious;
};

// Runs queued events until done answers true; a bounded number of rounds,
// never a clock.
template <class Done> bool processUntil(Done done, int rounds = 200) {
    for (int i = 0; i < rounds && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(reader) << "fixture database missing: " << TS_TICKET_UI_DB;
        mData = makeScratch("ticket-ui-data");
        ASSERT_FALSE(mData.empty());
        umessage schema;
        ASSERT_TRUE(fixtureDescription().get_message_at("userFieldSchema", 0, schema));
        std::ofstream out(mData + "/TSFields.mdschema", std::ios::binary);
        schema.write(out);
        out.close();
        TSPreferences::instance().setApplicationDataFolder(ustring(mData));
        resetUserSchemaCache("DatabaseSpec");
        setUnits("mm");
        registerGroupingEngineFactory(
            [](const ustring&, const umessage&) { return std::make_unique<OneGroup>(); });
    }
    void TearDown() override {
        registerGroupingEngineFactory(nullptr);
        resetUserSchemaCache("DatabaseSpec");
        TSPreferences::instance().setApplicationDataFolder(ustring());
        std::error_code ignored;
        std::filesystem::remove_all(mData, ignored);
    }
    static void setUnits(const char* unit) {
        TSPreferences::instance().setValue("UserUnits", unit);
    }
    // The ticket of the JSON text; the form edits its first destination
    // (none is current unless selectFirst).
    void load(const std::string& json, bool selectFirst = true) {
        ticket = WTicketT(parse(json));
        model.setTicket(&ticket);
        model.loadDestinations(UFileSpecCore(ustring(mData)), "mm", reader, true);
        if (selectFirst)
            model.setCurrentRow(0);
    }
    umessage& first() { return *model.currentDestination()->message(); }

    std::shared_ptr<TSDBReader> reader = FixtureDatabase::reader();
    std::string mData;
    WTicketT ticket;
    LookupTicketModel model;
    QTableView table;
};

// The page and destination-list tests: destinations grouped by style, none
// current after loading.
class PageTest : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        registerGroupingEngineFactory(
            [](const ustring&, const umessage&) { return makeStyleGrouping(); });
    }
    void load(const std::string& json) { EditorTest::load(json, false); }
};

} // namespace editortest
