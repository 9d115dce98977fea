// The HTTP proxy that the queries go through, shared by every query that the
// settings create.
#pragma once

#include "utils/string/ustring.h"

#include <charconv>
#include <cstdint>
#include <string_view>

struct HTTPProxyInfo {
    ustring address;
    std::uint16_t port = 0;
    ustring user; // empty: the proxy asks for no credentials
    ustring password;
};

// Whether a request through the proxy carries the proxy credentials
// ("Proxy-Authorization: Basic" of user, ':' and password): whenever the
// user name is set. The password may be empty, since a proxy may know a
// user by the name alone; requiring both would leave such a user refused
// with no way to say who they are. Both go as the user typed them: a blank
// at either end belongs to the name or password. Every client that speaks
// to the proxy asks this, so they all send the same.
inline bool sendsProxyCredentials(std::string_view user) {
    return !user.empty();
}

// A TCP port from a setting's text: a whole decimal number from 1 to 65535
// (blanks around it allowed), read without the process locale; 0 for
// anything else, which no connection accepts.
inline std::uint16_t parsePortNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    unsigned long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > 65535)
        return 0;
    return static_cast<std::uint16_t>(value);
}
