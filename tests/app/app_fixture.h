// The application controller over a console view and a fake document
// factory, in a scratch world of its own: per-user settings, common and
// roaming application data and the colour folder all lie in a scratch
// folder, and the process-wide preferences start from their defaults.
#pragma once

#include "app/DocumentFactory.h"
#include "app/PluginData.h"
#include "app/PreferenceStore.h"
#include "app/TSApplication.h"
#include "app/TSApplicationCmdLine.h"
#include "app_test_support.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UserSettings.h"

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace apptest {

// Surrounds the application controller with fakes whose behaviour a test steers through file names
// and contents. The factory makes documents that write into its log, so creation, opening, showing
// and discarding appear there in one sequence. AppWorld first points the environment, settings and
// preferences at its scratch folder; start() or startWith() then makes the view and the
// controller. Configuration that the controller reads while starting must be in place before that
// call.
class FakeDocument : public ApplicationDocument {
  public:
    explicit FakeDocument(std::vector<std::string>& log) : mLog(log) {}
    void openFile(const UFileSpecCore& path) override {
        // Set before the name is tested, so a document whose opening threw could still be found by
        // this path if it were not discarded.
        input = path;
        mLog.push_back("openFile " + path.path().str());
        // rfind with position 0 tests for a prefix: "unreadable.pdf" throws, "my-unreadable.pdf"
        // does not.
        if (path.name().str().rfind("unreadable", 0) == 0)
            throw std::runtime_error("cannot read " + path.name().str());
    }
    // Has three outcomes: a throw for an "unreadable" name, false for content without "<ticket",
    // and true. Only the last one sets ticket, so findByTicketFile does not find a refused file.
    bool openTicketFile(const UFileSpecCore& path) override {
        mLog.push_back("openTicketFile " + path.path().str());
        if (path.name().str().rfind("unreadable", 0) == 0)
            throw std::runtime_error("cannot read " + path.name().str());
        if (readFile(path.path().str()).find("<ticket") == std::string::npos)
            return false;
        ticket = path;
        return true;
    }
    void setTicketOnly() override { mLog.push_back("setTicketOnly"); }
    void openFromPlugin(const WTicketT& message, const PluginData& data) override {
        mLog.push_back("openFromPlugin " + message->what().str() + " " +
                       data.pluginSessionID.str());
        // A plug-in request has no file name to steer by, so the message's own what() triggers the
        // failure, after the call has been logged.
        if (message->what().str() == "unreadable")
            throw std::runtime_error("cannot read the plug-in's file");
    }
    void openPluginDetails(const WTicketT& message, const PluginData& data,
                           bool existingLayout) override {
        mLog.push_back("openPluginDetails " + message->what().str() + " " +
                       data.pluginSessionID.str() + (existingLayout ? " existing" : " new"));
        if (message->what().str() == "unreadable")
            throw std::runtime_error("cannot read the plug-in's file");
    }
    void recheck(const umessage& profile, const umessage& context,
                 const UFileSpecCore& testFile) override {
        mLog.push_back("recheck " + profile.what().str() + " " + context.what().str() + " " +
                       testFile.name().str());
    }
    void showAndTitle() override { mLog.push_back("show"); }

    UFileSpecCore input;
    UFileSpecCore ticket;

  private:
    std::vector<std::string>& mLog;
};

class FakeFactory : public DocumentFactory {
  public:
    ApplicationDocument* findByInputFile(const UFileSpecCore& path) override {
        for (auto& d : documents)
            if (d->input == path)
                return d.get();
        return nullptr;
    }
    ApplicationDocument* findByTicketFile(const UFileSpecCore& path) override {
        for (auto& d : documents)
            if (d->ticket == path)
                return d.get();
        return nullptr;
    }
    ApplicationDocument* createDocument(const std::shared_ptr<TSDBReader>&) override {
        log.push_back("create");
        documents.push_back(std::make_unique<FakeDocument>(log));
        // The pointer survives growth of the vector, because only the unique_ptr moves, not the
        // document. It ends with discardDocument.
        return documents.back().get();
    }
    void discardDocument(ApplicationDocument* document) override {
        log.push_back("discard");
        // Matches by address; a pointer that is not in the list removes nothing, although
        // "discard" is logged all the same.
        std::erase_if(documents, [&](const auto& d) { return d.get() == document; });
    }
    bool openProfileEditor(const UFileSpecCore& path) override {
        log.push_back("editor " + path.name().str());
        return true;
    }

    std::vector<std::unique_ptr<FakeDocument>> documents;
    // Declared after documents and thus destroyed before them, so a document must not write to the
    // log from its destructor.
    std::vector<std::string> log;
};

// The scratch world; the application itself is made by start().
class AppWorld {
  public:
    AppWorld() {
        env.set("TS_COMMON_DATA_DIR", scratch.folder("common"));
        env.set("TS_APPDATA_DIR", scratch.folder("roaming"));
        // Only named here, not created; a test that puts files into it first has to make the
        // folder.
        env.set("TS_COLOR_DIR", scratch.file("colour"));
        UserSettings::set_store_root(UFileSpecCore(scratch.folder("settings").c_str()));
        UserSettings::set_identity("corvalen", "tessarinpro");
        TSPreferences& preferences = TSPreferences::instance();
        // The preferences outlive a test, so values left by the one before are overwritten with
        // the defaults.
        for (const PreferenceDefault& entry : preferenceDefaults())
            preferences.setValue(entry.key, entry.value);
        preferences.setApplicationDataFolder(ustring(scratch.folder("data").c_str()));
        clearConfigValues();
    }
    ~AppWorld() {
        // Has to come first: the controller saves the preferences as it goes, and they must land
        // in the scratch store, not in the root set by the next line. A test that has deleted the
        // view itself must set it to null.
        delete view; // takes the application with it
        UserSettings::set_store_root(UFileSpecCore());
        UserSettings::clear_identity();
        TSPreferences::instance().setApplicationDataFolder(ustring());
        clearConfigValues();
    }
    AppWorld(const AppWorld&) = delete;
    AppWorld& operator=(const AppWorld&) = delete;

    std::string iniPath() const { return scratch.file("common/Tessarin.ini"); }

    TSApplication* start() { return startWith(new TSApplicationCmdLine(errors)); }
    // With a view of the test's own (which the world then owns).
    TSApplication* startWith(TSApplicationCmdLine* ownView) {
        auto documents = std::make_unique<FakeFactory>();
        // Taken before the move, which leaves documents null. The pointer is valid only as long as
        // the controller that now owns the factory.
        factory = documents.get();
        view = ownView;
        return createApplicationController(*view, std::move(documents));
    }

    static ustring preference(const char* key) {
        TSPreferences& preferences = TSPreferences::instance();
        preferences.lockForRead();
        // The value is fetched into a local before the lock is released.
        ustring value = preferences.value(key);
        preferences.unlockRead();
        return value;
    }

    // Declared before env, so the variables are restored before the scratch folder they point into
    // is removed.
    Scratch scratch;
    EnvGuard env;
    std::ostringstream errors;
    TSApplicationCmdLine* view = nullptr;
    FakeFactory* factory = nullptr;
};

} // namespace apptest
