// The HTTP proxy that the queries go through, shared by every query that the
// settings create.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>

struct HTTPProxyInfo {
    ustring address;
    std::uint16_t port = 0;
    ustring user; // empty: the proxy asks for no credentials
    ustring password;
};
