#include "utils/net/ServiceTrust.h"

#include "utils/net/HttpClient.h"

#include <charconv>
#include <mutex>
#include <stdexcept>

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
        if (ec != std::errc() || end != host.data() + dot || dot == at || value > 255)
            return false;
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

bool maySendCredentials(const std::string& url) {
    try {
        const HttpUrl parsed = parse_http_url(url);
        return parsed.secure || isLoopbackHost(parsed.host);
    } catch (const std::exception&) {
        return false;
    }
}
