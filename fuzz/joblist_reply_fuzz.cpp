// The job-list replies: any bytes after the request, read by the generated
// proxy under the client's bounds, end in a result or an error code, never
// a crash, a hang or unbounded memory. The first byte picks the operation;
// the rest is the whole HTTP reply.
#include "joblist/JobListBounds.h"
#include "soapH.h"
#include "soapTessarinSoapProxy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Feed {
    const char* data;
    std::size_t left;
};

SOAP_SOCKET fakeConnect(struct soap*, const char*, const char*, int) {
    return 1000;
}
int discardSend(struct soap*, const char*, std::size_t) {
    return SOAP_OK;
}
std::size_t feedRecv(struct soap* soap, char* buffer, std::size_t size) {
    auto* feed = static_cast<Feed*>(soap->user);
    const std::size_t n = std::min(size, feed->left);
    std::memcpy(buffer, feed->data, n);
    feed->data += n;
    feed->left -= n;
    return n;
}
int closeNothing(struct soap*) {
    return SOAP_OK;
}
int closeNoSocket(struct soap*, SOAP_SOCKET) {
    return SOAP_OK;
}
int shutdownNoSocket(struct soap*, SOAP_SOCKET, int) {
    return SOAP_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    Feed feed{reinterpret_cast<const char*>(data) + 1, size - 1};
    TessarinSoapProxy proxy(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING);
    proxy.soap_endpoint = "http://127.0.0.1:9/Dovetrack/tessarin.asmx";
    boundJobListContext(proxy.soap, 5);
    proxy.soap->user = &feed;
    proxy.soap->fopen = fakeConnect;
    proxy.soap->fsend = discardSend;
    proxy.soap->frecv = feedRecv;
    proxy.soap->fclose = closeNothing;
    proxy.soap->fclosesocket = closeNoSocket;
    proxy.soap->fshutdownsocket = shutdownNoSocket;
    std::string first = "u", second = "", id = "i", key = "K1";
    switch (data[0] % 5) {
    case 0: {
        _ns1__GetAllJobs request;
        request.firstPart = &first;
        request.secondPart = &second;
        request.tessarinID = &id;
        _ns1__GetAllJobsResponse response;
        if (proxy.GetAllJobs(&request, response) == SOAP_OK && response.GetAllJobsResult &&
            response.GetAllJobsResult->Job.size() > 100001)
            std::abort();
        break;
    }
    case 1: {
        _ns1__GetJobTicket request;
        request.TicketID = &key;
        _ns1__GetJobTicketResponse response;
        proxy.GetJobTicket(&request, response);
        break;
    }
    case 2: {
        _ns1__GetLastUpdate request;
        _ns1__GetLastUpdateResponse response;
        proxy.GetLastUpdate(&request, response);
        break;
    }
    case 3: {
        _ns1__SetInProgress request;
        request.id = &key;
        _ns1__SetInProgressResponse response;
        proxy.SetInProgress(&request, response);
        break;
    }
    default: {
        _ns1__Reset request;
        request.id = &key;
        _ns1__ResetResponse response;
        proxy.Reset(&request, response);
    }
    }
    proxy.destroy();
    return 0;
}
