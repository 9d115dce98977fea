// The job-list replies: any bytes after the request, read by the generated
// proxy under the client's bounds, end in a result or an error code, never
// a crash, a hang or unbounded memory. The first byte picks the operation
// (its low seven bits) and the framing: with the high bit clear the rest is
// the whole HTTP reply; with it set the second byte sets a chunk size (1 to
// 256) and the rest is the reply's body, sent with chunked transfer coding
// in chunks of that size, so that chunk borders fall anywhere, inside
// elements and inside UTF-8 sequences. The reply passes the client's check
// that its body is UTF-8 as it arrives, and where a call that succeeded
// ends it.
#include "jobListClient/JobListBounds.h"
#include "jobListClient/ReplyTextGuard.h"
#include "soapH.h"
#include "soapTessarinSoapProxy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Feed {
    const char* data;
    std::size_t left;
    // As the client does: a body that is not UTF-8 ends the reply.
    ReplyTextGuard text;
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
    if (n > 0 && !feed->text.take(buffer, n))
        return 0;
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
    const char* rest = reinterpret_cast<const char*>(data) + 1;
    std::string chunked;
    Feed feed{rest, size - 1, {}};
    if ((data[0] & 0x80) != 0 && size >= 2) {
        const std::size_t step = std::size_t(data[1]) + 1;
        const std::string body(rest + 1, size - 2);
        chunked = "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml; charset=utf-8\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n";
        for (std::size_t at = 0; at < body.size(); at += step) {
            const std::string part = body.substr(at, step);
            char length[24];
            std::snprintf(length, sizeof length, "%zx\r\n", part.size());
            chunked += length + part + "\r\n";
        }
        chunked += "0\r\n\r\n";
        feed.data = chunked.data();
        feed.left = chunked.size();
    }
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
    int code = SOAP_OK;
    switch ((data[0] & 0x7f) % 5) {
    case 0: {
        _ns1__GetAllJobs request;
        request.firstPart = &first;
        request.secondPart = &second;
        request.tessarinID = &id;
        _ns1__GetAllJobsResponse response;
        code = proxy.GetAllJobs(&request, response);
        if (code == SOAP_OK && response.GetAllJobsResult &&
            response.GetAllJobsResult->Job.size() > 100001)
            std::abort();
        break;
    }
    case 1: {
        _ns1__GetJobTicket request;
        request.TicketID = &key;
        _ns1__GetJobTicketResponse response;
        code = proxy.GetJobTicket(&request, response);
        break;
    }
    case 2: {
        _ns1__GetLastUpdate request;
        _ns1__GetLastUpdateResponse response;
        code = proxy.GetLastUpdate(&request, response);
        break;
    }
    case 3: {
        _ns1__SetInProgress request;
        request.id = &key;
        _ns1__SetInProgressResponse response;
        code = proxy.SetInProgress(&request, response);
        break;
    }
    default: {
        _ns1__Reset request;
        request.id = &key;
        _ns1__ResetResponse response;
        code = proxy.Reset(&request, response);
    }
    }
    if (code == SOAP_OK)
        feed.text.end();
    proxy.destroy();
    return 0;
}
