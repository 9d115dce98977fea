// The booking and metadata-definition queries of the maker's service. Both
// addresses are configuration values (METADATAQUERYURL,
// METADATADEFINITIONURL). The request body carries the service password, so
// neither body nor password ever reaches a log line, a QA dump or an error
// text. Over https the service's certificate must verify against the
// system's trusted certificates or those of the PEM file named by
// METADATACAFILE; a service that does not verify gets no request at all.
// The user name and password go only where maySendCredentials lets them by
// the route the request takes (https, or plain http on this machine, directly
// or through a proxy on this machine): a service at another address, or a
// plain-http one reached through a proxy elsewhere, gets no request either.
#pragma once

#include "utils/net/HTTPProxyInfo.h"
#include "utils/record/umessage.h"

#include <chrono>
#include <memory>
#include <vector>

// Seconds a booking query may take when TIMEOUT is missing, zero or negative.
inline constexpr int kDefaultBookingTimeout = 120;

struct BookingInfoRequest {
    ustring url;
    ustring pluginCode;
    umessage parameters;
    ustring userName;
    ustring password;
    std::shared_ptr<HTTPProxyInfo> proxy;
    int timeout = kDefaultBookingTimeout;
    // PEM certificates trusted besides the system's; empty: the system's only.
    ustring caFile;
    umessage* reply = nullptr;

    // Posts the request and reads the JSON reply into *reply. Throws
    // std::runtime_error with the cause for an address the credentials may
    // not go to, a transport failure, a time-out, a status other than 2xx
    // and a body that is not JSON; *reply is then empty.
    void run();
    // The request body (compact JSON).
    std::string body() const;
};

struct BookingQueryResult {
    bool cancelled = false;
    // The cause of a failed request ("HTTP status 500", "Connection failed:
    // ..."); empty when the service answered.
    ustring error;
};

// Runs one booking query behind the long-operation dialog and converts the
// reply's destinations. A failed request leaves the reply empty and names
// its cause in the result.
BookingQueryResult queryBookingNumber(const ustring& pluginCode, const ustring& userName,
                                      const ustring& password, const umessage& parameters,
                                      umessage& reply);
// The TIMEOUT value: the leading decimal number, 120 when it is missing,
// zero or negative.
int bookingTimeoutSetting();
// The METADATACAFILE value: the PEM file of certificates the service's
// certificate may verify against besides the system's (empty: none).
ustring serviceCAFileSetting();
// Lengths to points, bleed from bleed-width/bleed-depth, user-field objects
// into "userFields". Lengths that are not finite numbers count as absent.
void convertBookingReplyDestination(umessage& destination);
// One GET whose body is a JSON array; empty on any failure, and for an
// empty URL or one the credentials may not go to (no request then). caFile
// as in BookingInfoRequest.
std::vector<umessage> fetchJsonArray(const std::shared_ptr<HTTPProxyInfo>& proxy,
                                     const ustring& url, const ustring& userName,
                                     const ustring& password, int timeoutSeconds = 120,
                                     const ustring& caFile = ustring());
