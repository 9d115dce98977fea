#include "tsdb/source/sync/ProfileDownloader.h"

#include "tsdb/source/ColourProfileInstaller.h"
#include "tsdb/source/sync/HGExchange.h"
#include "utils/log/Logger.h"
#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/TCPQuery.h"
#include "utils/net/UserAgent.h"
#include "utils/string/TextHelpers.h"

#include <boost/thread/interruption.hpp>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The number of a two-byte escape as a base-16 conversion reads it: blanks,
// a sign, then the digits up to the first other byte.
int escapeValue(char first, char second) {
    // "41" gives 65, "4G" stops at the G and gives 4, and "-1" gives -1. "G1" has no digit to
    // start with and throws, which start logs as a failed download.
    const char text[2] = {first, second};
    std::size_t at = 0;
    while (at < 2 && isBlank(text[at]))
        ++at;
    bool negative = false;
    if (at < 2 && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at == 2 || hex_digit_value(text[at]) < 0)
        throw std::invalid_argument("invalid stoi argument");
    int value = 0;
    while (at < 2 && hex_digit_value(text[at]) >= 0)
        value = value * 16 + hex_digit_value(text[at++]);
    return negative ? -value : value;
}

constexpr char kHex[] = "0123456789ABCDEF";

// The unsigned type keeps both table indexes within 0 to 15: 0xE9 gives "%E9".
void appendEscaped(std::string& out, unsigned char c) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The characters a path segment of a URL may hold as they are: unreserved,
// sub-delimiters, ':' and '@'.
bool isSegmentChar(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
        return true;
    default:
        return false;
    }
}

// "/", "?", "#" and "%" are not segment characters, so a name holding them can neither open a new
// segment, query or fragment nor pass as an escape already made: "a#1%.icc" becomes
// "a%231%25.icc".
std::string encodeSegment(const std::string& segment) {
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) {
        if (isSegmentChar(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

// The path of a decoded local URL, when it lies inside one of the folders
// (compared by path components after removing "." parts; ".." is refused).
bool insideFolders(const std::string& path, const std::vector<UFileSpecCore>& folders) {
    namespace fs = std::filesystem;
    // A "%00" in the URL decodes to a zero byte. The file calls take the path as a C string and
    // would stop there, so they would use another path than the one compared here.
    if (path.empty() || path.find('\0') != std::string::npos)
        return false;
    const fs::path candidate = fs::path(path).lexically_normal();
    if (!candidate.is_absolute())
        return false;
    for (const fs::path& part : candidate)
        if (part == "..")
            return false;
    for (const UFileSpecCore& folder : folders) {
        const std::string native = folder.native_path();
        if (native.empty())
            continue;
        const fs::path base = fs::path(native).lexically_normal();
        // For the folder "/p/icc" the path "/p/icc/x" gives "x" and is accepted, "/p/icc2/x" gives
        // "../icc2/x" and is not, and the folder itself gives "." and is not. A plain prefix
        // comparison would take "/p/icc2" for a part of "/p/icc".
        const fs::path relative = candidate.lexically_relative(base);
        if (!relative.empty() && *relative.begin() != ".." && relative != ".")
            return true;
    }
    return false;
}

// Turns the parser's runtime_error into invalid_argument, the type profileDownloadURL throws for
// its other refusals.
HttpUrl parsedURL(const std::string& url) {
    try {
        return parse_http_url(url);
    } catch (const std::runtime_error& e) {
        throw std::invalid_argument(e.what());
    }
}

} // namespace

// Downloaders given the same counter number their files in one sequence; a null counter is
// replaced by one of its own that starts at 0.
ProfileDownloader::ProfileDownloader(std::shared_ptr<int> started, int total)
    : m_started(started ? std::move(started) : std::make_shared<int>(0)), m_total(total) {}

void ProfileDownloader::setCommentaryCallback(CommentaryCallback callback) {
    m_commentary = std::move(callback);
}

// An empty list refuses every local source.
void ProfileDownloader::setLocalSourceFolders(std::vector<UFileSpecCore> folders) {
    m_localFolders = std::move(folders);
}

void ProfileDownloader::setConnectionSettings(const ServerConnectionSettings& settings) {
    m_connection = settings;
}

void ProfileDownloader::start(const std::string& sourceURL, const UFileSpecCore& target) {
    m_sourceURL = sourceURL;
    m_target = target;
    // Counted before the work, so a profile that fails still takes up a number.
    ++*m_started;
    try {
        if (sourceURL.compare(0, 7, "file://") == 0)
            copyLocal(urlDecode(sourceURL.substr(7)));
        else
            download();
        // Reached after a refused or failed local copy as well, because copyLocal logs and
        // returns; a failed download throws past it and reports nothing.
        if (m_commentary) {
            ParamString text(ustring("Downloading profiles (%0/%1)"));
            text.add_argument(ustring(std::to_string(*m_started).c_str()));
            text.add_argument(ustring(std::to_string(m_total).c_str()));
            m_commentary(text);
        }
    } catch (const std::exception& e) {
        // An interruption of the thread is not caught here: boost::thread_interrupted does not
        // derive from std::exception, so a cancel is not mistaken for a failed profile.
        TS_LOG_INFO("ProfileDownloader::start")
            << "cannot download profile: " << ustring(sourceURL.c_str()) << " - " << e.what();
    }
}

void ProfileDownloader::copyLocal(const std::string& path) {
    const ustring pathText(path.c_str());
    const UFileSpecCore source(pathText);
    // The folder check works on the decoded path, the same text that stat receives below, so an
    // escaped "/" or "." cannot hide from it.
    if (!insideFolders(path, m_localFolders)) {
        TS_LOG_ERROR("ProfileDownloader::start")
            << "Local ICC profile outside the shipped profile folders: " << pathText;
        return;
    }
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        TS_LOG_ERROR("ProfileDownloader::start") << "Local ICC profile not found: " << pathText;
        return;
    }
    if (copyProfileWhole(source, m_target))
        TS_LOG_DEBUG("ProfileDownloader::start")
            << "Successfully copied local ICC profile: " << pathText << " to " << m_target.path();
    else
        TS_LOG_ERROR("ProfileDownloader::start")
            << "Failed to copy local ICC profile: " << pathText << " to " << m_target.path();
}

void ProfileDownloader::download() {
    if (m_sourceURL.size() > kMaxURLLength)
        throw std::runtime_error("profile URL too long");
    // The size limit and the timeout bound what one profile may cost; poll lets the thread's
    // cancel through while the transfer waits.
    HttpClientSettings client;
    client.agent = httpUserAgent().str();
    client.timeout = 120;
    client.body_limit = kMaxProfileBytes;
    client.ca_file = extraTrustedCertificates();
    useServerProxy(client, m_connection);
    // A cancel of the updater's thread ends a download that waits on a
    // stalled server at once.
    client.poll = [] { boost::this_thread::interruption_point(); };

    // The body takes the target's name only once it has proved to be a
    // profile, so an error page or a cut file never stands where the
    // profile belongs.
    // The staging folder, with whatever the download left in it, goes when
    // staging does.
    const tsu::file::StagingFile staging = profileStagingFile(m_target);
    if (!staging.valid())
        throw std::runtime_error("no folder for the download of " + m_target.path().str());
    http_download_to_file(m_sourceURL, staging.path().native_path(), client);
    // Any throw before the commit leaves the target as it was, since the body has only been
    // written to the staging path.
    if (!isICCProfileFile(staging.path()))
        throw std::runtime_error("the answer is no ICC profile");
    if (!staging.commit())
        throw std::runtime_error("cannot store the profile as " + m_target.path().str());
}

// Answers whether a profile can be used as it stands, and clears the way for a new one: a regular
// file that is no ICC profile is deleted. A missing file and an entry of another type give false
// without being touched.
bool isUsableICCProfile(const UFileSpecCore& file) {
    const std::string native = file.native_path();
    struct stat info;
    // lstat looks at the entry itself, so a symbolic link counts as not regular and is left alone
    // even when it points to a good profile.
    if (native.empty() || ::lstat(native.c_str(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode)) {
        TS_LOG_WARN("isUsableICCProfile") << "not a profile file, left alone: " << file.path();
        return false;
    }
    if (isICCProfileFile(file))
        return true;
    file.remove();
    return false;
}

std::string urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%", otherwise it is copied as it is: "a%4" stays "a%4".
        // Decoded text is not read again, so "%2541" becomes "%41" and not "A".
        if (text[i] == '%' && text.size() - i > 2) {
            // The mask folds a negative value into a byte: "%-1" becomes 0xFF.
            out += static_cast<char>(escapeValue(text[i + 1], text[i + 2]) & 0xFF);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string localProfileURL(const UFileSpecCore& file) {
    std::string path = file.path().str();
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path.front() != '/')
        path.insert(path.begin(), '/');
    std::string url = "file://";
    url.reserve(url.size() + path.size());
    for (unsigned char c : path) {
        const bool escape =
            c == '%' || c <= 0x20 || c >= 0x7F || c == '[' || c == ']' || c == '{' || c == '}';
        if (escape)
            appendEscaped(url, c);
        else
            url += static_cast<char>(c);
    }
    return url;
}

std::string profileDownloadURL(const std::string& imageURL, const std::string& remotePath,
                               const std::string& fileName) {
    if (!isPlainFileName(ustring(fileName.data(), fileName.size())))
        throw std::invalid_argument("profile file name refused: " + fileName);
    if (imageURL.size() > ProfileDownloader::kMaxURLLength)
        throw std::invalid_argument("image URL too long");
    std::string base = url_escape(ustring(imageURL.data(), imageURL.size())).str();
    // After a bare host the path starts with a "/", so nothing that follows
    // can extend the host name.
    const std::size_t scheme = base.find("://");
    if (scheme != std::string::npos && base.find('/', scheme + 3) == std::string::npos)
        base += '/';
    const HttpUrl server = parsedURL(base);

    std::string url = base;
    // An escaped byte takes three characters, hence the factor.
    url.reserve(base.size() + 3 * (remotePath.size() + fileName.size()));
    std::size_t from = 0;
    std::string remote = remotePath;
    for (char& c : remote)
        if (c == '\\')
            c = '/';
    while (from < remote.size()) {
        std::size_t slash = remote.find('/', from);
        const bool last = slash == std::string::npos;
        const std::string segment = remote.substr(from, last ? std::string::npos : slash - from);
        // Checked on each segment after backslashes have become slashes, so "a\..\b" is refused as
        // well.
        if (segment == "." || segment == "..")
            throw std::invalid_argument("profile path refused: " + remotePath);
        url += encodeSegment(segment);
        if (last)
            break;
        url += '/';
        from = slash + 1;
    }
    url += encodeSegment(fileName);
    if (url.size() > ProfileDownloader::kMaxURLLength)
        throw std::invalid_argument("profile URL too long: " + url.substr(0, 200));
    // Parses the finished URL again and compares host, port and scheme with those of the base, so
    // the appended text cannot have changed which server is asked.
    const HttpUrl built = parsedURL(url);
    if (built.host != server.host || built.port != server.port || built.secure != server.secure)
        throw std::invalid_argument("profile URL leaves the image server: " + url);
    return url;
}
