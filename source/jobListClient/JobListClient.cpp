#include "jobListClient/JobListClient.h"

#include "jobListClient/JobListBounds.h"
#include "jobListClient/ReplyTextGuard.h"

#include "soapH.h"
#include "soapTessarinSoapProxy.h"

#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"
#include "utils/net/HTTPProxyInfo.h"
#include "utils/string/StringTable.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>

namespace {

std::string bytes(const ustring& text) {
    return std::string(text.c_str(), text.size());
}
ustring text(const std::string* value) {
    return value ? ustring(std::string_view(*value)) : ustring();
}

int configuredTimeout() {
    const std::string value = bytes(ustring::trimmed(getConfigValue("TIMEOUT")));
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        seconds <= 0 || seconds > 24 * 3600)
        return JobListClient::kDefaultTimeoutSeconds;
    return int(seconds);
}

std::uint64_t configuredFetchLimit() {
    const std::string value = bytes(ustring::trimmed(getConfigValue("JOBLISTMAXMB")));
    std::uint64_t mebibytes = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), mebibytes);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        mebibytes == 0 || mebibytes > (std::uint64_t(1) << 20))
        return JobListClient::kDefaultFetchLimitMiB << 20;
    return mebibytes << 20;
}

// A text of the "dovetrack" table with %0 and %1 filled in (in one pass, so
// that a value holding "%1" stays as it is).
ustring words(const char* key, const std::string& first, const std::string& second = {}) {
    const std::string pattern = bytes(ustring_load(ustring(key), ustring("dovetrack")));
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() &&
            (pattern[i + 1] == '0' || pattern[i + 1] == '1')) {
            out += pattern[i + 1] == '0' ? first : second;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return ustring(std::string_view(out));
}

// The OpenSSL runtime is set up once per process.
void initialiseTls() {
    static const bool done = [] {
        soap_ssl_init();
        return true;
    }();
    (void)done;
}

} // namespace

// The socket of the call in progress, so that another thread can shut it
// down. The runtime's connect and close go through hooks that record and
// forget it under the lock; a socket is shut down only while it is open, so a
// closed (and perhaps reused) descriptor is never touched.
struct JobListClient::Connection {
    std::mutex lock;
    SOAP_SOCKET socket = SOAP_INVALID_SOCKET;
    bool cancelled = false;
    SOAP_SOCKET (*connect)(struct soap*, const char*, const char*, int) = nullptr;
    int (*close)(struct soap*, SOAP_SOCKET) = nullptr;
    std::size_t (*receive)(struct soap*, char*, std::size_t) = nullptr;
    // The reply of the call under way is UTF-8 text.
    ReplyTextGuard text;

    static SOAP_SOCKET onConnect(struct soap* soap, const char* endpoint, const char* host,
                                 int port) {
        auto* self = static_cast<Connection*>(soap->user);
        {
            std::lock_guard<std::mutex> guard(self->lock);
            if (self->cancelled) {
                soap->error = SOAP_TCP_ERROR;
                return SOAP_INVALID_SOCKET;
            }
        }
        self->text.reset();
        const SOAP_SOCKET socket = self->connect(soap, endpoint, host, port);
        std::lock_guard<std::mutex> guard(self->lock);
        if (soap_valid_socket(socket)) {
            self->socket = socket;
            if (self->cancelled)
                ::shutdown(socket, SHUT_RDWR);
        }
        return socket;
    }
    // A reply whose body is not UTF-8 ends as if the connection closed; the
    // call's code then says why (replyCode).
    static std::size_t onReceive(struct soap* soap, char* buffer, std::size_t size) {
        auto* self = static_cast<Connection*>(soap->user);
        const std::size_t got = self->receive(soap, buffer, size);
        if (got > 0 && !self->text.take(buffer, got))
            return 0;
        return got;
    }
    static int onClose(struct soap* soap, SOAP_SOCKET socket) {
        auto* self = static_cast<Connection*>(soap->user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (socket == self->socket)
            self->socket = SOAP_INVALID_SOCKET;
        return self->close(soap, socket);
    }
};

JobListClient::JobListClient(const ustring& firstPart, const ustring& secondPart,
                             const ustring& tessarinID)
    : mFirstPart(firstPart), mSecondPart(secondPart), mTessarinID(tessarinID),
      mConnection(std::make_unique<Connection>()) {
    initialiseTls();
    mProxy = std::make_unique<TessarinSoapProxy>(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING);
    struct soap* soap = mProxy->soap;
    mEndpoint = getConfigValue("DOVETRACKURL");
    if (!mEndpoint.empty())
        mProxy->soap_endpoint = mEndpoint.c_str();

    boundJobListContext(soap, configuredTimeout());

    soap->user = mConnection.get();
    mConnection->connect = soap->fopen;
    mConnection->close = soap->fclosesocket;
    mConnection->receive = soap->frecv;
    soap->fopen = &Connection::onConnect;
    soap->fclosesocket = &Connection::onClose;
    soap->frecv = &Connection::onReceive;

    // https is checked against the system's certificate authorities.
    if (soap_ssl_client_context(
            soap, SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION | SOAP_TLSv1_2 | SOAP_TLSv1_3, nullptr,
            nullptr, nullptr, nullptr, nullptr) != SOAP_OK)
        TS_LOG_WARN("JobListClient") << "[SOAP] no TLS context: https calls will fail";

    std::shared_ptr<HTTPProxyInfo> proxy;
    {
        TSPreferences::ReadLock preferences;
        proxy = preferences->httpProxyInfo();
    }
    if (proxy && !proxy->address.empty() && proxy->port != 0) {
        mProxyHost = bytes(proxy->address);
        soap->proxy_host = mProxyHost.c_str();
        soap->proxy_port = proxy->port;
        if (sendsProxyCredentials(proxy->user.view())) {
            mProxyUser = bytes(proxy->user);
            mProxyPassword = bytes(proxy->password);
            soap->proxy_userid = mProxyUser.c_str();
            soap->proxy_passwd = mProxyPassword.c_str();
        }
    }
}

JobListClient::~JobListClient() {
    if (mProxy) {
        mProxy->destroy();
        mProxy.reset();
    }
}

const char* JobListClient::endpoint() const {
    return mProxy->soap_endpoint;
}

int JobListClient::replyCode(int code) {
    // A call that succeeded has read all of the reply it reads: the body
    // ends there for the check too, when its framing has not ended it
    // before (a body that runs to the close, of which the runtime reads
    // only up to the envelope's end). A character begun and not ended then
    // refuses the reply, as does a refusal that came after the runtime had
    // read all it wanted (a character cut at the end of a sized body).
    if (code == SOAP_OK)
        mConnection->text.end();
    return mConnection->text.refused() ? SOAP_UTF_ERROR : code;
}

int JobListClient::finish(int code) {
    mLastError = code;
    mLastErrorText = code == SOAP_OK ? ustring() : describe(code);
    return code;
}

int JobListClient::fail(int code, ustring text) {
    mLastError = code;
    mLastErrorText = std::move(text);
    return code;
}

// What failed, in words, from the context of the call that just ended (the
// fault texts are gone once the context is released).
ustring JobListClient::describe(int code) const {
    struct soap* soap = mProxy->soap;
    std::string address = soap->endpoint[0] != '\0' ? std::string(soap->endpoint)
                          : endpoint() != nullptr   ? std::string(endpoint())
                                                    : std::string();
    const char* fault = soap_fault_string(soap);
    const std::string why = fault != nullptr && *fault != '\0' ? std::string(fault) : std::string();
    if (isClosed())
        return words("The call to the job-list service at %0 was ended.", address);
    if (soap_tcp_error_check(code) || soap_ssl_error_check(code) ||
        (code == SOAP_SVR_FAULT && soap->status == 0))
        return words("Could not reach the job-list service at %0: %1", address,
                     why.empty() ? bytes(ustring_load(ustring("the connection failed"),
                                                      ustring("dovetrack")))
                                 : why);
    if (code >= 100 && code < 600)
        return words("The job-list service at %0 answered with HTTP status %1.", address,
                     std::to_string(code));
    if (code == SOAP_CLI_FAULT || code == SOAP_SVR_FAULT || code == SOAP_FAULT)
        return words("The job-list service at %0 refused the request: %1", address, why);
    if (code == SOAP_LENGTH)
        return words("The job-list service at %0 sent a reply larger than %1 MiB.", address,
                     std::to_string(kJobListMaxReplyBytes >> 20));
    if (code == SOAP_UTF_ERROR)
        return words("The job-list service at %0 sent text that is not UTF-8.", address);
    return words("The reply of the job-list service at %0 could not be read (error %1).", address,
                 std::to_string(code));
}

bool JobListClient::isClosed() const {
    std::lock_guard<std::mutex> guard(mConnection->lock);
    return mConnection->cancelled;
}

void JobListClient::Reopen() {
    std::lock_guard<std::mutex> guard(mConnection->lock);
    mConnection->cancelled = false;
}

void JobListClient::CloseSocket() {
    std::lock_guard<std::mutex> guard(mConnection->lock);
    mConnection->cancelled = true;
    if (soap_valid_socket(mConnection->socket))
        ::shutdown(mConnection->socket, SHUT_RDWR);
}

bool JobListClient::GetJobs(DTEntityList& list, bool showOnlyMyJobs) {
    TS_LOG_INFO("DTSoapHelper::GetJobs")
        << "[SOAP] GetJobs called, showOnlyMyJobs=" << showOnlyMyJobs;
    list.clear();
    mProxy->destroy();

    std::string first = bytes(mFirstPart), second = bytes(mSecondPart), id = bytes(mTessarinID);
    _ns1__GetAllJobs request;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    request.showOnlyMyJobs = showOnlyMyJobs;
    _ns1__GetAllJobsResponse response;
    const int code = finish(replyCode(mProxy->GetAllJobs(&request, response)));
    TS_LOG_INFO("DTSoapHelper::GetJobs") << "[SOAP] GetAllJobs returned error: " << code;
    if (code != SOAP_OK) {
        TS_LOG_INFO("DTSoapHelper::GetJobs") << "[SOAP] GetAllJobs failed with error: " << code;
        mProxy->destroy();
        return false;
    }
    if (!response.GetAllJobsResult)
        return true;
    // The job fields are copied out of the context: every ticket call reuses it.
    std::vector<DTJobRecord> jobs;
    jobs.reserve(response.GetAllJobsResult->Job.size());
    for (const ns1__Job& job : response.GetAllJobsResult->Job) {
        jobs.push_back(DTJobRecord{text(job.key), text(job.status), text(job.description),
                                   text(job.destination), text(job.section)});
    }
    mProxy->destroy();
    // What one fetch keeps is bounded in total, not only per reply: the
    // tickets' texts together may not pass the configured limit.
    const std::uint64_t limit = configuredFetchLimit();
    std::uint64_t kept = 0;
    TS_LOG_INFO("DTSoapHelper::GetJobs")
        << "[SOAP] GetAllJobs returned " << uint64_t(jobs.size()) << " jobs.";
    list.reserve(jobs.size());

    for (const DTJobRecord& record : jobs) {
        std::string key = bytes(record.key);

        _ns1__GetJobTicket ticketRequest;
        ticketRequest.firstPart = &first;
        ticketRequest.secondPart = &second;
        ticketRequest.tessarinID = &id;
        ticketRequest.TicketID = &key;
        _ns1__GetJobTicketResponse ticketResponse;
        if (isClosed()) {
            // The owner ended the fetch: the list is not complete.
            TS_LOG_INFO("DTSoapHelper::GetJobs") << "[SOAP] GetJobs ended by CloseSocket";
            list.clear();
            mProxy->destroy();
            finish(SOAP_TCP_ERROR);
            return false;
        }
        const int ticketCode =
            finish(replyCode(mProxy->GetJobTicket(&ticketRequest, ticketResponse)));
        TS_LOG_DEBUG("DTSoapHelper::GetJobs")
            << "[SOAP] GetJobTicket for key=" << record.key << " returned error: " << ticketCode;
        if (ticketCode != SOAP_OK) {
            TS_LOG_INFO("DTSoapHelper::GetJobs")
                << "[SOAP] GetJobTicket failed for key=" << record.key << ", error: " << ticketCode;
            mProxy->destroy();
            continue;
        }
        if (!ticketResponse.GetJobTicketResult || ticketResponse.GetJobTicketResult->empty()) {
            mProxy->destroy();
            continue;
        }
        const std::uint64_t ticketBytes = ticketResponse.GetJobTicketResult->size();
        if (ticketBytes > kMaxTicketBytes) {
            // Refused unread, as a ticket file of that size is: its job is left out.
            TS_LOG_INFO("DTSoapHelper::GetJobs")
                << "[SOAP] GetJobTicket for key=" << record.key << " sent a ticket of "
                << ticketBytes << " bytes, larger than " << (kMaxTicketBytes >> 20)
                << " MiB; the job is left out";
            mProxy->destroy();
            continue;
        }
        kept += ticketBytes;
        if (kept > limit) {
            TS_LOG_INFO("DTSoapHelper::GetJobs")
                << "[SOAP] GetJobs ended: the tickets pass " << (limit >> 20) << " MiB";
            list.clear();
            mProxy->destroy();
            fail(SOAP_LENGTH, words("The job list is larger than %0 MiB (the configuration value "
                                    "JOBLISTMAXMB); nothing of it was kept.",
                                    std::to_string(limit >> 20)));
            return false;
        }
        std::istringstream input(std::move(*ticketResponse.GetJobTicketResult));
        // The ticket text is moved out; the context's data of this call can
        // go, the objects it made (the reply's strings) first: soap_end alone
        // frees the list that would delete them and leaves them behind.
        mProxy->destroy();
        WTicketT ticket;
        try {
            if (!readTicketFile(input, ticket, true))
                continue;
        } catch (const std::exception&) {
            continue; // a ticket whose user fields cannot be read counts as unreadable
        }
        list.emplace_back(record, ticket);
    }
    mProxy->destroy();
    finish(SOAP_OK);
    return true;
}

ustring JobListClient::GetLastUpdate() {
    mProxy->destroy();
    std::string first = bytes(mFirstPart), second = bytes(mSecondPart), id = bytes(mTessarinID);
    _ns1__GetLastUpdate request;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    _ns1__GetLastUpdateResponse response;
    const int code = finish(replyCode(mProxy->GetLastUpdate(&request, response)));
    if (code != SOAP_OK) {
        mProxy->destroy();
        throw std::runtime_error(std::to_string(code));
    }
    const ustring stamp = text(response.GetLastUpdateResult);
    mProxy->destroy();
    return stamp;
}

bool JobListClient::Reset(const ustring& jobKey) {
    mProxy->destroy();
    std::string key = bytes(jobKey), first = bytes(mFirstPart), second = bytes(mSecondPart),
                id = bytes(mTessarinID);
    _ns1__Reset request;
    request.id = &key;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    _ns1__ResetResponse response;
    const int code = finish(replyCode(mProxy->Reset(&request, response)));
    mProxy->destroy();
    return code == SOAP_OK;
}

bool JobListClient::ReportProgress(const ustring& jobKey, bool inProgress) {
    mProxy->destroy();
    std::string key = bytes(jobKey), first = bytes(mFirstPart), second = bytes(mSecondPart),
                id = bytes(mTessarinID);
    _ns1__SetInProgress request;
    request.id = &key;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    request.isComplete = !inProgress;
    _ns1__SetInProgressResponse response;
    const int code = finish(replyCode(mProxy->SetInProgress(&request, response)));
    mProxy->destroy();
    return code == SOAP_OK;
}

void installJobListSessions() {
    setDTSoapSessionFactory([](const ustring& firstPart, const ustring& secondPart,
                               const ustring& installationId) -> std::unique_ptr<DTSoapHelper> {
        return std::make_unique<JobListClient>(firstPart, secondPart, installationId);
    });
}
