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

// Whether service credentials may go to the URL: an https URL, or an http
// URL whose host is on the loopback interface. False for anything else,
// including a URL that does not parse.
bool maySendCredentials(const std::string& url);
