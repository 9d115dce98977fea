// What the live synchronisation reads and writes on the wire of the JSON
// service: the reply body, the path segments of the codes, and where the
// service credentials may go.
#pragma once

#include "utils/record/umessage.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <string>
#include <vector>

// The most bytes a reply of the JSON service may have.
constexpr std::uint64_t kLiveSyncBodyLimit = 1024 * 1024;

// Reads a reply body of the JSON service: a JSON array of objects gives
// every object, a single object a list of one. Anything else (an array of
// other values, text after the value, a damaged or oversized body) gives an
// empty list. Never throws.
std::vector<umessage> readLiveSyncBody(const std::string& body);

// Percent-encodes a code so that it stays one path segment: every byte but
// the unreserved A-Z a-z 0-9 "-" "." "_" "~" becomes "%" and two upper-case
// hexadecimal digits (a space becomes %20).
std::string encodeLiveSyncPathSegment(const ustring& text);
