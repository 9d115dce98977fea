// The software-updates window in its four states (a newer version, a major
// upgrade, up to date, an error) and the settings-lock dialog locked,
// unlocked and while a new password is confirmed.
#include "Stage.h"

#include "preferences/SoftwareUpdatesWindow.h"
#include "preferences/UserPrivilegesDialog.h"
#include "ticketHandling/TicketSettings.h"
#include "updater/UpdateReply.h"
#include "utils/system/Scrambler.h"

#ifdef TS_HG_SAMPLE_DIR
#include "peers/UpdatePeer.h"
#endif

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QWebEngineView>

#include <memory>
#include <string>

namespace {

// Opens the software-updates window and the settings lock in fixed states so that they can be
// pictured without a real update check or a user's own password. Each row made by
// updatesLockScenes holds a callback; running it calls showUpdates or showLock, which opens a
// window and hands it to the Stage. Preferences and the news service are process-wide, so whatever
// a scene changes is registered with Stage::atEnd to be undone. Page loading and repainting need
// the event loop, which spin keeps turning until its condition holds or the time is up; with a
// null condition it runs the full time.
void spin(int milliseconds, const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The old value is read before the write and copied into the restoring lambda. Only the pointer of
// key is kept, so callers must pass a string that outlives the scene, such as a literal.
void setPreference(Stage& stage, const char* key, const ustring& value) {
    const ustring before = TSPreferences::read(key);
    TSPreferences::instance().setValue(key, value);
    stage.atEnd([key, before] { TSPreferences::instance().setValue(key, before); });
}

// The news pages come from a loopback update service while the scene lasts.
std::string newsPage(Stage& stage, const char* name) {
#ifdef TS_HG_SAMPLE_DIR
    // Static, so the four newsPage calls of one scene share a service. The reset at the scene's
    // end leaves the pointer null, and the next scene then makes a new service and registers its
    // own reset.
    static std::unique_ptr<peers::UpdatePeer> peer;
    if (!peer) {
        peer = std::make_unique<peers::UpdatePeer>();
        stage.atEnd([] { peer.reset(); });
    }
    return peer->newsURL(name);
#else
    (void)stage;
    // The .invalid domain is reserved and never resolves, so no outside server is reached.
    return std::string("https://updates.invalid/") + name;
#endif
}

enum class UpdateState { newer, major, current, error };

void showUpdates(Stage& stage, UpdateState state) {
    UpdateResult result;
    result.runningKey = update::runningVersionKey();
    result.frequency = 1;
    // Up to date means that the latest version equals the running one, so that state reuses the
    // running key and stays right when the program's version changes.
    const std::string latest =
        state == UpdateState::current ? result.runningKey.str() : std::string("050800010100");
    if (state == UpdateState::error) {
        // The table stays empty here, and newsPage is not called, so this state starts no service.
        result.error = "timeout";
    } else {
        result.table = {{"latest_version", ustring(latest)},
                        {"release_date", "20261201"},
                        {"update_url", ustring(newsPage(stage, "download"))},
                        {"whats_new_url", ustring(newsPage(stage, "whats-new"))},
                        {"whats_fixed_url", ustring(newsPage(stage, "whats-fixed"))},
                        {"major_upgrade_msg_url", ustring(newsPage(stage, "major-upgrade"))}};
        // A major upgrade has the same table as a newer version plus this one key, which is absent
        // in the other states.
        if (state == UpdateState::major)
            result.table["is_major_upgrade"] = "1";
    }
    SoftwareUpdatesWindow* window = SoftwareUpdatesWindow::showResult(result);
    if (window == nullptr)
        return;
    window->resize(640, 520);
    stage.keepWidget(window);
    auto* web = window->findChild<QWebEngineView*>("webView");
    bool loaded = false;
    if (web != nullptr) {
        QObject::connect(web, &QWebEngineView::loadFinished, window, [&loaded] { loaded = true; });
        spin(10000, [&] { return loaded; });
    }
    spin(300, nullptr);
}

enum class LockState { locked, unlocked, confirming };

// Both preferences are written before the dialog opens. The scrambled password is made from the
// same text that is typed below to unlock.
void showLock(Stage& stage, LockState state) {
    setPreference(stage, "private1", "-1");
    setPreference(stage, "private2", scramble_to_letters(ustring(kLockKey), "Secret"));
    UserPrivilegesDialog* dialog = UserPrivilegesDialog::showDialog();
    if (dialog == nullptr)
        return;
    stage.keepWidget(dialog);
    auto* password = dialog->findChild<QLineEdit*>("password");
    if (state != LockState::locked)
        password->setText("Secret");
    // The dialog is unlocked first, then the password is replaced. The confirmation holds only the
    // first 7 of its 11 characters, so the two fields do not match yet.
    if (state == LockState::confirming) {
        password->setText("Secret-2027");
        dialog->findChild<QLineEdit*>("passwordConfirm")->setText("Secret-");
    }
    spin(200, nullptr);
}

std::vector<Scene> updatesLockScenes() {
    std::vector<Scene> list;
    list.push_back({"update-new", "software updates, a newer version", QSize(),
                    [](Stage& s) { showUpdates(s, UpdateState::newer); }});
    list.push_back({"update-major", "software updates, a major upgrade", QSize(),
                    [](Stage& s) { showUpdates(s, UpdateState::major); }});
    list.push_back({"update-current", "software updates, up to date", QSize(),
                    [](Stage& s) { showUpdates(s, UpdateState::current); }});
    list.push_back({"update-error", "software updates, service not reached", QSize(),
                    [](Stage& s) { showUpdates(s, UpdateState::error); }});
    list.push_back({"lock-locked", "settings lock, locked by a password", QSize(),
                    [](Stage& s) { showLock(s, LockState::locked); }});
    list.push_back({"lock-unlocked", "settings lock, unlocked", QSize(),
                    [](Stage& s) { showLock(s, LockState::unlocked); }});
    list.push_back({"lock-confirming", "settings lock, a new password being confirmed", QSize(),
                    [](Stage& s) { showLock(s, LockState::confirming); }});
    return list;
}

// Nothing refers to this object by name: its constructor does the work, so the scenes are listed
// only if this file is linked in.
SceneRegistration reg(&updatesLockScenes);

} // namespace
