// The records local clients (the layout plug-ins, the launcher) send to the
// running desktop program: one JSON record per connection whose "what" says
// what to do. Reading them is kept apart from the socket so that the reader
// can be tested and fuzzed alone.
#pragma once

#include "utils/string/ustring.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct LocalRequest {
    enum class Kind { About, JobList, Details, Exported, Unknown };
    Kind kind = Kind::Unknown;
    std::string message; // "v", Base64-decoded: the plug-in message
    bool flag = false;   // "x" of a details record
    ustring sender;      // "InDesignCS" marks InDesign
    int64_t window = 0;  // "hwnd": the plug-in's window, 0 for none
};

// The longest record the server reads; a longer one is dropped unread.
constexpr std::size_t kLocalRequestMaxBytes = 16u * 1024u * 1024u;

// The record in the bytes, or nothing when they are not a JSON record. An
// absent field, or one of another type, reads as empty, false or 0; an
// unknown "what" gives Kind::Unknown.
std::optional<LocalRequest> readLocalRequest(std::string_view bytes);

// The leading decimal digits of a window handle, after an optional sign;
// 0 without digits or when the number does not fit 64 bits.
int64_t parseWindowHandle(std::string_view text);

// The user part of the server's name: USERNAME, else USER, else "123";
// bytes outside [A-Za-z0-9._-] become '_', so the name never leaves its
// folder.
std::string localServerUser(const char* username, const char* user);

// The server's socket name, "<prefix>.<user>", shared with the plug-ins.
std::string localServerName(const std::string& user);
extern const char* const kLocalServerPrefix;
