// ZipArchive: unpacks a zip archive into a folder.
//
// The archive is walked from its start through the local file headers, in
// order; the central directory is only read past. Entries are stored (0) or
// deflated (8); 32-bit sizes only (no ZIP64), no encryption, no data
// descriptors. Each file is written to a temporary sibling, checked against
// the CRC-32 and sizes of its header, and only then renamed into place, so a
// file that is on disk under its own name is always complete.
//
// Refused with a std::runtime_error (files unpacked before stay on disk):
// entry names that are absolute, hold a ".." part or a NUL byte, or pass
// through a symbolic link below the destination; unsupported methods,
// encrypted entries, entries with a data descriptor or ZIP64 sizes; damaged
// deflate data, CRC or size mismatches; sizes that reach past the end of the
// archive; an archive that does not start like a zip archive or ends before
// its central directory.
#pragma once

#include "utils/file/UFileSpecCore.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct ZipLocalFileHeader {
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modification_time = 0;
    std::uint16_t modification_date = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint16_t name_length = 0;
    std::uint16_t extra_length = 0;
    std::string name; // the name's bytes as stored
};

struct ZipCentralDirectoryHeader {
    std::uint16_t version_made_by = 0;
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modification_time = 0;
    std::uint16_t modification_date = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint16_t name_length = 0;
    std::uint16_t extra_length = 0;
    std::uint16_t comment_length = 0;
    std::uint16_t disk_number = 0;
    std::uint16_t internal_attributes = 0;
    std::uint32_t external_attributes = 0;
    std::uint32_t local_header_offset = 0;
};

class ZipArchive {
  public:
    static constexpr std::uint32_t kLocalFileHeaderSignature = 0x04034B50;
    static constexpr std::uint32_t kCentralDirectorySignature = 0x02014B50;
    static constexpr std::uint32_t kEndOfCentralDirectorySignature = 0x06054B50;
    static constexpr std::size_t kBufferSize = 32768;

    // Opens the archive; throws std::runtime_error "cannot open zip archive".
    explicit ZipArchive(const UFileSpecCore& archive);
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Writes every entry below destination. A destination that does not
    // exist is created (one level) and then receives the entries without
    // the archive's top folder. Throws std::runtime_error ("invalid
    // destination", "cannot open file", or the refusals listed above).
    void extract_to(const UFileSpecCore& destination);

    // Read one header at the current position (its signature already
    // consumed) and leave the stream after its extra field (local) or its
    // comment (central). Throw "truncated zip archive" when the header or
    // its variable parts reach past the end of the archive.
    ZipLocalFileHeader read_local_header();
    ZipCentralDirectoryHeader read_central_header();

  private:
    bool read_signature(std::uint32_t& signature);
    void read_exact(void* bytes, std::size_t count);
    void skip(std::uint64_t count);
    std::uint64_t remaining();
    void extract_folder(const UFileSpecCore& destination, const std::string& name);
    void extract_file(const UFileSpecCore& destination, const std::string& name,
                      const ZipLocalFileHeader& header);
    void copy_stored(int fd, const ZipLocalFileHeader& header, const std::string& name);
    void inflate_deflated(int fd, const ZipLocalFileHeader& header, const std::string& name);

    std::ifstream m_stream;
    std::uint64_t m_size = 0;
    std::vector<unsigned char> m_buffer;
};
