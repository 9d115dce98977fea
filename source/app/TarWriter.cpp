// The ustar writer: header layout, name splitting and block padding.
#include "app/TarWriter.h"

#include "utils/file/FileTree.h"
#include "utils/record/umessage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The largest size and time the 11 octal digits of a header can hold.
constexpr uint64_t kTarOctal11Limit = 077777777777ULL;

using Block = std::array<char, kTarBlockSize>;

// Copies without a closing NUL or a length check: the caller must keep the text within its field.
// The zero-filled block supplies the terminator, and a name of exactly 100 bytes has none.
void putText(Block& block, std::size_t offset, const std::string& text) {
    std::memcpy(block.data() + offset, text.data(), text.size());
}

// Eleven octal digits and a blank.
void putOctal11(Block& block, std::size_t offset, uint64_t value) {
    char text[16];
    // The value must not exceed kTarOctal11Limit, or a twelfth digit would push out the blank. For
    // example, 1000 becomes "00000001750 ".
    std::snprintf(text, sizeof text, "%011llo ", static_cast<unsigned long long>(value));
    std::memcpy(block.data() + offset, text, 12);
}

// Zero bytes up to the next block boundary after size bytes of content.
void padToBlock(std::ostream& out, uint64_t size) {
    static const Block zeros{};
    const std::size_t rest = static_cast<std::size_t>(size % kTarBlockSize);
    // For 1000 bytes the rest is 488 and 24 zeros follow. A multiple of 512 gets none, as a whole
    // extra block would be read as the next header.
    if (rest != 0)
        out.write(zeros.data(), static_cast<std::streamsize>(kTarBlockSize - rest));
}

// Closes the descriptor on every return path. Copying is disabled because two owners would close
// the same number twice; a negative one, from a failed open, is left alone.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return mFd; }

  private:
    int mFd;
};

} // namespace

bool splitTarName(const std::string& entryName, std::string& name, std::string& prefix) {
    if (entryName.empty() || entryName.find('\0') != std::string::npos)
        return false;
    if (entryName.size() <= kTarNameSize) {
        name = entryName;
        prefix.clear();
        return true;
    }
    // The first "/" that leaves at most 100 bytes after it keeps the prefix
    // shortest; a folder's closing "/" is part of its name, never a split.
    const std::size_t last = entryName.size() - 1;
    for (std::size_t slash = entryName.find('/'); slash != std::string::npos && slash < last;
         slash = entryName.find('/', slash + 1)) {
        // last - slash is the number of bytes after the slash. In a 150-byte name with slashes at
        // 20 and 80, the first leaves 129 and is passed over; the second leaves 69, giving an
        // 80-byte prefix.
        if (last - slash > kTarNameSize)
            continue;
        // A split at 0 would give an empty prefix and lose the leading "/". Beyond 155, later
        // slashes only make the prefix longer.
        if (slash == 0 || slash > kTarPrefixSize)
            return false;
        prefix = entryName.substr(0, slash);
        name = entryName.substr(slash + 1);
        return true;
    }
    return false;
}

bool writeTarHeader(std::ostream& out, const std::string& entryName, const char* mode,
                    uint64_t size, char type) {
    std::string name, prefix;
    if (!splitTarName(entryName, name, prefix) || size > kTarOctal11Limit)
        return false;
    // Starts as all zeros, which provides the fields not set below and the NUL after each short
    // text.
    Block header{};
    putText(header, 0, name);
    putText(header, 100, mode);
    putText(header, 108, "000000 ");
    putText(header, 116, "000000 ");
    putOctal11(header, 124, size);
    // Entries carry the time of writing, not the file's own. A clock before 1970 gives 0, and the
    // mask keeps the value within eleven digits.
    const std::time_t now = std::time(nullptr);
    putOctal11(header, 136, now > 0 ? static_cast<uint64_t>(now) & kTarOctal11Limit : 0);
    header[156] = type;
    putText(header, 257, std::string("ustar", 6));
    putText(header, 263, "00");
    putText(header, 265, "ts");
    putText(header, 297, "staff");
    putText(header, 329, "000000 ");
    putText(header, 337, "000000 ");
    putText(header, 345, prefix);
    // The checksum counts its own field as eight blanks.
    unsigned sum = 8 * ' ';
    // The cast matters for bytes from 0x80 up, as in non-ASCII names: a signed char would subtract
    // them. The sum is at most 512 * 255, octal 377000, so six digits suffice.
    for (char c : header)
        sum += static_cast<unsigned char>(c);
    char checksum[16];
    std::snprintf(checksum, sizeof checksum, "%06o ", sum);
    std::memcpy(header.data() + 148, checksum, 8); // six digits, a blank, a NUL
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    return true;
}

bool writeTarEntry(std::ostream& out, const std::string& prefix, const UFileSpecCore& file) {
    const FileDescriptor fd(tsu::file::open_regular_file(file.native_path().c_str()));
    struct stat st;
    // The size comes from the open descriptor, so it belongs to the file being read even if the
    // path is replaced meanwhile.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || st.st_size < 0)
        return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const ustring fileName = file.name();
    if (!writeTarHeader(out, prefix + std::string(fileName.c_str(), fileName.size()), kTarFileMode,
                        size, kTarFileType))
        return false;
    Block block;
    // From here the header has promised size bytes, so the number of blocks depends on size alone.
    // A file of 1000 bytes gives two blocks, the second with 488 bytes and 24 zeros; bytes added
    // later are ignored.
    for (uint64_t done = 0; done < size; done += kTarBlockSize) {
        block.fill(0);
        const std::size_t want =
            static_cast<std::size_t>(std::min<uint64_t>(kTarBlockSize, size - done));
        std::size_t got = 0;
        while (got < want) {
            // A read may deliver less than asked, hence the loop. The break below leaves only this
            // inner loop, so the remaining blocks are still written.
            const ssize_t n = ::read(fd.get(), block.data() + got, want - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // the file shrank: the rest of the entry stays zero
            got += static_cast<std::size_t>(n);
        }
        out.write(block.data(), static_cast<std::streamsize>(kTarBlockSize));
    }
    return static_cast<bool>(out);
}

bool writeTarBytes(std::ostream& out, const std::string& entryName, const std::string& bytes) {
    if (!writeTarHeader(out, entryName, kTarFileMode, bytes.size(), kTarFileType))
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    padToBlock(out, bytes.size());
    return static_cast<bool>(out);
}

bool writeTarText(std::ostream& out, const std::string& prefix, const std::string& entryName,
                  const umessage& message) {
    std::ostringstream text;
    message.write_pretty(text);
    return writeTarBytes(out, prefix + entryName, text.str());
}

void writeTarEnd(std::ostream& out) {
    static const std::array<char, 2 * kTarBlockSize> zeros{};
    out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}
