// The document window on a real display with the real engine: the fixture
// of the road cases. A scratch world with a copy of the sample database (its
// folder is the data folder, so nothing is written beside the build's
// samples), the sample ticket, a job dispatcher and the window made by the
// real form; every state the window is told of is recorded in order.
#pragma once

#include "documentWindow/TSDocumentQt.h"

#include "window_test_support.h"

#include "APDFLAPI/HardProof.h"
#include "PDFPreflight.h"
#include "app/JobDispatcher.h"
#include "app/TSDocument.h"
#include "app/TSDocumentStates.h"
#include "app_fixture.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "ticketHandling/UserFields.h"
#include "tsdb/source/DBKeySettings.h"
#include "tsdb/source/MirrorCopy.h"
#include "tsdb/source/SQLiteDB.h"
#include "widgets/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef TS_SAMPLES_DIR
#define TS_SAMPLES_DIR ""
#endif

namespace xvfbroad {

namespace fs = std::filesystem;

inline const std::string kSamples = TS_SAMPLES_DIR;
inline const std::string kTicket = std::string(TS_SOURCE_DIR) + "/samples/sample-ad.tsticket";

// Serves completions and events until done holds (bounded: a fault fails,
// never hangs); the real engine gets two minutes.
template <class Done> bool serveUntil(Done done) {
    return windowtest::pumpUntil(done, testsupport::kLongWorkWaitMs);
}

// A copy of the database whose user has the user type given (1: a sending
// user), tracking uploads and discards.
inline void copyDatabase(const std::string& from, const std::string& to, int userType) {
    const DBKeySettings keys = DBKeySettings::load();
    const std::string working = to + ".build";
    tsdb::mirrorFromSource(UFileSpecCore(from.c_str()), UFileSpecCore(working.c_str()), keys,
                           tsdb::copyLimitSetting() * 1024 * 1024);
    {
        SQLiteDB::Options options;
        options.pad = keys.pagePad();
        SQLiteDB db(UFileSpecCore(working.c_str()), options);
        db.exec("UPDATE user SET userType=?, trackUploads=1, trackDiscards=1", {int64_t(userType)});
    }
    tsdb::writeEncodedCopy(UFileSpecCore(working.c_str()), UFileSpecCore(to.c_str()), keys);
    fs::remove(working);
}

class XvfbRoadFixture : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitPDFPreflight(); }

    void SetUp() override {
        ASSERT_FALSE(kSamples.empty()) << "the build defines no sample folder";
        ASSERT_TRUE(fs::exists(kSamples + "/sample.db"));
        database = world.scratch.file("db/sample.db");
        fs::create_directories(fs::path(database).parent_path());
        copyDatabase(kSamples + "/sample.db", database, userType);
        TSPreferences& prefs = TSPreferences::instance();
        prefs.setValue("DatabaseSpec", ustring(database));
        prefs.setValue("LocalProfileName", ustring("PDFX-1a Ads"));
        prefs.setValue("OptimiseAutomatically", ustring("false"));
        prefs.setValue("KeepCopyOnSend", ustring("false"));
        world.start();
        std::ifstream in(kTicket);
        ASSERT_TRUE(readTicketFile(in, ticket, false)) << kTicket;
        // The fields the ticket editor asks for before a check: a booking
        // number and a publication date to come.
        std::shared_ptr<umessage> destination;
        ASSERT_TRUE(ticket.message()->get_message_ptr("destinations", 0, destination));
        for (const auto& [code, value] :
             {std::pair<const char*, const char*>{"BkNo", "B-2041"}, {"RnDt", "2099-06-01"}}) {
            umessage field;
            field.add_string("value", ustring(value));
            setUserField(*destination, ustring(code), &field);
        }
        TSDocumentQt::setRealWebViews(true);
        previous = setDocumentViewFactory([this](TSDocument& d) -> TSDocumentInterface* {
            return TSDocumentQt::loadForm(d, &failure);
        });
        previousAnswerer = setMessageBoxAnswerer([this](QMessageBox& box) {
            boxes.push_back((box.text() + "|" + box.informativeText()).toStdString());
            return int(QMessageBox::Ok);
        });
        dispatcher = std::make_unique<JobDispatcher>(2);
    }
    void TearDown() override {
        delete window.data();
        serveUntil([] { return TSDocument::liveDocumentCount() == 0; });
        dispatcher.reset();
        setDocumentViewFactory(std::move(previous));
        setMessageBoxAnswerer(std::move(previousAnswerer));
        TSDocumentQt::setPrintDialogMaker(nullptr);
        TSDocumentQt::setProofOutputFolder(QString());
    }

    // The data folder: the database's folder.
    std::string dataFolder() const { return fs::path(database).parent_path().string(); }

    std::string sample(const std::string& name) {
        const std::string path = world.scratch.file(name);
        fs::copy_file(kSamples + "/" + name, path, fs::copy_options::overwrite_existing);
        return path;
    }
    // A new document with its window, not opened yet; the window's states
    // go into `states`.
    void make() {
        states.clear();
        document = new TSDocument(theApplication->openDatabaseReader());
        window = dynamic_cast<TSDocumentQt*>(document->view);
        ASSERT_TRUE(window) << failure;
        window->resize(1100, 760);
        QObject::connect(window.data(), &TSDocumentQt::stateShown,
                         [this](int state) { states.push_back(state); });
    }
    // The sample file with the sample ticket: the check starts at once.
    void open(const std::string& file) {
        make();
        if (!window)
            return;
        document->openWithTicket(UFileSpecCore(sample(file).c_str()), ticket);
        document->showAndTitle();
    }
    bool settledIn(std::initializer_list<int> wanted) {
        return serveUntil([&] {
            if (!window)
                return false;
            for (int s : wanted)
                if (document->state() == s && !window->currentJob())
                    return true;
            return false;
        });
    }
    // Whether the states follow one another in this order from `from` on.
    bool statesInOrder(std::size_t from, std::initializer_list<int> wanted) const {
        auto at = states.begin() + static_cast<std::ptrdiff_t>(std::min(from, states.size()));
        for (int s : wanted) {
            at = std::find(at, states.end(), s);
            if (at == states.end())
                return false;
            ++at;
        }
        return true;
    }
    std::string boxesText() const {
        std::string text;
        for (const std::string& box : boxes)
            text += "[" + box + "]";
        return text;
    }
    std::string statesText() const {
        std::string text;
        for (int s : states)
            text += (text.empty() ? "" : " ") + std::to_string(s);
        return text;
    }

    // The user type of the database copy; a fixture of a sending user sets
    // 1 before SetUp.
    int userType = 0;
    apptest::AppWorld world;
    std::string database;
    WTicketT ticket;
    std::unique_ptr<JobDispatcher> dispatcher;
    TSDocument* document = nullptr;
    QPointer<TSDocumentQt> window;
    std::vector<int> states;
    std::vector<std::string> boxes;
    std::string failure;
    DocumentViewFactory previous;
    MessageBoxAnswerer previousAnswerer;
};

} // namespace xvfbroad
