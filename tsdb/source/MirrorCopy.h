// The shared database file and the working copy: the forms the shared file
// is accepted in, decoding it into the working copy, and encoding the
// working copy for writing it back.
//
// Accepted forms, told apart by the first six bytes:
//   plain database      "SQLite"                         copied unchanged
//   page-scrambled      "SQLite" through the page pad    copied unchanged
//   scrambled only      "SQLite" through the 32-byte key XOR by position
//   encoded (written)   anything else                    XOR, then inflate
// The encoded form is one zlib stream (level 9) of the working copy with
// every byte XORed with the key byte at (offset modulo 32).
#pragma once

#include "tsdb/source/DBKeySettings.h"
#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <iosfwd>

namespace tsdb {

enum class SharedFileForm { plain, pageScrambled, scrambledOnly, encoded };

// The form of a file that starts with these six bytes.
SharedFileForm sharedFileForm(const unsigned char (&first)[6], const DBKeySettings& keys);

// The most bytes a working copy may take: the user setting "DBCopyLimitMB"
// (megabytes), 4096 MB when it is missing or below 1. Real databases take
// a few hundred megabytes at most; the limit keeps a damaged or hostile
// shared file (a small zlib stream can inflate without end) from filling
// the disk.
constexpr const char* kCopyLimitSettingName = "DBCopyLimitMB";
constexpr uint64_t kDefaultCopyLimitMB = 4096;
uint64_t copyLimitSetting();

// Decodes the stream (positioned at its start) into out in 4096-byte blocks,
// with an interruption point after each block. TSDBNotADatabase (code 5)
// for a stream shorter than six bytes or a damaged or short encoded copy;
// TSDBException 5 for a decoded copy of more than limit bytes (nothing
// beyond the limit is written) or a failed read or write.
void decodeSharedStream(std::istream& in, std::ostream& out, const DBKeySettings& keys,
                        uint64_t limit);

// Encodes the stream into out (the encoded form above).
void encodeStream(std::istream& in, std::ostream& out, const DBKeySettings& keys);

// The same over files; the target is created or truncated. Errors as
// above; a target that cannot be written raises TSDBException 5 (decoding)
// or 4 (encoding).
void mirrorFromSource(const UFileSpecCore& source, const UFileSpecCore& copy,
                      const DBKeySettings& keys, uint64_t limit);
void writeEncodedCopy(const UFileSpecCore& copy, const UFileSpecCore& target,
                      const DBKeySettings& keys);

} // namespace tsdb
