// The HTTP exchange of one HG query attempt, interruptible: the request runs
// on a thread of its own while the caller polls for a cancel every 200 ms.
#pragma once

#include <string>

// The response body of a POST of body to url (whatever the HTTP status),
// with the query service's client settings: the program's user agent, no
// proxy, 120 s time-outs, a 100 MiB body limit. Throws the client's
// std::runtime_error; a cancel of the calling thread leaves at once with the
// thread library's interruption (the abandoned request ends at its time-out).
std::string exchangeHGQuery(const std::string& url, const std::string& body);

// PEM certificates to trust besides the system's (tests' own authority);
// empty by default.
void setHGTrustedCertificates(const std::string& pemFile);
