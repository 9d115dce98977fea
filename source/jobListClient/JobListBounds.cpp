#include "jobListClient/JobListBounds.h"

#include "soapH.h"
// The runtime's process-wide namespace table (the proxy binds its own copy).
#include "TessarinSoap.nsmap"

#include <strings.h>

namespace {

int (*gPostHeader)(struct soap*, const char*, const char*) = nullptr;
int (*gParseHeader)(struct soap*, const char*, const char*) = nullptr;

// The request asks for no compressed reply: the bounds apply to the bytes
// as they arrive.
int postHeader(struct soap* soap, const char* key, const char* value) {
    if (key != nullptr && strcasecmp(key, "Accept-Encoding") == 0)
        return SOAP_OK;
    return gPostHeader(soap, key, value);
}

// A compressed reply is refused (it was not asked for, and it would inflate
// past the size bound).
int parseHeader(struct soap* soap, const char* key, const char* value) {
    if (key != nullptr && strcasecmp(key, "Content-Encoding") == 0 && value != nullptr &&
        strcasecmp(value, "identity") != 0)
        return SOAP_ZLIB_ERROR;
    return gParseHeader(soap, key, value);
}

} // namespace

void boundJobListContext(struct soap* soap, int timeoutSeconds) {
    static const bool hooked = [soap] {
        gPostHeader = soap->fposthdr;
        gParseHeader = soap->fparsehdr;
        return true;
    }();
    (void)hooked;
    soap->fposthdr = postHeader;
    soap->fparsehdr = parseHeader;
    soap->connect_timeout = timeoutSeconds;
    soap->send_timeout = timeoutSeconds;
    soap->recv_timeout = timeoutSeconds;
    soap->recv_maxlength = kJobListMaxReplyBytes;
    soap->maxlevel = kJobListMaxNesting;
    // At most this many jobs plus one are read; one more fails the call.
    soap->maxoccurs = 100000;
}
