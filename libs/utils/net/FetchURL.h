// FetchURL: copies the body of a URL into an output stream through the
// system's Internet client (libcurl here), with the system's proxy settings
// (the http_proxy, https_proxy and no_proxy variables) and secure HTTP with
// certificate verification against the system's trusted certificates.
//
// The schemes are http, https, ftp and ftps, also for redirects, so a URL
// from outside can never make the call read a local file. The status of an
// HTTP answer is not examined: an error page's body is copied like any other.
// Failures are logged at ERROR with the texts "open error" (the client cannot
// be set up), "open url error" (no answer: name, connection, certificate or
// URL failures), "read error" (the answer broke off) and "write error" (the
// output stream failed); the call then answers false and what was already
// written stays in the output.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

struct FetchURLOptions {
    // PEM file of the certificate authorities to trust in place of the
    // system's; empty for the system's own list.
    std::string ca_file;
    // Time allowed to reach the server, and time the transfer may go on
    // without receiving a single byte, before the call gives up.
    long connect_timeout_seconds = 60;
    long stall_timeout_seconds = 60;
    long max_redirects = 10;
    // The schemes allowed, also for redirects, as a comma-separated list;
    // empty for http, https, ftp and ftps.
    std::string protocols;
    // Largest body copied; a longer one fails the call ("too large"). 0: no
    // limit.
    std::uint64_t max_body_bytes = 0;
    // Only a 2xx answer counts: any other status fails the call ("status
    // NNN") after its body was copied.
    bool require_success_status = false;
    // Asked about once a second and while data arrives; true abandons the
    // transfer ("cancelled").
    std::function<bool()> cancelled;
    // Asked with the address of every request, the first and each redirect's,
    // before the request goes out; false abandons the transfer ("address
    // refused").
    std::function<bool(const std::string& url)> url_allowed;
};

// True when the whole body was copied into output. Never throws. failure,
// when given, receives the text that was logged ("status 404", "too
// large", ...).
bool FetchURL(const ustring& url, std::ostream& output);
bool FetchURL(const ustring& url, std::ostream& output, const FetchURLOptions& options,
              std::string* failure = nullptr);

// The text in the system's ANSI code page (Windows-1252): leading characters
// up to code 126 are copied as they are; from the first other character on,
// characters without an exact mapping become '?'.
std::string toAnsiString(const ustring& text);
