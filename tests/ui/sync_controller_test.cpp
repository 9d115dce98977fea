// The database synchronisation controller and its window against the HG
// and transaction test peers: a sample database made for the sample user,
// the configuration pointing at the peers, the updater taken from the
// test's source. Progress and texts shown, the log sent once per commit,
// Cancel and stop without waiting on the GUI thread, a server error's box
// over the window, a silent failure said in the window, a thread that
// cannot start, the privilege and the wizard's block, and a second start.
// Every text the updater passed is checked against the "database" table.
#include "syncWindow/DatabaseSync.h"

#include "app/ServerSettings.h"
#include "peers/HGPeer.h"
#include "peers/TransactionPeer.h"
#include "syncWindow/TSSyncDatabase.h"
#include "syncWindow/TSSyncProgressDialog.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/TSDBAccess.h"
#include "tsdb/source/sync/TSDBUpdater.h"
#include "utils/file/ResourceFolders.h"
#include "utils/string/StringTable.h"

#include "gui_test.h"
#include "log_sink_guard.h"
#include "ui_settings_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <boost/thread/exceptions.hpp>
#include <boost/thread/thread.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifndef TS_HG_SAMPLE_DIR
#define TS_HG_SAMPLE_DIR ""
#endif

namespace sync_controller_test {

namespace {

namespace fs = std::filesystem;

const ServiceCredentials kSampleUser{"sample", "GB", "s3cret pass"};
// What the peer's scripted error says: the server's own words, shown as
// they came, so they have no entry in the table.
const char kServerMessage[] = "The service failed on purpose.";
// The publishers' reload, asked once per run of the sample user's country.
constexpr int kPublishersOrdinal = 8;
// The country list, the first request of a run after the user's.
constexpr int kCountryListOrdinal = 2;

QString text(const char* english) {
    return QString::fromStdString(ustring_load(english, "database").str());
}

std::string bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TSSyncProgressDialog* window() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TSSyncProgressDialog*>(widget))
            return dialog;
    return nullptr;
}

// The templates of a text and of its composed arguments.
void collectTemplates(const ucomposed_string& text, std::set<std::string>& out) {
    out.insert(text.text.str());
    for (const ucomposed_argument& argument : text.arguments)
        if (argument.composed)
            collectTemplates(*argument.composed, out);
}

// Holds the synchronisation thread when it reports its cancellation until
// the test opens the gate (or 20 seconds have passed: then it notes that it
// was not opened, as when the GUI thread waited for the thread).
class Gate {
  public:
    void pass() {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_closed)
            return;
        if (!m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return !m_closed; }))
            m_timedOut = true;
    }
    void close() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = false;
        }
        m_changed.notify_all();
    }
    bool timedOut() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_timedOut;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_closed = false;
    bool m_timedOut = false;
};

class SyncController : public UiSettingsTest {
  protected:
    void SetUp() override {
        UiSettingsTest::SetUp();
        ASSERT_TRUE(fs::exists(std::string(TS_HG_SAMPLE_DIR) + "/scenarios.json"))
            << "the HG sample set is missing: " << TS_HG_SAMPLE_DIR;
        ASSERT_TRUE(scratch.isValid());
        root = scratch.path().toStdString();
        // The window's texts are read before the resources move.
        loadStringTable("database");
        useSampleResources();
        remember("TS_APPDATA_DIR", root + "/appdata");

        hgPeer = std::make_unique<peers::HGPeer>(TS_HG_SAMPLE_DIR);
        for (const char* key : {"SYNCURL", "IMAGEURL", "TXURL", "TIMEOUT"})
            savedConfig.emplace_back(key, getConfigValue(key));
        setConfigValue("SYNCURL", ustring(hgPeer->syncURL().c_str()));
        setConfigValue("IMAGEURL", ustring(hgPeer->imageURL().c_str()));
        setConfigValue("TXURL", ustring(txPeer.url().c_str()));
        setConfigValue("TIMEOUT", "20");

        fs::create_directories(root + "/db");
        database = root + "/db/sample.db";
        spec.path = UFileSpecCore(database.c_str());
        ServerConnectionSettings settings = serverConnectionSettings();
        ASSERT_TRUE(TSDBAccess::createNew(spec, settings, kSampleUser));

        for (const char* key : {"DatabaseSpec", "private1"})
            savedPreferences.emplace_back(key, TSPreferences::read(key));
        setPreference("DatabaseSpec", database.c_str());
        setPreference("private1", "16");

        previousSource = setDatabaseUpdaterSource([this]() -> std::unique_ptr<TSDBUpdater> {
            ++updatersMade;
            std::shared_ptr<TSDBAccess> access = TSDBAccess::open(spec);
            if (!access)
                return nullptr;
            std::unique_ptr<TSDBUpdater> updater =
                access->createUpdater(serverConnectionSettings());
            if (updater && afterUpdaterMade)
                afterUpdaterMade();
            return updater;
        });
        TSSyncDatabase::setTextObserver([this](const ucomposed_string& seen) {
            {
                std::lock_guard<std::mutex> lock(textsMutex);
                texts.push_back(seen);
            }
            if (seen.text == ustring("Update cancelled"))
                cancelGate.pass();
        });
    }

    void TearDown() override {
        cancelGate.open();
        finishDatabaseSync();
        unblockDatabaseSync();
        std::vector<QPointer<QWidget>> left;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<TSSyncProgressDialog*>(widget) || qobject_cast<QMessageBox*>(widget))
                left.emplace_back(widget);
        for (const QPointer<QWidget>& widget : left)
            delete widget.data();
        TSSyncDatabase::setTextObserver(nullptr);
        TSSyncDatabase::setThreadStarter(nullptr);
        setDatabaseUpdaterSource(std::move(previousSource));
        for (const auto& [key, value] : savedPreferences)
            setPreference(key.c_str(), value.c_str());
        for (const auto& [key, value] : savedConfig)
            setConfigValue(key, value);
        hgPeer.reset();
        for (const auto& [name, value] : savedEnvironment)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
        clear_localised_folder_cache();
        expectEveryTextInTheTable();
        UiSettingsTest::TearDown();
    }

    // The sample's shipped profiles as the program's resources (the
    // updater installs them), beside the program's own texts.
    void useSampleResources() {
        const std::string program = root + "/program";
        const fs::path resources = fs::path(program) / "Resources";
        fs::create_directories(resources / "Required/Profiles");
        for (const char* kind : {"CMYK", "Gray"})
            fs::create_directory_symlink(fs::path(TS_HG_SAMPLE_DIR) / "shipped" / kind,
                                         resources / "Required/Profiles" / kind);
        fs::create_directory_symlink(fs::path(resources_folder().path().str()) / "English.lproj",
                                     resources / "English.lproj");
        remember("TS_PROGRAM_FILE", program + "/tessarin");
        clear_localised_folder_cache();
    }

    void remember(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        savedEnvironment.emplace_back(name, old ? old : "");
        ::setenv(name, value.c_str(), 1);
    }

    static void setPreference(const char* key, const char* value) {
        TSPreferences::instance().setValue(key, value);
    }

    // The log a closed document leaves: its header only (sent as a packet
    // without records).
    void writeTransactionLog() const {
        std::ofstream(root + "/db/.TransactionLog", std::ios::binary).write("\0\0\0\x05", 4);
    }
    bool logWaits() const { return fs::exists(root + "/db/.TransactionLog"); }

    bool waitForRequest(int ordinal) const {
        return testsupport::waitUntil([&] {
            for (const peers::HGRequest& r : hgPeer->requests())
                if (r.ordinal == ordinal)
                    return true;
            return false;
        });
    }
    static bool waitUntilEnded() {
        return testsupport::waitUntil([] { return !isDatabaseSyncRunning(); },
                                      testsupport::kLongWorkWaitMs);
    }

    std::vector<std::string> templates() {
        std::lock_guard<std::mutex> lock(textsMutex);
        std::vector<std::string> out;
        for (const ucomposed_string& t : texts)
            out.push_back(t.text.str());
        return out;
    }

    // Every template the updater passed (but the server's own message) and
    // every text of the window has an entry in the shipped table.
    void expectEveryTextInTheTable() {
        std::ifstream in(std::string(TS_SOURCE_DIR) + "/resources/English.lproj/database.strings",
                         std::ios::binary);
        ASSERT_TRUE(in) << "database.strings is missing";
        string_table table;
        read_string_table(in, table);
        std::set<std::string> wanted = {"Synchronising Database",
                                        "Synchronising...",
                                        "Cancel",
                                        "Cancelling\xE2\x80\xA6",
                                        "Close",
                                        "Synchronisation failed",
                                        "Error"};
        {
            std::lock_guard<std::mutex> lock(textsMutex);
            for (const ucomposed_string& t : texts)
                collectTemplates(t, wanted);
        }
        wanted.erase(kServerMessage);
        for (const std::string& key : wanted)
            EXPECT_NE(string_table_find(table, ustring(key.c_str())), table.end())
                << "no entry for \"" << key << "\"";
    }

    QTemporaryDir scratch;
    std::string root, database;
    TSDBSpec spec;
    peers::TransactionPeer txPeer;
    std::unique_ptr<peers::HGPeer> hgPeer;
    int updatersMade = 0;
    std::function<void()> afterUpdaterMade;
    std::mutex textsMutex;
    std::vector<ucomposed_string> texts;
    Gate cancelGate;

  private:
    DatabaseUpdaterSource previousSource;
    std::vector<std::pair<std::string, std::string>> savedEnvironment;
    std::vector<std::pair<ustring, ustring>> savedConfig;
    std::vector<std::pair<std::string, ustring>> savedPreferences;
};

TEST_F(SyncController, ShowsProgressAndTextsAndSendsTheLogOncePerCommit) {
    const std::string before = bytes(database);
    writeTransactionLog();
    startDatabaseSync(true);
    ASSERT_TRUE(isDatabaseSyncRunning());
    QPointer<TSSyncProgressDialog> dialog = window();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->objectName(), "synchroniseProgress");
    EXPECT_EQ(dialog->windowTitle(), text("Synchronising Database"));
    EXPECT_EQ(dialog->label->text(), text("Synchronising..."));
    EXPECT_EQ(dialog->cancelButton->text(), text("Cancel"));
    EXPECT_EQ(dialog->progressBar->minimum(), 0);
    EXPECT_EQ(dialog->progressBar->maximum(), 100);
    EXPECT_EQ(dialog->size(), QSize(450, 110));
    EXPECT_EQ(dialog->minimumSize(), QSize(450, 110));
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(dialog->windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);

    // The controller goes first; the window follows a little later, the
    // event loop running meanwhile.
    std::vector<std::string> order;
    QObject scope; // the connections end with the test
    QObject::connect(TSSyncDatabase::current(), &QObject::destroyed, &scope, [&] {
        order.push_back("controller");
        QTimer::singleShot(0, &scope, [&] { order.push_back("event loop"); });
    });
    QObject::connect(dialog, &QObject::destroyed, &scope, [&] { order.push_back("window"); });
    ASSERT_TRUE(waitUntilEnded());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->label->text(), text("Database is up to date"));
    EXPECT_EQ(dialog->progressBar->value(), 100);
    const std::vector<std::string> shown = templates();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Checking for updates");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "%0 publisher updates for %1"), shown.end());
    EXPECT_EQ(shown.back(), "Database is up to date");
    EXPECT_TRUE(testsupport::waitUntil([&] { return dialog.isNull(); }));
    EXPECT_EQ(order, (std::vector<std::string>{"controller", "event loop", "window"}));

    EXPECT_NE(bytes(database), before) << "the run was not published";
    EXPECT_EQ(txPeer.packets().size(), 1u);
    EXPECT_FALSE(logWaits());

    // An automatic run: no window, one more packet for its commit.
    writeTransactionLog();
    startDatabaseSync(false);
    ASSERT_TRUE(isDatabaseSyncRunning());
    EXPECT_EQ(window(), nullptr);
    ASSERT_TRUE(waitUntilEnded());
    EXPECT_EQ(window(), nullptr);
    EXPECT_EQ(txPeer.packets().size(), 2u);
    EXPECT_TRUE(txPeer.formErrors().empty());
    EXPECT_EQ(updatersMade, 2);
}

// Cancel (or a stop) interrupts the thread and returns at once: the thread,
// held where it reports the cancellation, has not ended when the window
// already says "Cancelling…".
TEST_F(SyncController, CancelStopsWithoutWaitingAndLeavesTheDatabaseAsItWas) {
    struct Case {
        const char* what;
        void (*stop)(TSSyncProgressDialog& dialog);
    } cases[] = {
        {"Cancel", [](TSSyncProgressDialog& dialog) { dialog.cancelButton->click(); }},
        {"stopDatabaseSync", [](TSSyncProgressDialog&) { stopDatabaseSync(); }},
    };
    const std::string before = bytes(database);
    writeTransactionLog();
    hgPeer->setHook(kPublishersOrdinal, 0, peers::HGHook::Stall, "60000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t asked = hgPeer->requests().size();
        startDatabaseSync(true);
        QPointer<TSSyncProgressDialog> dialog = window();
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto requests = hgPeer->requests();
            for (std::size_t i = asked; i < requests.size(); ++i)
                if (requests[i].ordinal == kPublishersOrdinal)
                    return true;
            return false;
        }));
        cancelGate.close();
        c.stop(*dialog);
        cancelGate.open();
        EXPECT_FALSE(cancelGate.timedOut()) << "the GUI thread waited for the thread";
        EXPECT_TRUE(isDatabaseSyncRunning());
        EXPECT_EQ(dialog->label->text(), text("Cancelling\xE2\x80\xA6"));
        EXPECT_FALSE(dialog->cancelButton->isEnabled());
        stopDatabaseSync(); // again: nothing more

        std::vector<std::string> order;
        QObject scope; // the connections end with the case
        QObject::connect(TSSyncDatabase::current(), &QObject::destroyed, &scope,
                         [&] { order.push_back("controller"); });
        QObject::connect(dialog, &QObject::destroyed, &scope, [&] { order.push_back("window"); });
        ASSERT_TRUE(waitUntilEnded());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->label->text(), text("Update cancelled"));
        EXPECT_TRUE(testsupport::waitUntil([&] { return dialog.isNull(); }));
        EXPECT_EQ(order, (std::vector<std::string>{"controller", "window"}));
        EXPECT_EQ(bytes(database), before);
        EXPECT_TRUE(txPeer.packets().empty());
        EXPECT_TRUE(logWaits());
    }
}

TEST_F(SyncController, AServerErrorShowsABoxOverTheWindowThatStaysUntilAnswered) {
    const std::string before = bytes(database);
    writeTransactionLog();
    hgPeer->setHook(kCountryListOrdinal, 0, peers::HGHook::ErrorReply, "Q1002");
    startDatabaseSync(true);
    QPointer<TSSyncProgressDialog> dialog = window();
    ASSERT_TRUE(dialog);
    std::vector<int> values; // the bar's values as the run reported them
    QObject scope;           // the connection ends with the test
    QObject::connect(dialog->progressBar, &QProgressBar::valueChanged, &scope,
                     [&values](int value) { values.push_back(value); });
    ASSERT_TRUE(waitUntilEnded());
    ASSERT_TRUE(dialog);
    QPointer<QMessageBox> box = dialog->findChild<QMessageBox*>();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), text("An error occurred trying to synchronise the database"));
    EXPECT_EQ(box->informativeText(), kServerMessage);
    EXPECT_TRUE(dialog->alertOpen);
    // The window under the box shows the server's words, its bar where the
    // run stood when the server refused it (not a full bar, as of a run
    // that got to its end); its button is greyed, as the window cannot
    // close before the box is answered.
    EXPECT_EQ(dialog->label->text(), kServerMessage);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(dialog->progressBar->value(), values.back());
    EXPECT_LT(dialog->progressBar->value(), dialog->progressBar->maximum());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_FALSE(dialog->cancelButton->isEnabled());
    EXPECT_FALSE(dialog->close()) << "the window closed under its box";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(bytes(database), before);
    EXPECT_TRUE(txPeer.packets().empty());

    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(testsupport::waitUntil([&] { return dialog.isNull() && box.isNull(); }));
}

// The shared file changes under the run, so its publication is refused:
// no error was raised, yet the run failed.
TEST_F(SyncController, ARunThatFailsWithoutAnErrorSaysSoAndStays) {
    std::ostringstream quiet;
    testsupport::LogSinkGuard guard(&quiet);
    writeTransactionLog();
    afterUpdaterMade = [this] {
        fs::last_write_time(database, fs::last_write_time(database) + std::chrono::seconds(10));
    };
    startDatabaseSync(true);
    QPointer<TSSyncProgressDialog> dialog = window();
    ASSERT_TRUE(dialog);
    std::vector<int> values; // the bar's values as the run reported them
    QObject scope;           // the connection ends with the test
    QObject::connect(dialog->progressBar, &QProgressBar::valueChanged, &scope,
                     [&values](int value) { values.push_back(value); });
    ASSERT_TRUE(waitUntilEnded());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->label->text(), text("Synchronisation failed"));
    // The bar where the run stood: its synchronisation was done, its
    // publication refused.
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(dialog->progressBar->value(), values.back());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(dialog->findChild<QMessageBox*>(), nullptr);
    EXPECT_TRUE(txPeer.packets().empty());
    EXPECT_TRUE(logWaits());
    // It does not close as a finished run does.
    QTest::qWait(1500);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->cancelButton->text(), text("Close"));
    EXPECT_TRUE(dialog->cancelButton->isEnabled());
    dialog->cancelButton->click();
    EXPECT_TRUE(testsupport::waitUntil([&] { return dialog.isNull(); }));
}

// A failure's text longer than a line wraps: the window keeps its width and
// grows in height until every line of the text is shown; a short text
// again gives the window its first height.
using SyncProgressWindow = UiSettingsTest;

TEST_F(SyncProgressWindow, ALongFailureTextWrapsAndTheWindowGrowsInHeight) {
    auto* dialog = new TSSyncProgressDialog;
    QPointer<TSSyncProgressDialog> alive(dialog);
    dialog->show();
    ASSERT_TRUE(testsupport::waitUntilExposed(dialog));
    const QSize first = dialog->size();
    EXPECT_EQ(first.width(), 450);
    QString reason;
    for (int i = 0; i < 12; ++i)
        reason += QStringLiteral("The service refused the request of user %1. ").arg(i);
    const auto wholeTextShown = [&] {
        const QLabel* label = dialog->label;
        const QRect shown(label->mapTo(dialog, QPoint(0, 0)), label->size());
        return label->height() >= label->heightForWidth(label->width()) &&
               shown.bottom() < dialog->cancelButton->geometry().top() &&
               dialog->height() > first.height();
    };
    dialog->showError(QStringLiteral("Error"), reason);
    EXPECT_TRUE(testsupport::waitUntil(wholeTextShown))
        << "label " << dialog->label->height() << " px, its text needs "
        << dialog->label->heightForWidth(dialog->label->width()) << " px; window "
        << dialog->height() << " px";
    EXPECT_TRUE(dialog->label->wordWrap());
    EXPECT_EQ(dialog->width(), 450);
    EXPECT_EQ(dialog->label->text(), reason) << "the whole text, not a cut one";

    dialog->runEnded(true);
    EXPECT_TRUE(testsupport::waitUntil([&] { return dialog->height() == first.height(); }))
        << dialog->height();
    alive->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

// Texts that would take the window past its screen or past its width: the
// window stays on the screen, no taller than its available height, its
// button inside it, the text scrolled; a word longer than the line wraps
// inside the word, and the text is never cut at the window's width. Run
// offscreen (an 800 x 600 screen) and under Xvfb (1280 x 1024).
void checkTheWindowStaysOnItsScreen() {
    QString sentences;
    for (int i = 0; i < 400; ++i)
        sentences += QStringLiteral("The service refused the request of user %1. ").arg(i);
    const QString word = QString(150, QLatin1Char('x'));
    struct Case {
        const char* what;
        QString text;
        bool scrolled; // on any screen
    };
    const Case cases[] = {
        {"400 sentences", sentences, true},
        {"a word of 150 characters", QStringLiteral("Refused: ") + word, false},
        {"a word of 150 characters among sentences",
         sentences.left(2000) + word + sentences.left(300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto dialog = std::make_unique<TSSyncProgressDialog>();
        dialog->move(40, 300);
        dialog->show();
        ASSERT_TRUE(testsupport::waitUntilExposed(dialog.get()));
        ASSERT_NE(dialog->screen(), nullptr);
        const QRect available = dialog->screen()->availableGeometry();
        dialog->showError(QStringLiteral("Error"), c.text);
        const QLabel* label = dialog->label;
        const auto settled = [&] {
            return label->height() >= label->heightForWidth(label->width()) &&
                   dialog->height() > 110;
        };
        EXPECT_TRUE(testsupport::waitUntil(settled))
            << "label " << label->height() << " px, its text needs "
            << label->heightForWidth(label->width()) << " px; window " << dialog->height();
        const QRect outer = dialog->frameGeometry();
        EXPECT_LE(outer.height(), available.height());
        EXPECT_TRUE(available.contains(outer))
            << "window at " << outer.x() << "," << outer.y() << " " << outer.width() << "x"
            << outer.height() << ", screen " << available.width() << "x" << available.height();
        EXPECT_EQ(dialog->width(), 450);
        const QRect button = dialog->cancelButton->geometry();
        EXPECT_TRUE(dialog->rect().contains(button))
            << "button at " << button.y() << ", window " << dialog->height() << " px";
        EXPECT_TRUE(dialog->cancelButton->isVisible());
        // The text: whole in the label, which wraps it at its width and
        // needs no more than it; scrolled when taller than the window.
        EXPECT_EQ(label->text(), c.text);
        EXPECT_LE(label->minimumSizeHint().width(), label->width());
        EXPECT_LE(label->width(), dialog->textArea->viewport()->width());
        EXPECT_GT(label->heightForWidth(label->width()), 2 * label->fontMetrics().height())
            << "the text is taken as one line";
        // Scrolled only where the whole text is taller than the screen lets
        // the window be: then the window takes the screen's height.
        const bool scrolled = dialog->textArea->verticalScrollBar()->maximum() > 0;
        if (c.scrolled)
            EXPECT_TRUE(scrolled);
        EXPECT_EQ(scrolled, label->height() > dialog->textArea->viewport()->height());
        if (scrolled)
            EXPECT_EQ(outer.height(), available.height());
        EXPECT_FALSE(dialog->textArea->horizontalScrollBar()->isVisible());
    }
}

TEST_F(SyncProgressWindow, ALongTextStaysOnTheScreenAndWrapsInsideLongWords) {
    checkTheWindowStaysOnItsScreen();
}

using XvfbSyncProgressWindow = UiSettingsTest;

TEST_F(XvfbSyncProgressWindow, ALongTextStaysOnTheScreenAndWrapsInsideLongWords) {
    checkTheWindowStaysOnItsScreen();
}

TEST_F(SyncController, AThreadThatCannotStartLeavesNoControllerAndNoException) {
    std::ostringstream quiet;
    testsupport::LogSinkGuard guard(&quiet);
    TSSyncDatabase::setThreadStarter([](std::function<void()>) -> std::unique_ptr<boost::thread> {
        throw boost::thread_resource_error();
    });
    for (bool showDialog : {false, true}) {
        SCOPED_TRACE(showDialog);
        EXPECT_NO_THROW(startDatabaseSync(showDialog));
        EXPECT_FALSE(isDatabaseSyncRunning());
        EXPECT_EQ(TSSyncDatabase::current(), nullptr);
        EXPECT_EQ(window(), nullptr);
    }
    // Asked for by the user, the failure is shown.
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QMessageBox*>(widget);
            candidate && candidate->isVisible())
            box = candidate;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), text("Synchronisation failed"));
    box->button(QMessageBox::Ok)->click();

    // The updater went with the failed controller: the next run can start.
    TSSyncDatabase::setThreadStarter(nullptr);
    startDatabaseSync(false);
    ASSERT_TRUE(isDatabaseSyncRunning());
    ASSERT_TRUE(waitUntilEnded());
    EXPECT_EQ(updatersMade, 3);
}

TEST_F(SyncController, NothingStartsWithoutThePrivilegeOrWhileBlocked) {
    struct Case {
        const char* what;
        const char* privileges;
        bool blocked;
    } cases[] = {
        {"no privilege", "0", false},
        {"other privileges only", "15", false},
        {"blocked", "16", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setPreference("private1", c.privileges);
        if (c.blocked)
            blockDatabaseSync();
        for (bool showDialog : {false, true})
            startDatabaseSync(showDialog);
        EXPECT_FALSE(isDatabaseSyncRunning());
        EXPECT_EQ(window(), nullptr);
        EXPECT_EQ(updatersMade, 0);
        unblockDatabaseSync();
    }

    // Blocking stops a running synchronisation and keeps the next one from
    // starting until unblocked.
    setPreference("private1", "16");
    hgPeer->setHook(kPublishersOrdinal, 0, peers::HGHook::Stall, "60000");
    startDatabaseSync(false);
    ASSERT_TRUE(waitForRequest(kPublishersOrdinal));
    blockDatabaseSync();
    ASSERT_TRUE(waitUntilEnded());
    startDatabaseSync(true);
    EXPECT_FALSE(isDatabaseSyncRunning());
    EXPECT_EQ(updatersMade, 1);
    unblockDatabaseSync();
    hgPeer->clearHooks();
    startDatabaseSync(false);
    EXPECT_TRUE(isDatabaseSyncRunning());
    EXPECT_EQ(updatersMade, 2);
    ASSERT_TRUE(waitUntilEnded());
}

TEST_F(SyncController, ASecondStartShowsTheWindowOfTheRunningOne) {
    hgPeer->setHook(kPublishersOrdinal, 0, peers::HGHook::Stall, "60000");
    startDatabaseSync(false);
    TSSyncDatabase* running = TSSyncDatabase::current();
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(window(), nullptr);
    ASSERT_TRUE(waitForRequest(kPublishersOrdinal));
    startDatabaseSync(true);
    EXPECT_EQ(TSSyncDatabase::current(), running);
    EXPECT_EQ(updatersMade, 1);
    TSSyncProgressDialog* dialog = window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(running->progressDialog(), dialog);

    // Closed by hand, the window goes and the run goes on; asked for again,
    // a new one follows the run.
    QPointer<TSSyncProgressDialog> closed = dialog;
    EXPECT_TRUE(dialog->close());
    ASSERT_TRUE(testsupport::waitUntil([&] { return closed.isNull(); }));
    EXPECT_EQ(running->progressDialog(), nullptr);
    EXPECT_EQ(TSSyncDatabase::current(), running);
    startDatabaseSync(true);
    dialog = window();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(running->progressDialog(), dialog);
    EXPECT_EQ(updatersMade, 1);
    dialog->cancelButton->click();
    EXPECT_EQ(dialog->label->text(), text("Cancelling\xE2\x80\xA6"));
    ASSERT_TRUE(waitUntilEnded());
}

// The end of the program: the stop waits for the thread and the controller
// is gone when it returns, without the event loop.
TEST_F(SyncController, FinishingWaitsForTheThread) {
    hgPeer->setHook(kPublishersOrdinal, 0, peers::HGHook::Stall, "60000");
    const std::string before = bytes(database);
    startDatabaseSync(true);
    ASSERT_TRUE(waitForRequest(kPublishersOrdinal));
    finishDatabaseSync();
    EXPECT_FALSE(isDatabaseSyncRunning());
    EXPECT_EQ(bytes(database), before);
}

} // namespace

} // namespace sync_controller_test
