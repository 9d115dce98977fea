// Escapes of local profile URLs and the download URLs built from server
// data: any bytes decode or are refused with invalid_argument, the URL of a
// local path decodes back to that path, and a profile's download URL never
// leaves the image server.
#include "tsdb/source/sync/ProfileDownloader.h"
#include "utils/log/Logger.h"
#include "utils/net/HttpClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (urlDecode(text).size() > text.size())
            std::abort();
    } catch (const std::invalid_argument&) {
    }

    if (text.find('\0') == std::string::npos && text.find('\\') == std::string::npos) {
        const std::string path = !text.empty() && text.front() == '/' ? text : "/" + text;
        if (urlDecode(
                localProfileURL(UFileSpecCore(ustring(text.data(), text.size()))).substr(7)) !=
            path)
            std::abort();
    }

    // The input split into a remote path and a file name.
    const std::size_t cut = text.find('\n');
    const std::string remote = text.substr(0, cut);
    const std::string name = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    try {
        const std::string url = profileDownloadURL("https://img.example:8443/icc", remote, name);
        const HttpUrl parsed = parse_http_url(url);
        if (parsed.host != "img.example" || parsed.port != "8443" || !parsed.secure ||
            parsed.target.compare(0, 4, "/icc") != 0)
            std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
