/*
 * Decides from the text of a URL alone, with no name lookup, how far its address may be relied on.
 * urlTrust cuts the URL into scheme, host and port and refuses it at the first part that does not
 * fit; maySendCredentials takes that verdict and adds the proxy's address, and both judge a
 * plain-http route with isLoopbackHost. Apart from this the code holds one shared value, the name
 * of an extra certificate file, which its setter and getter reach under the same mutex.
 */
#include "utils/net/ServiceTrust.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string_view>

namespace {

std::mutex gTrustMutex;
std::string gExtraTrusted;

} // namespace

void setExtraTrustedCertificates(const std::string& pemFile) {
    std::lock_guard<std::mutex> lock(gTrustMutex);
    gExtraTrusted = pemFile;
}

std::string extraTrustedCertificates() {
    std::lock_guard<std::mutex> lock(gTrustMutex);
    // Returned as a copy made while the lock is held, so a later setExtraTrustedCertificates
    // cannot change the string under the caller.
    return gExtraTrusted;
}

bool isLoopbackHost(std::string host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    for (char& c : host)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    if (host == "localhost" || host == "::1")
        return true;
    // 127.0.0.0/8 in dotted decimal: four numbers of 0 to 255, the first 127.
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        std::size_t dot = host.find('.', at);
        if (dot == std::string::npos)
            dot = host.size();
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(host.data() + at, host.data() + dot, value);
        // from_chars stops at the first character that is no digit, so end must reach the dot:
        // "1x" is refused.
        if (ec != std::errc() || end != host.data() + dot || dot == at || value > 255)
            return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

namespace {

bool equalsNoCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// A port after ':': decimal digits up to 65535 (none: the scheme's own).
bool isPort(std::string_view text) {
    if (text.empty())
        return true;
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value <= 65535;
}

} // namespace

UrlTrust urlTrust(const std::string& url) {
    // Nothing a parser could read in two ways: no blanks or control
    // characters, no bytes above ASCII, no backslash (which some parsers
    // take for '/').
    for (char c : url) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '\\')
            return UrlTrust::refused;
    }
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0)
        return UrlTrust::refused;
    const std::string_view scheme(url.data(), colon);
    const bool secure = equalsNoCase(scheme, "https");
    if (!secure && !equalsNoCase(scheme, "http"))
        return UrlTrust::refused;
    const std::size_t start = colon + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority(url.data() + start, end - start);
    if (authority.find('@') != std::string_view::npos)
        return UrlTrust::refused;
    std::string_view host = authority;
    std::string_view port;
    // Brackets come first because an IPv6 address holds colons of its own: "[::1]:8080" gives the
    // host "[::1]" and the port "8080". Without brackets the first colon splits, so "::1" has an
    // empty host and is refused below.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return UrlTrust::refused;
        host = authority.substr(0, close + 1);
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return UrlTrust::refused;
            port = rest.substr(1);
        }
    } else if (const std::size_t at = authority.find(':'); at != std::string_view::npos) {
        host = authority.substr(0, at);
        port = authority.substr(at + 1);
    }
    if (host.empty() || !isPort(port))
        return UrlTrust::refused;
    if (secure)
        return UrlTrust::https;
    return isLoopbackHost(std::string(host)) ? UrlTrust::loopbackHttp : UrlTrust::refused;
}

bool maySendCredentials(const std::string& url, const std::string& proxyAddress) {
    switch (urlTrust(url)) {
    case UrlTrust::https:
        return true;
    case UrlTrust::loopbackHttp:
        return proxyAddress.empty() || isLoopbackHost(proxyAddress);
    case UrlTrust::refused:
        break;
    }
    return false;
}
