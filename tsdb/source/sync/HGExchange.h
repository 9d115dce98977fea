// The HTTP exchange of one HG query attempt, interruptible: the client polls
// for a cancel of the calling thread while it waits on the network.
#pragma once

#include <string>

// The response body of a POST of body to url (whatever the HTTP status),
// with the query service's client settings: the program's user agent, no
// proxy, 120 s time-outs, a 100 MiB body limit. Throws the client's
// std::runtime_error; a cancel of the calling thread closes the connection
// and leaves at once with the thread library's interruption.
std::string exchangeHGQuery(const std::string& url, const std::string& body);
