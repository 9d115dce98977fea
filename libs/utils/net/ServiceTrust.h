// What the program's own network clients (the query service, the image
// server, live synchronisation, the page store) trust and to whom they give
// credentials. One place, so every client follows the same rules.
#pragma once

#include <string>

// PEM certificates trusted besides the system's authorities (the tests' own
// authority); empty by default, which leaves the system's alone.
void setExtraTrustedCertificates(const std::string& pemFile);
std::string extraTrustedCertificates();

// True for a host on the loopback interface: "localhost" (any case),
// 127.0.0.0/8 in dotted decimal, and "::1" with or without brackets.
bool isLoopbackHost(std::string host);

// How far the program trusts an address: "https", or plain "http" to this
// machine's loopback interface, or not at all. The one rule for every
// client that sends credentials or fetches what it then runs or shows.
//
// The authority is parsed as a whole before the host is judged. Refused:
// a scheme other than http or https (compared without case), no "//", an
// empty host, user information ("user@" before the host: the host is what
// follows it, "http://127.0.0.1:80@remote/" goes to "remote"), a port that
// is not a decimal number up to 65535, a bracketed host that does not
// close, blanks, control characters, bytes above ASCII and backslashes
// anywhere. A loopback host is exactly "localhost" (any case, without the
// trailing dot of a name looked up elsewhere), four dotted decimal numbers
// starting with 127, or the bracketed IPv6 loopback; percent-encoding is
// never decoded, so an encoded host is no loopback host.
enum class UrlTrust { refused, loopbackHttp, https };
UrlTrust urlTrust(const std::string& url);

// Whether service credentials (a password in a header field or in the body)
// may go to url by the route the request takes: proxyAddress is the host of
// the HTTP proxy the client connects to, empty for a direct connection. The
// one rule that every client sending credentials asks, with the proxy it
// really uses:
// - an https URL: yes, directly or through any proxy, which only tunnels
//   the TLS connection and never reads the request;
// - a plain-http URL to this machine's loopback interface: yes directly, and
//   through a proxy only when the proxy's address is on the loopback
//   interface too (a proxy forwards a plain request and reads all of it);
// - any other URL (plain http elsewhere, or refused by urlTrust): no.
// The proxy is always spoken to in plain HTTP, so its address alone decides.
bool maySendCredentials(const std::string& url, const std::string& proxyAddress);
