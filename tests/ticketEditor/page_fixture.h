// Set-up shared by the page and destination-list tests: the fixture database
// (make-sample-db's output of data/ticket-ui/ticket-ui-db.json, copied into a
// scratch folder once per process), a scratch data folder, millimetres as
// the user's unit, and a ticket model over a ticket given as JSON whose
// destinations a test engine groups by their "style" (first seen, first
// group).
#pragma once

#include "ticketHandling/GroupingEngine.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/TSDBReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#ifndef TS_TICKET_UI_DB
#define TS_TICKET_UI_DB ""
#endif

namespace pagetest {

inline std::string scratchFolder(const char* stem) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

inline std::shared_ptr<umessage> parse(const std::string& json) {
    auto message = std::make_shared<umessage>();
    std::istringstream input(json);
    EXPECT_TRUE(message->read(input)) << json;
    return message;
}

class Database {
  public:
    static std::shared_ptr<TSDBReader> reader() {
        static Database database;
        return database.mReader;
    }

  private:
    Database() : mScratch(scratchFolder("page-db")) {
        // The database's working copy goes to the scratch folder, not the user's.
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
    ~Database() {
        mReader.reset();
        mAccess.reset();
        std::error_code ignored;
        std::filesystem::remove_all(mScratch, ignored);
    }
    std::string mScratch;
    std::shared_ptr<TSDBAccess> mAccess;
    std::shared_ptr<TSDBReader> mReader;
};

// Groups the destinations by "style", in the order the styles first appear.
struct GroupByStyle : DestinationGroupingEngine {
    void groupDestinations(const std::vector<WEffectiveProfileT>& tickets,
                           std::vector<std::vector<int>>& groups) override {
        groups.clear();
        std::map<std::string, std::size_t> index;
        for (int i = 0; i < static_cast<int>(tickets.size()); ++i) {
            const std::shared_ptr<umessage> d = tickets[std::size_t(i)].destination(0);
            const ustring style = d ? d->string_value("style") : ustring();
            const auto found = index.emplace(style.c_str(), groups.size());
            if (found.second)
                groups.emplace_back();
            groups[found.first->second].push_back(i);
        }
    }
};

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(reader) << "fixture database missing: " << TS_TICKET_UI_DB;
        mData = scratchFolder("page-data");
        ASSERT_FALSE(mData.empty());
        TSPreferences::instance().setApplicationDataFolder(ustring(mData));
        TSPreferences::instance().setValue("UserUnits", "mm");
        registerGroupingEngineFactory(
            [](const ustring&, const umessage&) { return std::make_unique<GroupByStyle>(); });
    }
    void TearDown() override {
        registerGroupingEngineFactory(nullptr);
        TSPreferences::instance().setApplicationDataFolder(ustring());
        std::error_code ignored;
        std::filesystem::remove_all(mData, ignored);
    }
    void load(const std::string& json) {
        ticket = WTicketT(parse(json));
        model.setTicket(&ticket);
        model.loadDestinations(UFileSpecCore(ustring(mData)), "mm", reader, true);
    }

    std::shared_ptr<TSDBReader> reader = Database::reader();
    std::string mData;
    WTicketT ticket;
    LookupTicketModel model;
};

// A number as JSON writes it, whatever the process locale.
inline std::string num(double value) {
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

} // namespace pagetest
