// FetchURL over libcurl's easy interface.
#include "utils/net/FetchURL.h"

#include "utils/log/Logger.h"
#include "utils/string/EncodedText.h"
#include "utils/string/TextHelpers.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>

namespace {

constexpr char kAgent[] = "Maravel Software Updater";
constexpr char kProtocols[] = "http,https,ftp,ftps";
constexpr long kReadSize = 4096;

// State shared with the transfer callbacks.
struct Transfer {
    std::ostream* output = nullptr;
    // True once the answer whose body is copied has begun: the header block
    // of the latest HTTP answer is complete, or body bytes arrived.
    bool answered = false;
    bool output_failed = false;
    std::uint64_t received = 0;
    std::uint64_t limit = 0; // 0: none
    bool too_large = false;
    const std::function<bool()>* cancelled = nullptr;
    bool was_cancelled = false;
    CURL* easy = nullptr;
    const std::function<bool(const std::string&)>* url_allowed = nullptr;
    bool url_refused = false;
};

// Before each request, the first and every redirect's: the address it goes to
// must be allowed.
int check_request(void* user, char*, char*, int, int) {
    auto* transfer = static_cast<Transfer*>(user);
    try {
        char* url = nullptr;
        if (curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK &&
            url != nullptr && (*transfer->url_allowed)(url))
            return CURL_PREREQFUNC_OK;
    } catch (...) {
    }
    transfer->url_refused = true;
    return CURL_PREREQFUNC_ABORT;
}

int transfer_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    try {
        if (transfer->cancelled != nullptr && *transfer->cancelled && (*transfer->cancelled)()) {
            transfer->was_cancelled = true;
            return 1;
        }
    } catch (...) {
        transfer->was_cancelled = true;
        return 1;
    }
    return 0;
}

// The body goes to the output unchanged, in writes of at most kReadSize
// bytes (also the receive buffer size set below). Nothing may leave a callback by
// exception, so a failing output stops the transfer through the return value.
std::size_t write_body(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer->answered = true;
    transfer->received += length;
    if (transfer->limit != 0 && transfer->received > transfer->limit) {
        transfer->too_large = true;
        return 0;
    }
    try {
        for (std::size_t done = 0; done < length;) {
            const std::size_t piece = std::min<std::size_t>(length - done, kReadSize);
            transfer->output->write(bytes + done, static_cast<std::streamsize>(piece));
            if (transfer->output->fail())
                break;
            done += piece;
        }
        if (!transfer->output->fail())
            return length;
    } catch (...) {
    }
    transfer->output_failed = true;
    return 0;
}

std::size_t read_header(char* bytes, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (length >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0)
        transfer->answered = false; // a new answer, after a redirect or "100 Continue"
    else if ((length == 2 && bytes[0] == '\r' && bytes[1] == '\n') ||
             (length == 1 && bytes[0] == '\n'))
        transfer->answered = true;
    return length;
}

// Failures that mean the URL could not be opened, whatever had arrived of
// earlier answers (a redirect may lead to a host that cannot be reached).
bool is_open_failure(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_USE_SSL_FAILED:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return true;
    default:
        return false;
    }
}

void global_init() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK)
        throw std::runtime_error("open error");
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

void fetch(const ustring& url, std::ostream& output, const FetchURLOptions& options) {
    // 1. The client handle, with its agent text, the proxy settings of the
    // environment (libcurl's default) and the limits of one transfer.
    global_init();
    char detail[CURL_ERROR_SIZE] = {0}; // outlives the handle that writes into it
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw std::runtime_error("open error");
    const std::string agent = toAnsiString(kAgent);
    Transfer transfer;
    transfer.output = &output;
    transfer.limit = options.max_body_bytes;
    if (options.cancelled)
        transfer.cancelled = &options.cancelled;
    const std::string protocols = options.protocols.empty() ? kProtocols : options.protocols;
    CURL* e = easy.get();
    bool set =
        curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, protocols.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, protocols.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, options.max_redirects) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, options.stall_timeout_seconds) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReadSize) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, write_body) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, read_header) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (set && transfer.cancelled != nullptr)
        set = curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, transfer_progress) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    if (set && options.url_allowed) {
        transfer.easy = e;
        transfer.url_allowed = &options.url_allowed;
        set = curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, check_request) == CURLE_OK &&
              curl_easy_setopt(e, CURLOPT_PREREQDATA, &transfer) == CURLE_OK;
    }
    if (set && !options.ca_file.empty())
        set = curl_easy_setopt(e, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK;
    if (!set)
        throw std::runtime_error("open error");

    // 2. The URL, always fetched afresh (this client keeps no cache).
    const std::string address = toAnsiString(url);
    if (address.empty() || address.find('\0') != std::string::npos ||
        curl_easy_setopt(e, CURLOPT_URL, address.c_str()) != CURLE_OK)
        throw std::runtime_error("open url error");
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, detail);

    // 3. The transfer copies the body in reads of up to 4096 bytes.
    const CURLcode code = curl_easy_perform(e);
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
        if (options.require_success_status && (status < 200 || status > 299))
            throw std::runtime_error("status " + std::to_string(status));
        return;
    }
    TS_LOG_DEBUG("FetchURL") << (detail[0] ? detail : curl_easy_strerror(code));
    if (transfer.was_cancelled)
        throw std::runtime_error("cancelled");
    if (transfer.url_refused)
        throw std::runtime_error("address refused");
    if (transfer.too_large)
        throw std::runtime_error("too large");
    if (transfer.output_failed)
        throw std::runtime_error("write error");
    if (is_open_failure(code) || !transfer.answered)
        throw std::runtime_error("open url error");
    throw std::runtime_error("read error");
}

} // namespace

bool FetchURL(const ustring& url, std::ostream& output) {
    return FetchURL(url, output, FetchURLOptions());
}

bool FetchURL(const ustring& url, std::ostream& output, const FetchURLOptions& options,
              std::string* failure) {
    try {
        fetch(url, output, options);
        return true;
    } catch (const std::exception& e) {
        TS_LOG_ERROR("FetchURL") << e.what();
        if (failure != nullptr)
            *failure = e.what();
    }
    return false;
}

std::string toAnsiString(const ustring& text) {
    const std::u16string units = utf8_to_utf16(text);
    std::string out;
    std::size_t i = 0;
    for (; i < units.size() && units[i] <= 126; ++i)
        out.push_back(static_cast<char>(units[i]));
    if (i < units.size()) {
        const std::u16string rest = units.substr(i);
        out += EncodedText::from_ustring(utf16_to_utf8(rest), "WINDOWS-1252").bytes;
    }
    return out;
}
