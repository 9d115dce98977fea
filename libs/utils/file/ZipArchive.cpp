// Unpacking of zip archives: a walk over the local file headers.
#include "utils/file/ZipArchive.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Bit 0 and bit 3 of a header's flags field; extract_to refuses an entry with either bit set
// before it writes anything for it.
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
// A 32-bit size field of this value means the real size is in a ZIP64 extra field.
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::size_t kOutputSize = 4096;
// The fixed part of the record is 30 bytes; read_signature has already consumed the first 4.
constexpr std::size_t kLocalHeaderSize = 26;   // after the signature
constexpr std::size_t kCentralHeaderSize = 42; // after the signature

// Shared by all archives of the process. Together with the process id it keeps temporary names
// apart between threads and between processes.
std::atomic<unsigned> g_temporary_counter{0};

// Built byte by byte, so neither the byte order of the machine nor the alignment of p matters: 50
// 4B gives 0x4B50.
std::uint16_t le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before its shift, because a byte of 0x80 or more moved up by 24 would not
// fit in an int. 50 4B 03 04 gives 0x04034B50, the local header signature.
std::uint32_t le32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error(text);
}

[[noreturn]] void fail_entry(const char* text, const std::string& name) {
    throw std::runtime_error(std::string(text) + ": " + name);
}

// The parts of a relative entry name, without empty and "." parts. Names
// that could lead outside the destination are refused: absolute names, ".."
// parts and NUL bytes (which the system would take as the end of the path).
std::vector<std::string> safe_parts(const std::string& name) {
    if (name.find('\0') != std::string::npos || (!name.empty() && name[0] == '/'))
        fail_entry("zip entry name leads outside the destination folder", name);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes name.size(), so a trailing slash yields one last empty part, which is
    // dropped like the others: "a//./b/" gives "a" and "b".
    while (start <= name.size()) {
        std::size_t slash = name.find('/', start);
        if (slash == std::string::npos)
            slash = name.size();
        std::string part = name.substr(start, slash - start);
        if (part == "..")
            fail_entry("zip entry name leads outside the destination folder", name);
        if (!part.empty() && part != ".")
            parts.push_back(std::move(part));
        start = slash + 1;
    }
    // A name such as "./" has no parts left and would otherwise stand for the destination folder
    // itself.
    if (parts.empty())
        fail_entry("invalid zip entry name", name);
    return parts;
}

// destination + parts; refuses any existing part that is a symbolic link, so
// an entry cannot be written through a link that points elsewhere. With
// check_last false the final part is not checked (a file entry replaces
// whatever stands there by a rename, which never follows a link).
UFileSpecCore resolve_entry(const UFileSpecCore& destination, const std::vector<std::string>& parts,
                            const std::string& name, bool check_last) {
    UFileSpecCore path = destination;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Parts are added one at a time so that every folder on the way down gets its own link
        // check, not just the finished path.
        if (!path.append(ustring(std::string_view(parts[i]))) || !path.is_valid())
            fail_entry("invalid zip entry name", name);
        if (i + 1 == parts.size() && !check_last)
            break;
        struct stat st;
        const std::string native = path.native_path();
        if (native.empty())
            fail_entry("invalid zip entry name", name);
        // lstat looks at the link itself where stat would follow it. A part that does not exist
        // yet passes, since the callers create it afterwards.
        if (::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            fail_entry("zip entry name passes through a symbolic link", name);
    }
    return path;
}

// An output file under a temporary name beside its target. It gets the
// target's name only through commit(); otherwise the destructor removes it.
class PendingFile {
  public:
    // The temporary file goes into the target's own folder, which keeps the later rename within
    // one directory. The folder must already exist; extract_file creates it first. If the
    // constructor throws, no file was opened, so the destructor has nothing to miss.
    PendingFile(const UFileSpecCore& target) : m_target(target.native_path()) {
        UFileSpecCore folder = target;
        if (m_target.empty() || !folder.go_up())
            fail("cannot open file");
        const std::string base = folder.native_path();
        // A name already taken, perhaps by a leftover file, is retried with the next counter
        // value, up to 100 times. Any other error ends the loop at once, as a new name would not
        // cure it.
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            m_temporary = base + "/.tszip-" + std::to_string(::getpid()) + "-" +
                          std::to_string(g_temporary_counter++) + ".part";
            // O_EXCL makes the call fail on an existing file or link instead of opening it. The
            // mode 0666 is reduced by the process's umask.
            m_fd = ::open(m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                break;
        }
        if (m_fd < 0)
            fail("cannot open file");
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    // Covers each way out without a successful commit, including exceptions thrown while the data
    // is being written or verified.
    ~PendingFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(m_temporary.c_str());
    }

    int fd() const { return m_fd; }

    void commit() {
        int fd = m_fd;
        // Cleared before the close, so that the destructor does not close the same descriptor
        // number again when close reports an error.
        m_fd = -1;
        // close can report a write error that was delayed until now, so it is checked while the
        // target is still untouched.
        if (::close(fd) != 0)
            fail("cannot write file");
        // rename replaces an existing file in one step; other processes see either the old file or
        // the complete new one.
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            fail("cannot open file");
        m_committed = true;
    }

  private:
    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes all bytes, keeping the running CRC-32 and count.
struct OutputSink {
    // Borrowed from the PendingFile, which closes it.
    int fd;
    std::uint32_t crc = static_cast<std::uint32_t>(::crc32(0L, Z_NULL, 0));
    std::uint64_t count = 0;

    void write(const unsigned char* bytes, std::size_t length) {
        // The checksum takes the whole block before the loop below moves bytes and length. The
        // cast to uInt loses nothing, because callers pass at most kBufferSize bytes.
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, static_cast<uInt>(length)));
        count += length;
        // write may accept only part of the block, so the loop continues with the rest. An
        // interruption by a signal is retried; a result of 0 counts as failure, as the loop might
        // otherwise never end.
        while (length > 0) {
            ssize_t n = ::write(fd, bytes, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail("cannot write file");
            bytes += n;
            length -= static_cast<std::size_t>(n);
        }
    }
};

// Must run after the last write and before commit: its exception makes PendingFile delete the
// temporary file, so a bad entry never reaches its final name.
void verify(const OutputSink& out, const ZipLocalFileHeader& header, const std::string& name) {
    if (out.count != header.uncompressed_size)
        fail_entry("zip entry size mismatch", name);
    if (out.crc != header.crc32)
        fail_entry("zip entry checksum mismatch", name);
}

} // namespace

// The buffer is allocated once and reused for the compressed input of every entry. A path that is
// not a file sets failbit by hand, so it takes the same error exit as a failed open.
ZipArchive::ZipArchive(const UFileSpecCore& archive) : m_buffer(kBufferSize) {
    if (archive.is_file())
        archive.open_ifstream(m_stream, std::ios_base::in | std::ios_base::binary);
    else
        m_stream.setstate(std::ios_base::failbit);
    if (m_stream.fail() || m_stream.bad())
        fail("cannot open zip archive");
    // The size is measured by seeking to the end. It is the limit against which remaining() checks
    // each length the archive claims.
    m_stream.seekg(0, std::ios_base::end);
    std::streamoff end = m_stream.tellg();
    m_stream.seekg(0, std::ios_base::beg);
    if (end < 0 || !m_stream.good())
        fail("cannot open zip archive");
    m_size = static_cast<std::uint64_t>(end);
}

// A stream in a failed state reports position -1, which gives 0 here, so that any further
// non-empty read or skip is refused as truncated.
std::uint64_t ZipArchive::remaining() {
    std::streamoff position = m_stream.tellg();
    if (position < 0 || static_cast<std::uint64_t>(position) > m_size)
        return 0;
    return m_size - static_cast<std::uint64_t>(position);
}

void ZipArchive::read_exact(void* bytes, std::size_t count) {
    if (count == 0)
        return;
    if (count > remaining())
        fail("truncated zip archive");
    m_stream.read(static_cast<char*>(bytes), static_cast<std::streamsize>(count));
    if (static_cast<std::size_t>(m_stream.gcount()) != count)
        fail("truncated zip archive");
}

void ZipArchive::skip(std::uint64_t count) {
    if (count == 0)
        return;
    // Checked beforehand because seeking a file stream beyond its end can succeed without an
    // error.
    if (count > remaining())
        fail("truncated zip archive");
    m_stream.seekg(static_cast<std::streamoff>(count), std::ios_base::cur);
    if (!m_stream.good())
        fail("truncated zip archive");
}

// Returns false instead of throwing when fewer than four bytes are left, which lets extract_to
// choose the message or accept the end after the central directory.
bool ZipArchive::read_signature(std::uint32_t& signature) {
    if (!m_stream.good() || remaining() < 4)
        return false;
    unsigned char bytes[4];
    read_exact(bytes, 4);
    signature = le32(bytes);
    return true;
}

ZipLocalFileHeader ZipArchive::read_local_header() {
    unsigned char b[kLocalHeaderSize];
    read_exact(b, sizeof b);
    ZipLocalFileHeader h;
    h.version_needed = le16(b);
    h.flags = le16(b + 2);
    h.method = le16(b + 4);
    h.modification_time = le16(b + 6);
    h.modification_date = le16(b + 8);
    h.crc32 = le32(b + 10);
    h.compressed_size = le32(b + 14);
    h.uncompressed_size = le32(b + 18);
    h.name_length = le16(b + 22);
    h.extra_length = le16(b + 24);
    // The length is a 16-bit field, so the name takes at most 65535 bytes; read_exact then fills
    // the string in place.
    h.name.resize(h.name_length);
    read_exact(h.name.data(), h.name.size());
    skip(h.extra_length);
    return h;
}

ZipCentralDirectoryHeader ZipArchive::read_central_header() {
    unsigned char b[kCentralHeaderSize];
    read_exact(b, sizeof b);
    ZipCentralDirectoryHeader h;
    h.version_made_by = le16(b);
    h.version_needed = le16(b + 2);
    h.flags = le16(b + 4);
    h.method = le16(b + 6);
    h.modification_time = le16(b + 8);
    h.modification_date = le16(b + 10);
    h.crc32 = le32(b + 12);
    h.compressed_size = le32(b + 16);
    h.uncompressed_size = le32(b + 20);
    h.name_length = le16(b + 24);
    h.extra_length = le16(b + 26);
    h.comment_length = le16(b + 28);
    h.disk_number = le16(b + 30);
    h.internal_attributes = le16(b + 32);
    h.external_attributes = le32(b + 34);
    h.local_header_offset = le32(b + 38);
    // Name, extra field and comment are passed over in one step, leaving the stream at the next
    // signature.
    skip(static_cast<std::uint64_t>(h.name_length) + h.extra_length + h.comment_length);
    return h;
}

void ZipArchive::extract_to(const UFileSpecCore& destination) {
    bool is_new = false;
    if (destination.is_valid() && !destination.exists()) {
        // The result is not looked at here; the is_directory test below catches a folder that
        // could not be made.
        destination.mkdir();
        is_new = true;
    }
    if (!destination.is_directory())
        fail("invalid destination");

    // The stream may stand anywhere after an earlier call or a direct header read. The error state
    // has to go first, since seekg does nothing on a failed stream.
    m_stream.clear();
    m_stream.seekg(0, std::ios_base::beg);
    bool first = true;
    for (;;) {
        std::uint32_t signature = 0;
        if (!read_signature(signature)) {
            // A zip archive always ends with its central directory; without
            // one the archive is not a zip archive or was cut short.
            fail(first ? "not a zip archive" : "truncated zip archive");
        }
        if (signature == kCentralDirectorySignature) {
            // The first signature is already consumed, hence the do loop. Entries come before the
            // directory, so the walk ends here, at another signature or at the end of the data.
            do
                read_central_header();
            while (read_signature(signature) && signature == kCentralDirectorySignature);
            return;
        }
        // An archive without entries begins directly with this record and unpacks to nothing.
        if (signature == kEndOfCentralDirectorySignature)
            return;
        if (signature != kLocalFileHeaderSignature)
            fail(first ? "not a zip archive" : "damaged zip archive");
        first = false;

        ZipLocalFileHeader header = read_local_header();
        const std::string& raw_name = header.name;
        // Without a data descriptor the sizes are in the header; with one the
        // entry's end could only be guessed.
        if (header.flags & kFlagDataDescriptor)
            fail_entry("zip entry with a data descriptor is not supported", raw_name);
        if (header.flags & kFlagEncrypted)
            fail_entry("encrypted zip entry is not supported", raw_name);
        if (header.compressed_size == kZip64Marker || header.uncompressed_size == kZip64Marker)
            fail_entry("ZIP64 zip entry is not supported", raw_name);
        // Tested before any folder or file is created, so an entry whose data is cut off leaves no
        // trace of its own.
        if (header.compressed_size > remaining())
            fail("truncated zip archive");

        // Archives made on Windows may separate folders with '\'.
        std::string name = raw_name;
        // Done before safe_parts splits the name, so "a\..\b" turns into "a/../b" and is refused
        // like any other ".." part.
        std::replace(name.begin(), name.end(), '\\', '/');
        if (is_new) {
            // The entries of a new destination go in without the top folder.
            std::size_t slash = name.find('/');
            // "top/docs/a.txt" becomes "docs/a.txt", while the entry "top/" becomes empty and
            // creates nothing.
            name = slash == std::string::npos ? std::string() : name.substr(slash + 1);
        }
        if (name.empty()) {
            // Even an entry that is not unpacked must have its data passed over, or the next
            // signature would be read from the middle of it.
            skip(header.compressed_size);
        } else if (name.back() == '/') {
            extract_folder(destination, name);
            skip(header.compressed_size);
        } else {
            // Consumes exactly compressed_size bytes on success, so no skip follows here.
            extract_file(destination, name, header);
        }
    }
}

void ZipArchive::extract_folder(const UFileSpecCore& destination, const std::string& name) {
    // The last part is checked too, because later entries may be written through this folder.
    UFileSpecCore folder = resolve_entry(destination, safe_parts(name), name, true);
    if (!folder.mkdirs())
        fail_entry("cannot create folder", name);
}

void ZipArchive::extract_file(const UFileSpecCore& destination, const std::string& name,
                              const ZipLocalFileHeader& header) {
    // Refused before the target's folders are created.
    if (header.method != kMethodStored && header.method != kMethodDeflated)
        fail_entry(("unsupported zip compression method " + std::to_string(header.method)).c_str(),
                   name);
    UFileSpecCore target = resolve_entry(destination, safe_parts(name), name, false);
    UFileSpecCore folder = target;
    // An archive may list a file without an entry for its folder, so missing parents are created
    // here.
    if (!folder.go_up() || !folder.mkdirs())
        fail("cannot open file");
    // From here on an exception in the copy or in verify removes the temporary file and leaves an
    // existing target as it was.
    PendingFile file(target);
    if (header.method == kMethodStored)
        copy_stored(file.fd(), header, name);
    else
        inflate_deflated(file.fd(), header, name);
    file.commit();
}

void ZipArchive::copy_stored(int fd, const ZipLocalFileHeader& header, const std::string& name) {
    // Stored data is not compressed, so two different sizes mean a damaged header.
    if (header.compressed_size != header.uncompressed_size)
        fail_entry("zip entry size mismatch", name);
    OutputSink out{fd};
    std::uint64_t left = header.compressed_size;
    while (left > 0) {
        // 70000 bytes are copied as 32768, 32768 and 4464.
        std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBufferSize));
        read_exact(m_buffer.data(), chunk);
        out.write(m_buffer.data(), chunk);
        left -= chunk;
    }
    verify(out, header, name);
}

void ZipArchive::inflate_deflated(int fd, const ZipLocalFileHeader& header,
                                  const std::string& name) {
    z_stream z;
    // Zeroed fields select zlib's default allocator and give avail_in 0, which makes the first
    // pass of the loop load input.
    std::memset(&z, 0, sizeof z);
    // Negative window bits select raw deflate data, as zip entries carry no zlib header or
    // trailer.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        fail_entry("damaged zip entry", name);
    // Frees zlib's state on every way out, including the exceptions thrown below.
    struct InflateEnd {
        z_stream& z;
        ~InflateEnd() { inflateEnd(&z); }
    } release{z};

    OutputSink out{fd};
    unsigned char output[kOutputSize];
    std::uint64_t unread = header.compressed_size;
    for (;;) {
        // Refilled only once used up, because next_in points into m_buffer and a new read
        // overwrites it.
        if (z.avail_in == 0 && unread > 0) {
            std::size_t chunk =
                static_cast<std::size_t>(std::min<std::uint64_t>(unread, kBufferSize));
            read_exact(m_buffer.data(), chunk);
            unread -= chunk;
            z.next_in = m_buffer.data();
            z.avail_in = static_cast<uInt>(chunk);
        }
        z.next_out = output;
        z.avail_out = static_cast<uInt>(kOutputSize);
        int result = inflate(&z, Z_NO_FLUSH);
        // When the input runs out before the deflate data ends, inflate can make no progress and
        // returns Z_BUF_ERROR. That counts as damage here and also keeps the loop from running
        // forever.
        if (result != Z_OK && result != Z_STREAM_END)
            fail_entry("damaged zip entry", name);
        std::size_t produced = kOutputSize - z.avail_out;
        // Never write more than the header announced.
        if (out.count + produced > header.uncompressed_size)
            fail_entry("zip entry size mismatch", name);
        out.write(output, produced);
        // Tested after the write, since the final call can still deliver output.
        if (result == Z_STREAM_END)
            break;
    }
    // Compressed bytes after the end of the deflate data are skipped.
    skip(unread);
    verify(out, header, name);
}
