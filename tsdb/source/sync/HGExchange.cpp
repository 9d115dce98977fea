/*
 * Sets up the HTTP client for one query attempt and posts the body, directly or through the
 * configured proxy. It does not retry; errors and interruptions go to the caller.
 */
#include "tsdb/source/sync/HGExchange.h"

#include "utils/net/HttpClient.h"
#include "utils/net/ServiceTrust.h"
#include "utils/net/UserAgent.h"

#include <boost/thread/interruption.hpp>

std::string exchangeHGQuery(const std::string& url, const std::string& body,
                            const ServerConnectionSettings& settings) {
    HttpClientSettings client;
    client.timeout = 120;
    client.body_limit = 104857600;
    client.ca_file = extraTrustedCertificates();
    useServerProxy(client, settings);
    // A cancel of the calling thread ends the exchange where it waits: the
    // client polls for it and closes the connection, so nothing outlives it.
    client.poll = [] { boost::this_thread::interruption_point(); };
    HttpHeaders headers;
    headers["User-Agent"] = httpUserAgent().str();
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    return http_request(true, url, headers, body, client);
}

void useServerProxy(HttpClientSettings& client, const ServerConnectionSettings& settings) {
    // Returns before touching the client, so a port or user name set without an address has no
    // effect.
    if (settings.proxyAddress.empty())
        return;
    // Taken from the function that perform() also asks before sending credentials, so the route
    // judged there is the route used here.
    client.proxy_address = serverProxyRoute(settings);
    client.proxy_port = settings.proxyPort;
    if (!settings.proxyUserName.empty()) {
        client.proxy_user = settings.proxyUserName.str();
        client.proxy_password = settings.proxyPassword.str();
    }
}

std::string serverProxyRoute(const ServerConnectionSettings& settings) {
    return settings.proxyAddress.str();
}
