// A small writer of POSIX ustar archives: 512-byte headers, contents in
// 512-byte blocks padded with zero bytes, and the two zero blocks that end
// an archive. Uncompressed, whatever the archive's file name says.
//
// Entry names are stored whole or not at all: a name longer than the
// 100-byte name field is split at a "/" into the 155-byte prefix field and
// the name field; a name that cannot be split so (or holds a NUL byte) is
// refused and its entry left out. Sizes up to 8 GiB - 1 fit the header's
// octal field; a larger file is left out too.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class umessage;

constexpr std::size_t kTarBlockSize = 512;
constexpr std::size_t kTarNameSize = 100;
constexpr std::size_t kTarPrefixSize = 155;
constexpr char kTarFileType = '0';
constexpr char kTarFolderType = '5';
constexpr const char* kTarFileMode = "000644 ";
constexpr const char* kTarFolderMode = "000755 ";

// The ustar name and prefix fields of an entry name; false when the name
// fits neither whole nor split at a "/".
bool splitTarName(const std::string& entryName, std::string& name, std::string& prefix);

// One 512-byte header; false, writing nothing, for a refused name or size.
bool writeTarHeader(std::ostream& out, const std::string& entryName, const char* mode,
                    uint64_t size, char type);

// A file entry named prefix + the file's name with the file's bytes. Only a
// regular file is read (a pipe or device is left out without waiting on
// it); a file that cannot be opened is left out. The entry holds exactly
// the size its header gives, even when the file changes meanwhile.
bool writeTarEntry(std::ostream& out, const std::string& prefix, const UFileSpecCore& file);

// The bytes as a file entry named entryName.
bool writeTarBytes(std::ostream& out, const std::string& entryName, const std::string& bytes);

// The message's display text and a line end as a file entry named
// prefix + entryName.
bool writeTarText(std::ostream& out, const std::string& prefix, const std::string& entryName,
                  const umessage& message);

// The two zero blocks that end the archive.
void writeTarEnd(std::ostream& out);
