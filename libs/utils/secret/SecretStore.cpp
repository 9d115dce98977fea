/*
 * Keeps passwords in the session's keyring through libsecret's blocking calls and bounds the time
 * each may take. openSecretService probes the service and its default collection first, and hands
 * out a KeyringStore only when both can be used. Lookup, store and remove then each make one
 * libsecret call under a Deadline of their own, whose thread cancels the call when the time runs
 * out. libsecret's errors are logged and reach the caller only as false or null.
 */
#include "utils/secret/SecretStore.h"

#include "utils/log/Logger.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

SecretStore::~SecretStore() = default;

namespace {

const SecretSchema* passwordSchema() {
    // With SECRET_SCHEMA_NONE libsecret matches the schema name as well as the attributes, so
    // changing either the name or an attribute leaves passwords already stored unfound.
    static const SecretSchema schema = {"org.tessarin.Password",
                                        SECRET_SCHEMA_NONE,
                                        {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

constexpr const char* kApplication = "Tessarin";

// Cancels a call that has not returned within the time.
class Deadline {
  public:
    explicit Deadline(int milliseconds) : mCancellable(g_cancellable_new()) {
        // The thread starts in the constructor's body, when the lock, the condition and the flag
        // it uses are already initialised.
        mWatch = std::thread([this, milliseconds] {
            std::unique_lock<std::mutex> hold(mLock);
            // The predicate covers spurious wake-ups and a flag set before the wait began; the
            // result is false only when the time passed with the call unfinished.
            if (!mDone.wait_for(hold, std::chrono::milliseconds(milliseconds),
                                [this] { return mFinished; }))
                g_cancellable_cancel(mCancellable);
        });
    }
    ~Deadline() {
        {
            // Setting the flag under the lock keeps the notification from falling between the
            // watcher's test and its sleep.
            std::lock_guard<std::mutex> hold(mLock);
            mFinished = true;
        }
        mDone.notify_all();
        // The watcher may still be using the cancellable, so it is joined before the reference is
        // dropped.
        mWatch.join();
        g_object_unref(mCancellable);
    }
    GCancellable* cancellable() const { return mCancellable; }

  private:
    GCancellable* mCancellable;
    std::mutex mLock;
    std::condition_variable mDone;
    bool mFinished = false;
    std::thread mWatch;
};

// Leaves the pointer null, as GLib requires before the same variable is passed to another call;
// openSecretService relies on this.
void dropError(GError*& error, const char* what) {
    if (error != nullptr) {
        TS_LOG_INFO("SecretService") << what << ": " << error->message;
        g_error_free(error);
        error = nullptr;
    }
}

class KeyringStore : public SecretStore {
  public:
    explicit KeyringStore(int timeout) : mTimeout(timeout) {}

    bool lookup(const ustring& name, ustring& value) override {
        Deadline deadline(mTimeout);
        GError* error = nullptr;
        gchar* found =
            secret_password_lookup_sync(passwordSchema(), deadline.cancellable(), &error,
                                        "application", kApplication, "name", name.c_str(), nullptr);
        dropError(error, "lookup");
        // Null means either no such password or a failed call; value is left untouched in both
        // cases.
        if (found == nullptr)
            return false;
        value = ustring(found);
        secret_password_free(found);
        return true;
    }

    bool store(const ustring& name, const ustring& value) override {
        Deadline deadline(mTimeout);
        GError* error = nullptr;
        const std::string label = std::string(kApplication) + " " + name.str();
        // Items are found by their attributes, not by the label, so storing a name again replaces
        // its password.
        const gboolean stored =
            secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       value.c_str(), deadline.cancellable(), &error, "application",
                                       kApplication, "name", name.c_str(), nullptr);
        dropError(error, "store");
        return stored != FALSE;
    }

    bool remove(const ustring& name) override {
        Deadline deadline(mTimeout);
        GError* error = nullptr;
        secret_password_clear_sync(passwordSchema(), deadline.cancellable(), &error, "application",
                                   kApplication, "name", name.c_str(), nullptr);
        // The error decides, not the call's result, which is also false when nothing matched:
        // removing an absent name succeeds. It must be read before dropError clears it.
        const bool failed = error != nullptr;
        dropError(error, "clear");
        return !failed;
    }

  private:
    int mTimeout;
};

} // namespace

std::shared_ptr<SecretStore> openSecretService(int timeoutMilliseconds) {
    // Without a session bus libsecret would try to start one; there is no
    // service to ask then.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0')
        return nullptr;
    // One deadline spans both calls below: if connecting takes 1500 of 2000 ms, the collection has
    // 500 ms left.
    Deadline deadline(timeoutMilliseconds);
    GError* error = nullptr;
    SecretService* service =
        secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, deadline.cancellable(), &error);
    dropError(error, "connect");
    if (service == nullptr)
        return nullptr;
    // The default collection must be there and open: anything else would
    // bring up a prompt.
    bool usable = false;
    SecretCollection* collection = secret_collection_for_alias_sync(
        service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
    dropError(error, "default collection");
    // The collection can be null without an error, when no collection has the default alias.
    if (collection != nullptr) {
        usable = !secret_collection_get_locked(collection);
        g_object_unref(collection);
    }
    g_object_unref(service);
    if (!usable)
        return nullptr;
    return std::make_shared<KeyringStore>(timeoutMilliseconds);
}
