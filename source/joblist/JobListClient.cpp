/*
 * Talks to the job-list service over SOAP: it fetches the jobs with their tickets, asks for the
 * last update stamp, resets a job and reports its progress. Each request first frees the previous
 * call's data and clears an earlier cancellation, then runs on the one shared context and records
 * its result code. Replies are copied out of that context before it is freed again. CloseSocket
 * may come from another thread and meets the running call in Connection, whose hooks wrap the
 * runtime's connect, receive and close. Fetching jobs is one list request followed by one ticket
 * request per job.
 */
#include "joblist/JobListClient.h"

#include "joblist/JobListBounds.h"

#include "soapH.h"
#include "soapTessarinSoapProxy.h"

#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <charconv>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>

namespace {

std::string bytes(const ustring& text) {
    return std::string(text.c_str(), text.size());
}
// An element absent from the reply arrives as a null pointer and is read as an empty string.
ustring text(const std::string* value) {
    return value ? ustring(std::string_view(*value)) : ustring();
}

// The whole trimmed value has to be a number from 1 to 86400, otherwise the default applies. "30"
// gives 30; "30s" stops the parser before the end, and "0" and "86401" are out of range, so all
// three give the default. The upper bound also keeps the conversion to int exact.
int configuredTimeout() {
    const std::string value = bytes(ustring::trimmed(getConfigValue("TIMEOUT")));
    long long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        seconds <= 0 || seconds > 24 * 3600)
        return JobListClient::kDefaultTimeoutSeconds;
    return int(seconds);
}

// The OpenSSL runtime is set up once per process.
void initialiseTls() {
    // A local static is initialised once even when several threads construct clients at the same
    // time.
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
    // Guards socket and cancelled, which two threads use. The UTF-8 count is touched only by the
    // thread making the call.
    std::mutex lock;
    SOAP_SOCKET socket = SOAP_INVALID_SOCKET;
    bool cancelled = false;
    // The runtime's own functions, saved by the constructor before the hooks replace them; the
    // hooks call through to them.
    SOAP_SOCKET (*connect)(struct soap*, const char*, const char*, int) = nullptr;
    // Continuation bytes still expected of the reply's last UTF-8 sequence.
    int utf8Pending = 0;
    int (*close)(struct soap*, SOAP_SOCKET) = nullptr;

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
        // A sequence cut off on an earlier connection must not count against the first bytes of
        // this one.
        self->utf8Pending = 0;
        // Connecting can take long, so it runs without the lock and CloseSocket does not have to
        // wait for it.
        const SOAP_SOCKET socket = self->connect(soap, endpoint, host, port);
        std::lock_guard<std::mutex> guard(self->lock);
        if (soap_valid_socket(socket)) {
            self->socket = socket;
            // CloseSocket may have run during the connect, when there was no socket recorded to
            // shut down. Looking at the flag again under the lock ends the new connection at once.
            if (self->cancelled)
                ::shutdown(socket, SHUT_RDWR);
        }
        return socket;
    }
    // A reply is UTF-8 throughout: a byte sequence that is not ends the call
    // as malformed instead of being read as another character.
    static int onReceive(struct soap* soap, const char* data, std::size_t size) {
        auto* self = static_cast<Connection*>(soap->user);
        // The count carries over between calls because a block may end inside a character. With C3
        // at the end of one block, 1 is stored, and A9 at the start of the next brings it back to
        // 0.
        int pending = self->utf8Pending;
        for (std::size_t i = 0; i < size; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            if (pending > 0) {
                if ((c & 0xC0) != 0x80)
                    return SOAP_UTF_ERROR;
                --pending;
            } else if (c >= 0x80) {
                // The lead byte tells how many continuation bytes follow: E2 82 AC counts 2, 1, 0.
                // A continuation byte without a lead, C0, C1 and anything above F4 end the call.
                if (c >= 0xC2 && c <= 0xDF)
                    pending = 1;
                else if (c >= 0xE0 && c <= 0xEF)
                    pending = 2;
                else if (c >= 0xF0 && c <= 0xF4)
                    pending = 3;
                else
                    return SOAP_UTF_ERROR;
            }
        }
        self->utf8Pending = pending;
        return SOAP_OK;
    }
    static int onClose(struct soap* soap, SOAP_SOCKET socket) {
        auto* self = static_cast<Connection*>(soap->user);
        std::lock_guard<std::mutex> guard(self->lock);
        if (socket == self->socket)
            self->socket = SOAP_INVALID_SOCKET;
        // Closing happens under the same lock as forgetting, so CloseSocket cannot act on the
        // descriptor in between.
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
    // The context keeps only the pointer, so the text lives in a member. An empty setting leaves
    // the proxy's built-in endpoint in place.
    mEndpoint = getConfigValue("DOVETRACKURL");
    if (!mEndpoint.empty())
        mProxy->soap_endpoint = mEndpoint.c_str();

    boundJobListContext(soap, configuredTimeout());

    // The hooks find their Connection through this pointer. The original functions must be saved
    // before the assignments below, or each hook would end up calling itself.
    soap->user = mConnection.get();
    mConnection->connect = soap->fopen;
    mConnection->close = soap->fclosesocket;
    soap->fopen = &Connection::onConnect;
    soap->fclosesocket = &Connection::onClose;
    soap->fpreparerecv = &Connection::onReceive;

    // https is checked against the system's certificate authorities.
    if (soap_ssl_client_context(
            soap, SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION | SOAP_TLSv1_2 | SOAP_TLSv1_3, nullptr,
            nullptr, nullptr, nullptr, nullptr) != SOAP_OK)
        TS_LOG_WARN("JobListClient") << "[SOAP] no TLS context: https calls will fail";

    std::shared_ptr<HTTPProxyInfo> proxy;
    {
        // The lock is held just long enough to copy the shared pointer, which keeps the settings
        // alive afterwards.
        TSPreferences::ReadLock preferences;
        proxy = preferences->httpProxyInfo();
    }
    if (proxy && !proxy->address.empty() && proxy->port != 0) {
        // Host, user and password are members because the context stores bare pointers to them for
        // as long as it exists.
        mProxyHost = bytes(proxy->address);
        soap->proxy_host = mProxyHost.c_str();
        soap->proxy_port = proxy->port;
        if (!proxy->user.empty()) {
            mProxyUser = bytes(proxy->user);
            mProxyPassword = bytes(proxy->password);
            soap->proxy_userid = mProxyUser.c_str();
            soap->proxy_passwd = mProxyPassword.c_str();
        }
    }
}

// The proxy goes first: closing a connection still open runs onClose, which needs mConnection.
JobListClient::~JobListClient() {
    if (mProxy) {
        mProxy->destroy();
        mProxy.reset();
    }
}

const char* JobListClient::endpoint() const {
    return mProxy->soap_endpoint;
}

// Called once per public request, so a cancellation during GetJobs stays in force across all its
// ticket requests. A CloseSocket made before a request does not stop it.
void JobListClient::beginCall() {
    std::lock_guard<std::mutex> guard(mConnection->lock);
    mConnection->cancelled = false;
}

int JobListClient::finish(int code) {
    mLastError = code;
    return code;
}

bool JobListClient::closed() {
    std::lock_guard<std::mutex> guard(mConnection->lock);
    return mConnection->cancelled;
}

// The socket is shut down but not closed: a blocked read or write returns, while the calling
// thread still closes the descriptor itself. The flag covers the moments when no socket is open.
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
    beginCall();

    // The request holds pointers to these strings, so they have to outlive the list call and the
    // ticket calls that reuse them.
    std::string first = bytes(mFirstPart), second = bytes(mSecondPart), id = bytes(mTessarinID);
    _ns1__GetAllJobs request;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    request.showOnlyMyJobs = showOnlyMyJobs;
    _ns1__GetAllJobsResponse response;
    const int code = finish(mProxy->GetAllJobs(&request, response));
    TS_LOG_INFO("DTSoapHelper::GetJobs") << "[SOAP] GetAllJobs returned error: " << code;
    if (code != SOAP_OK) {
        TS_LOG_INFO("DTSoapHelper::GetJobs") << "[SOAP] GetAllJobs failed with error: " << code;
        mProxy->destroy();
        return false;
    }
    // A reply without a result counts as success with no jobs.
    if (!response.GetAllJobsResult)
        return true;
    // The job fields are copied out of the context: every ticket call reuses it.
    std::vector<DTJobRecord> jobs;
    jobs.reserve(response.GetAllJobsResult->Job.size());
    for (const ns1__Job& job : response.GetAllJobsResult->Job)
        jobs.push_back(DTJobRecord{text(job.key), text(job.status), text(job.description),
                                   text(job.destination), text(job.section)});
    mProxy->destroy();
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
        // A cancellation during a ticket request makes that request fail and its job is skipped
        // like any other failure; this check then stops the fetch before the next request.
        if (closed()) {
            // The owner ended the fetch: the list is not complete.
            TS_LOG_INFO("DTSoapHelper::GetJobs") << "[SOAP] GetJobs ended by CloseSocket";
            list.clear();
            mProxy->destroy();
            finish(SOAP_TCP_ERROR);
            return false;
        }
        const int ticketCode = finish(mProxy->GetJobTicket(&ticketRequest, ticketResponse));
        TS_LOG_DEBUG("DTSoapHelper::GetJobs")
            << "[SOAP] GetJobTicket for key=" << record.key << " returned error: " << ticketCode;
        // One failed ticket costs only its own job: with three jobs and the second failing, the
        // list holds two and the fetch goes on.
        if (ticketCode != SOAP_OK) {
            TS_LOG_INFO("DTSoapHelper::GetJobs")
                << "[SOAP] GetJobTicket failed for key=" << record.key << ", error: " << ticketCode;
            // Frees this reply's data on each turn, so memory does not grow with the number of
            // jobs.
            soap_end(mProxy->soap);
            continue;
        }
        if (!ticketResponse.GetJobTicketResult || ticketResponse.GetJobTicketResult->empty()) {
            soap_end(mProxy->soap);
            continue;
        }
        std::istringstream input(std::move(*ticketResponse.GetJobTicketResult));
        // The ticket text is copied; the context's data of this call can go.
        soap_end(mProxy->soap);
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
    // Replaces the code of the last ticket request, so a completed fetch reports success even when
    // some jobs were skipped.
    finish(SOAP_OK);
    return true;
}

// Unlike the other requests, a failure is thrown, with the result code as the message. A reply
// without a stamp gives an empty string.
ustring JobListClient::GetLastUpdate() {
    mProxy->destroy();
    beginCall();
    std::string first = bytes(mFirstPart), second = bytes(mSecondPart), id = bytes(mTessarinID);
    _ns1__GetLastUpdate request;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    _ns1__GetLastUpdateResponse response;
    const int code = finish(mProxy->GetLastUpdate(&request, response));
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
    beginCall();
    std::string key = bytes(jobKey), first = bytes(mFirstPart), second = bytes(mSecondPart),
                id = bytes(mTessarinID);
    _ns1__Reset request;
    request.id = &key;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    _ns1__ResetResponse response;
    const int code = finish(mProxy->Reset(&request, response));
    mProxy->destroy();
    return code == SOAP_OK;
}

bool JobListClient::ReportProgress(const ustring& jobKey, bool inProgress) {
    mProxy->destroy();
    beginCall();
    std::string key = bytes(jobKey), first = bytes(mFirstPart), second = bytes(mSecondPart),
                id = bytes(mTessarinID);
    _ns1__SetInProgress request;
    request.id = &key;
    request.firstPart = &first;
    request.secondPart = &second;
    request.tessarinID = &id;
    // The service takes the opposite sense: a job in progress is sent as not complete.
    request.isComplete = !inProgress;
    _ns1__SetInProgressResponse response;
    const int code = finish(mProxy->SetInProgress(&request, response));
    mProxy->destroy();
    return code == SOAP_OK;
}

void installJobListSessions() {
    setDTSoapSessionFactory([](const ustring& firstPart, const ustring& secondPart,
                               const ustring& installationId) -> std::unique_ptr<DTSoapHelper> {
        // Each session gets a client of its own, with its own context and cancellation state.
        return std::make_unique<JobListClient>(firstPart, secondPart, installationId);
    });
}
