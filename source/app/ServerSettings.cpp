#include "app/ServerSettings.h"

#include "ticketHandling/TicketSettings.h"

#include <charconv>

namespace {

// A decimal number of the configuration, read without the process locale.
bool readNumber(const ustring& text, long long& out) {
    const std::string value = ustring::trimmed(text).c_str();
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
    return error == std::errc() && end == value.data() + value.size() && !value.empty();
}

} // namespace

ServerConnectionSettings serverConnectionSettings() {
    ServerConnectionSettings settings;
    settings.syncURL = getConfigValue("SYNCURL");
    settings.imageURL = getConfigValue("IMAGEURL");
    long long number = 0;
    settings.trace = readNumber(getConfigValue("TRACE"), number) && number > 0;
    // A zero time-out would fail every exchange at once.
    if (readNumber(getConfigValue("TIMEOUT"), number) && number > 0 && number <= 24 * 3600)
        settings.timeoutSeconds = int32_t(number);
    // The proxy of the preferences, read after the configuration: the two
    // locks are never held together.
    std::shared_ptr<HTTPProxyInfo> proxy;
    {
        TSPreferences::ReadLock preferences;
        proxy = preferences->httpProxyInfo();
    }
    if (proxy) {
        settings.proxyAddress = proxy->address;
        settings.proxyPort = proxy->port;
        settings.proxyUserName = proxy->user;
        settings.proxyPassword = proxy->password;
    }
    return settings;
}
