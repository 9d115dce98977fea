// The software-updates window as the lookup shows it, against a scripted
// update service on loopback: the new, major, current and error states,
// the pages its buttons load, the download hand-over and the frequency.
// Runs under xvfb-run (the web view needs a display).
#include "preferences/InstallWindows.h"
#include "preferences/SoftwareUpdatesWindow.h"

#include "app/JobDispatcher.h"
#include "peers/UpdatePeer.h"
#include "ticketHandling/TicketSettings.h"
#include "updater/UpdateReply.h"
#include "utils/file/UserSettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace updateswindowtest {

using peers::UpdatePeer;

// Has to be above the version of the running program, or the cases that expect a newer version
// would get another state.
constexpr const char* kNewer = "050800010100"; // 5.8.0a100

// A lookup over a scratch settings store and a dispatcher the test drains;
// its results go to the display the preferences library installs.
class UpdatesWorld {
  public:
    // Nearly all that is set here is process-wide: the settings store, the identity, the
    // configuration and the address opener. The destructor puts it back, so that one test can
    // build several worlds in turn.
    UpdatesWorld() : dispatcher(2) {
        char pattern[] = "/tmp/updates-window-XXXXXX";
        mFolder = ::mkdtemp(pattern);
        UserSettings::set_store_root(UFileSpecCore(ustring(mFolder)));
        UserSettings::set_identity("corvalen", "tessarinupdates");
        clearConfigValues();
        // Sends the lookup to the scripted peer on loopback instead of the real service.
        overrideConfigValue("SOFTWAREUPDATE1", ustring(peer.url().c_str()));
        overrideConfigValue("TIMEOUT", "2");
        installPreferencesWindows();
        // Starts from the real services and replaces just the clock, the user and the dispatcher.
        // This must be done before the first lookUp, which hands the services to the lookup it
        // creates.
        services = SoftwareUpdateLookup::defaultServices();
        services.now = [] { return std::int64_t(1'800'000'000); };
        services.userId = [] { return ustring("Anna Berg"); };
        services.dispatcher = [this]() -> worker::JobDispatcher* { return &dispatcher; };
        // Records the addresses instead of opening a browser, and reports success. The opener that
        // was set before comes back as the result and is kept for the destructor.
        mOpener = setUpdateUrlOpener([this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        });
    }
    ~UpdatesWorld() {
        // The lookup goes first, while the dispatcher and the services it was given still exist.
        lookup.reset();
        // A test that ended early, or never closed the window, leaves it open. It is deleted
        // directly, as no event loop will run to do it.
        if (SoftwareUpdatesWindow* window = SoftwareUpdatesWindow::current())
            delete window;
        setUpdateUrlOpener(mOpener);
        clearConfigValues();
        UserSettings::clear_identity();
        UserSettings::set_store_root(UFileSpecCore());
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    // Runs one lookup to its end; the window it showed, or null.
    SoftwareUpdatesWindow* lookUp(bool force) {
        // Made once per world, so a second call runs through the same lookup, as the refill test
        // needs.
        if (!lookup)
            lookup = std::make_unique<SoftwareUpdateLookup>(services);
        lookup->start(force);
        // Results need both pumps: the dispatcher delivers finished jobs on this thread, and Qt
        // handles the events that follow. 4000 rounds of 5 ms give up after about 20 seconds.
        for (int round = 0; round < 4000 && lookup->busy(); ++round) {
            dispatcher.process_completions();
            QCoreApplication::processEvents();
            ::usleep(5000);
        }
        // Picks up what was completed after the last round's pass over the dispatcher.
        dispatcher.process_completions();
        EXPECT_FALSE(lookup->busy()) << "the lookup did not finish";
        return SoftwareUpdatesWindow::current();
    }
    // Builds the service's answer, one name=value pair to a line. The address of the major upgrade
    // page is always included, so it is the is_major_upgrade line in extra that tells the "major"
    // case from the "new" one.
    std::string reply(const std::string& version, const std::string& extra = "") const {
        return "latest_version=" + version +
               "\nrelease_date=20261201\nupdate_url=" + peer.newsURL("get") +
               "\nwhats_new_url=" + peer.newsURL("new") +
               "\nwhats_fixed_url=" + peer.newsURL("fixed") +
               "\nmajor_upgrade_msg_url=" + peer.newsURL("major") + "\n" + extra;
    }
    // Reads through a fresh UserSettings object rather than the window's state. A value that was
    // never written reads as empty text.
    static std::string setting(const char* name) {
        UserSettings settings;
        return settings.get_string(name, "").str();
    }

    // Declared first because the constructor needs its address. The lookup comes after the
    // dispatcher and the services, so it would also be destroyed before them.
    UpdatePeer peer;
    JobDispatcher dispatcher;
    SoftwareUpdateLookup::Services services;
    std::unique_ptr<SoftwareUpdateLookup> lookup;
    std::vector<std::string> opened;

  private:
    std::string mFolder;
    UpdateUrlOpener mOpener;
};

// Searches all levels below the window. T may be a base class: QAbstractButton finds push buttons
// and radio buttons alike, so one loop can check both.
template <class T> T* child(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << name;
    return found;
}

std::string text(QWidget* window, const char* label) {
    return child<QLabel>(window, label)->text().toStdString();
}

} // namespace updateswindowtest

using namespace updateswindowtest;

TEST(XvfbSoftwareUpdates, EachStateOfTheWindow) {
    // Taken from the program itself, so the expected texts stay right when its version changes.
    const std::string running = update::runningVersionKey().str();
    const std::string runningText = update::versionText(update::runningVersionKey()).str();
    using Reply = std::function<UpdatePeer::Reply(const UpdatesWorld&)>;
    // Returns a function because the reply contains the peer's address, which is known only once
    // the case's world exists. The texts are captured by value, as they are used after this call
    // has returned.
    const auto replyOf = [](std::string version, std::string extra = "") -> Reply {
        return [version, extra](const UpdatesWorld& w) {
            return UpdatePeer::text(w.reply(version, extra));
        };
    };
    // One row per state. The two rows that bring no newer version, "current" and "error", use a
    // forced lookup; the other two show the window unforced.
    const struct Case {
        const char* name;
        Reply reply;
        bool force;
        std::string latest;  // latestVersion's text
        bool buttons;        // the four buttons enabled
        bool infoShown;      // infoRadioButton visible
        const char* checked; // the radio button checked, or ""
        const char* page;    // news page loaded, or ""
        const char* message; // text in the message shown, or ""
    } cases[] = {
        {"new", replyOf(kNewer), false, "5.8.0a100", true, false, "newRadioButton", "new", ""},
        {"major", replyOf(kNewer, "is_major_upgrade=1\n"), false, "5.8.0a100", true, true,
         "infoRadioButton", "major", ""},
        {"current", replyOf(running), true, runningText, false, true, "", "",
         "You are running the latest version."},
        {"error", [](const UpdatesWorld&) { return UpdatePeer::status(500); }, true, "", false,
         true, "", "", "The update service could not be reached."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per row, so no setting or window carries over from the row before.
        UpdatesWorld world;
        world.peer.script({c.reply(world)});
        SoftwareUpdatesWindow* window = world.lookUp(c.force);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(text(window, "currentlyRunning"), runningText);
        EXPECT_EQ(text(window, "latestVersion"), c.latest);
        // The availability line is empty exactly when no version is shown, that is, after the
        // error.
        EXPECT_EQ(text(window, "availability").empty(), c.latest.empty());
        for (const char* name :
             {"downloadPushButton", "infoRadioButton", "newRadioButton", "fixedRadioButton"})
            EXPECT_EQ(child<QAbstractButton>(window, name)->isEnabled(), c.buttons) << name;
        // isHidden asks whether the button itself was hidden, whatever the state of its parents.
        EXPECT_EQ(!child<QWidget>(window, "infoRadioButton")->isHidden(), c.infoShown);
        // An empty name in the row matches none of the three, so then all of them must be
        // unchecked.
        for (const char* name : {"infoRadioButton", "newRadioButton", "fixedRadioButton"})
            EXPECT_EQ(child<QAbstractButton>(window, name)->isChecked(),
                      std::string(name) == c.checked)
                << name;
        // Looks at the first character: an empty text starts with the terminating zero and so
        // expects no page.
        EXPECT_EQ(window->shownPage().toString().toStdString(),
                  *c.page ? world.peer.newsURL(c.page) : "");
        if (*c.message)
            EXPECT_TRUE(window->shownMessage().contains(c.message))
                << window->shownMessage().toStdString();
        else
            EXPECT_TRUE(window->shownMessage().isEmpty());
        window->close();
        // The closed window is deleted through a posted event, which has to be delivered by hand
        // here. Otherwise it would still be current when the next row starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(SoftwareUpdatesWindow::current(), nullptr);
    }
}

// The buttons load their pages and hand the download address over once;
// addresses that are not secure are neither loaded nor handed over.
TEST(XvfbSoftwareUpdates, ButtonsOpenOnlySecureAddresses) {
    UpdatesWorld world;
    // The peer's own addresses are plain http but on loopback, so they pass; the "fixed" page is
    // plain http on another host and must be refused.
    world.peer.script({UpdatePeer::text(
        "latest_version=" + std::string(kNewer) + "\nrelease_date=20261201\nupdate_url=" +
        world.peer.newsURL("get") + "\nwhats_new_url=" + world.peer.newsURL("new") +
        "\nwhats_fixed_url=http://updates.example/fixed\n")});
    SoftwareUpdatesWindow* window = world.lookUp(false);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->shownPage().toString().toStdString(), world.peer.newsURL("new"));

    QTest::mouseClick(child<QAbstractButton>(window, "downloadPushButton"), Qt::LeftButton);
    // Comparing the whole list also shows that showing the window opened nothing and that one
    // click opened one address.
    EXPECT_EQ(world.opened, std::vector<std::string>{world.peer.newsURL("get")});

    // A refused address also clears the page shown before, so the message does not stand beside a
    // page of another button.
    QTest::mouseClick(child<QAbstractButton>(window, "fixedRadioButton"), Qt::LeftButton);
    EXPECT_TRUE(window->shownPage().isEmpty());
    EXPECT_TRUE(window->shownMessage().contains("not secure"))
        << window->shownMessage().toStdString();
    QTest::mouseClick(child<QAbstractButton>(window, "newRadioButton"), Qt::LeftButton);
    EXPECT_EQ(window->shownPage().toString().toStdString(), world.peer.newsURL("new"));

    const struct {
        const char* address;
        bool secure;
    } addresses[] = {
        {"https://updates.example/get", true},
        {"http://127.0.0.1:8080/get", true},
        {"http://localhost/get", true},
        {"http://updates.example/get", false},
        {"http://127.0.0.1:80@updates.example/get", false},
        {"https://user@updates.example/get", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https:///nohost", false},
    };
    // Strict parsing keeps QUrl from repairing a malformed address before it is judged.
    for (const auto& a : addresses)
        EXPECT_EQ(SoftwareUpdatesWindow::isSecureAddress(QUrl(a.address, QUrl::StrictMode)),
                  a.secure)
            << a.address;
}

// The frequency box writes FreqUpdate at once; a second result refills the
// same window and leaves disabled buttons disabled.
TEST(XvfbSoftwareUpdates, FrequencyAndRefill) {
    UpdatesWorld world;
    // The peer gives these out in order: the first lookup meets the error, the second the newer
    // version.
    world.peer.script({UpdatePeer::status(500), UpdatePeer::text(world.reply(kNewer))});
    SoftwareUpdatesWindow* window = world.lookUp(true);
    ASSERT_NE(window, nullptr);
    auto* frequency = child<QComboBox>(window, "frequencyComboBox");
    EXPECT_EQ(frequency->currentIndex(), 0);
    EXPECT_EQ(UpdatesWorld::setting("FreqUpdate"), ""); // showing wrote nothing
    // Changing the index in code emits the same signal as a user's choice, so the window stores
    // it; the index itself is the stored value.
    frequency->setCurrentIndex(2);
    EXPECT_EQ(UpdatesWorld::setting("FreqUpdate"), "2");

    // The open window is filled again instead of a second one being made, so the pointers taken
    // above stay valid.
    EXPECT_EQ(world.lookUp(true), window);
    EXPECT_EQ(text(window, "latestVersion"), "5.8.0a100");
    EXPECT_EQ(frequency->currentIndex(), 2);
    // The error disabled the buttons, and they stay so although the refill now shows a newer
    // version and its page.
    EXPECT_FALSE(child<QAbstractButton>(window, "downloadPushButton")->isEnabled());
    EXPECT_EQ(window->shownPage().toString().toStdString(), world.peer.newsURL("new"));
}

// Links and scripts of a page move the view only to secure addresses.
TEST(XvfbSoftwareUpdates, ThePageGoesOnlyToSecureAddresses) {
    UpdatesWorld world;
    world.peer.script({UpdatePeer::text(world.reply(kNewer))});
    SoftwareUpdatesWindow* window = world.lookUp(false);
    ASSERT_NE(window, nullptr);
    auto* view = child<QWebEngineView>(window, "webView");
    // Waits up to 6 seconds for the address, then a little longer in case the view moves on, and
    // returns where it really is. For an address that must be refused, the whole wait passes
    // without a match.
    const auto settle = [&](const std::string& url) {
        for (int i = 0; i < 300 && view->url().toString().toStdString() != url; ++i)
            QTest::qWait(20);
        QTest::qWait(200);
        return view->url().toString().toStdString();
    };
    EXPECT_EQ(settle(world.peer.newsURL("new")), world.peer.newsURL("new"));
    view->page()->runJavaScript("location.href = 'http://updates.invalid/elsewhere';");
    // Still the first page: the script's request was turned down and the view did not move.
    EXPECT_EQ(settle("http://updates.invalid/elsewhere"), world.peer.newsURL("new"));
    // The same kind of request to the peer goes through, which shows that the one before was
    // stopped for its address and not because scripts cannot move the view.
    view->page()->runJavaScript(
        QString::fromStdString("location.href = '" + world.peer.newsURL("other") + "';"));
    EXPECT_EQ(settle(world.peer.newsURL("other")), world.peer.newsURL("other"));
}
