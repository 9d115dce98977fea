// ICCProfileIdentity: what identifies an ICC profile in the analysis model:
// its 16-byte profile ID (the MD5 identity of the profile format), its
// description (or file name) and, when taken from a file, the file's path.
#pragma once

#include "utils/string/ustring.h"

#include <array>
#include <cstdint>

class UFileSpecCore;

struct ICCProfileIdentity {
    using ProfileID = std::array<uint8_t, 16>;

    ProfileID id{};
    ustring name;
    ustring path;

    ICCProfileIdentity() = default;
    ICCProfileIdentity(const ProfileID& inID, const ustring& inName, const ustring& inPath)
        : id(inID), name(inName), path(inPath) {}

    // The id all zero and name and path empty.
    bool IsEmpty() const;
    // Any byte of the id not zero.
    bool HasID() const;
    // The id as 32 upper-case hexadecimal digits.
    ustring IDText() const;

    // The identity of a profile file. Only a regular file is read (never a
    // FIFO, device or folder), and only through the colour layer's capped
    // profile reader; anything else gives the empty identity.
    static ICCProfileIdentity FromFile(const UFileSpecCore& inFile);
};
