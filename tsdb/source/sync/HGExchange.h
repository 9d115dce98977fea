// The HTTP exchange of one HG query attempt, interruptible: the client polls
// for a cancel of the calling thread while it waits on the network.
#pragma once

#include "tsdb/source/HGDLLQuery.h"

#include <string>

struct HttpClientSettings;

// The response body of a POST of body to url (whatever the HTTP status),
// with the query service's client settings: the program's user agent, the
// proxy of the connection settings, 120 s time-outs, a 100 MiB body limit.
// Throws the client's std::runtime_error; a cancel of the calling thread
// closes the connection and leaves at once with the thread library's
// interruption.
std::string exchangeHGQuery(const std::string& url, const std::string& body,
                            const ServerConnectionSettings& settings);

// Sends the client through the proxy of the connection settings when they
// name one (the proxy credentials only when a user name is set); leaves it
// direct otherwise.
void useServerProxy(HttpClientSettings& client, const ServerConnectionSettings& settings);

// The proxy host that useServerProxy sends the client through; empty for a
// direct connection. What maySendCredentials judges the route by.
std::string serverProxyRoute(const ServerConnectionSettings& settings);
