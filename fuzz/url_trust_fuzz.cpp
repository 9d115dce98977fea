// The trust of an address (catalogue, update and service addresses come
// from outside): any bytes are judged without a crash, and what is trusted
// keeps to the rule. A trusted address has no user information, no blank or
// control byte, and a scheme of http or https; plain http goes only to a
// loopback host. Where the request parser reads the address too, it finds
// the same host and the same kind. Credentials pass a proxy only over https
// or when the proxy is on the loopback interface too.
#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The input is an address, or an address, a NUL byte and a proxy host.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string url = input.substr(0, split);
    const std::string proxy = split == std::string::npos ? std::string() : input.substr(split + 1);
    const UrlTrust trust = urlTrust(url);
    const bool proxyHere = proxy.empty() || isLoopbackHost(proxy);
    if (maySendCredentials(url, proxy) !=
        (trust == UrlTrust::https || (trust == UrlTrust::loopbackHttp && proxyHere)))
        std::abort();
    if (trust == UrlTrust::refused)
        return 0;
    for (char c : url) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '\\')
            std::abort();
    }
    const std::size_t start = url.find("://");
    if (start == std::string::npos)
        std::abort();
    const std::size_t end = url.find_first_of("/?#", start + 3);
    if (url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3)
            .find('@') != std::string::npos)
        std::abort();
    try {
        const HttpUrl parsed = parse_http_url(url);
        if (parsed.secure != (trust == UrlTrust::https))
            std::abort();
        if (!parsed.secure && !isLoopbackHost(parsed.host))
            std::abort();
    } catch (const std::runtime_error&) {
        // The request parser is stricter (lower-case schemes, no brackets).
    }
    return 0;
}
