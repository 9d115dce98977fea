// Passwords in the session's keyring: the preferences keep their three
// passwords there when a keyring answers, and secret-tool finds them.
//
// The test runs itself once more inside a session bus of its own with a
// fresh, unlocked keyring (dbus-run-session, gnome-keyring-daemon); that run
// does the checks.
#include "ticketHandling/TicketSettings.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/file/UserSettings.h"
#include "utils/secret/SecretStore.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace keyring_test {

// The first test plays two parts, told apart by an environment variable. The outer part starts its
// own binary again through run() and judges that child by the text it printed. The inner part
// saves the preferences, asks an outside program for the passwords, again through run(), and then
// reads the values file and loads the preferences back. The second test takes the bus address out
// of the environment and puts it back afterwards.
std::string run(const std::string& command) {
    // The pointer calls pclose on return and skips it when popen gave null, in which case the
    // result is an empty string. The command's exit status is dropped, so callers can judge only
    // by the output.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string out;
    std::array<char, 512> buffer{};
    while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        out += buffer.data();
    return out;
}

std::string self() {
    std::array<char, 4096> path{};
    // readlink does not end the path with a NUL, so the string is built from the returned length;
    // a failure (-1) gives an empty string.
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : std::string();
}

// Without this flag the child run would start yet another child instead of doing the checks.
bool insideKeyringSession() {
    const char* flag = std::getenv("TS_KEYRING_SESSION");
    return flag != nullptr && std::string(flag) == "1";
}

TEST(Keyring, PasswordsLiveInTheSessionKeyring) {
    if (!insideKeyringSession()) {
        // The filter keeps the child to this one test, which the "1 test" searched for below
        // relies on. Standard error is joined in so that a failure shows the child's whole output.
        const std::string output =
            run("TS_KEYRING_SESSION=1 dbus-run-session -- " TS_SOURCE_DIR
                "/tests/secret/with_keyring.sh '" +
                self() + "' --gtest_filter=Keyring.PasswordsLiveInTheSessionKeyring 2>&1");
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    std::shared_ptr<SecretStore> keyring = openSecretService(2000);
    ASSERT_TRUE(keyring) << "no keyring answered in the test session";

    // A writable array, because mkdtemp replaces the X's in place.
    char pattern[] = "/tmp/keyring-test-XXXXXX";
    const std::string folder = ::mkdtemp(pattern);
    UserSettings::set_store_root(UFileSpecCore(ustring(folder)));
    UserSettings::set_identity("corvalen", "tessarinpro");
    TSPreferences::setSecretStore(keyring);
    TSPreferences& preferences = TSPreferences::instance();
    preferences.setValue("mysql_password", "db-secret");
    preferences.setValue("hgdll_password", "hg-secret");
    preferences.setValue("ProxyPassword", "proxy-secret");
    ASSERT_TRUE(TSPreferences::ReadLock()->saveAll());

    const char* names[][2] = {{"mysql_password", "db-secret"},
                              {"hgdll_password", "hg-secret"},
                              {"ProxyPassword", "proxy-secret"}};
    for (const auto& [name, value] : names)
        EXPECT_EQ(run(std::string("secret-tool lookup application Tessarin name ") + name), value)
            << name;
    std::ifstream in(folder + "/corvalen/tessarinpro/values", std::ios::binary);
    std::stringstream values;
    values << in.rdbuf();
    // All three passwords contain "secret", so one search covers them.
    EXPECT_EQ(values.str().find("secret"), std::string::npos) << values.str();
    // A file that could not be opened would also pass the search above; this shows that something
    // was really written.
    EXPECT_NE(values.str().find("TessarinPrefs"), std::string::npos);

    // Loading takes them back from the keyring.
    preferences.setValue("mysql_password", "");
    // The value in memory was just emptied, so the password found next must have come through
    // loadAll.
    ASSERT_TRUE(TSPreferences::WriteLock()->loadAll());
    EXPECT_EQ(TSPreferences::read("mysql_password").str(), "db-secret");

    TSPreferences::setSecretStore(nullptr);
    UserSettings::clear_identity();
    UserSettings::set_store_root(UFileSpecCore());
    std::filesystem::remove_all(folder);
}

TEST(Keyring, NoSessionBusMeansNoKeyring) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid; later it
    // is only compared with null.
    const std::string saved = bus != nullptr ? bus : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(openSecretService(2000));
    if (bus != nullptr)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

} // namespace keyring_test
