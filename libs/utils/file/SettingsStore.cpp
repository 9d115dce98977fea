/*
 * Converts settings between text lines and a list of entries, and reads and writes the file that
 * holds them. A change runs through read_file, parse, update, serialize and write_file_atomically
 * in that order. parse leaves one entry per name, so find and update can stop at the first match.
 * Nothing here takes a lock, so a caller must keep other writers out for the whole sequence.
 */
#include "utils/file/SettingsStore.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tsu::settings {

namespace {

// A settings file larger than this is not read (it cannot be ours).
constexpr off_t kMaxFileSize = 64 * 1024 * 1024;

bool needs_escape(unsigned char c) {
    // Tab and line feed lie below 0x20, so an escaped field never contains a separator; '%' is
    // escaped so that a literal one survives reading. Bytes from 0x80 up pass unchanged, which
    // keeps UTF-8 text readable.
    return c < 0x20 || c == 0x7F || c == '%';
}

void append_escaped(std::string& out, const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (needs_escape(c)) {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// %XX escapes become their byte; a '%' without two hex digits stays as it is.
std::string unescape(const char* p, std::size_t n) {
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Both digits must lie inside the field: "%41" has n = 3, so i + 2 = 2 passes and gives 4
        // * 16 + 1 = 65, 'A'. "%4" has n = 2 and is copied as it stands.
        if (p[i] == '%' && i + 2 < n) {
            int hi = hex_value(p[i + 1]);
            int lo = hex_value(p[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(p[i]);
    }
    return out;
}

bool same_name(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only A to Z are folded: "Width" equals "WIDTH", but the bytes of accented letters must
        // match exactly.
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return false;
    }
    return true;
}

bool write_all(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::vector<Entry> parse(const std::string& text) {
    std::vector<Entry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t line_end = end;
        if (line_end > start && text[line_end - 1] == '\r')
            --line_end;
        const char* line = text.data() + start;
        std::size_t length = line_end - start;
        start = end + 1;
        if (length == 0 || line[0] == '#')
            continue;
        std::string_view view(line, length);
        // Only the first two tabs separate; further ones belong to the value. In
        // "binary\tSize\t12" tab1 is 6 and tab2 is 11, giving a name of 11 - 6 - 1 = 4 bytes and a
        // value of 14 - 11 - 1 = 2.
        std::size_t tab1 = view.find('\t');
        std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : view.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos || tab1 == 0)
            continue;
        Entry entry;
        entry.kind = unescape(line, tab1);
        entry.name = unescape(line + tab1 + 1, tab2 - tab1 - 1);
        entry.value = unescape(line + tab2 + 1, length - tab2 - 1);
        // A later line of the same name replaces an earlier one.
        bool replaced = false;
        for (Entry& existing : entries) {
            if (same_name(existing.name, entry.name)) {
                // The later entry takes over the earlier one's position, with its own kind and
                // spelling of the name.
                existing = std::move(entry);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::string serialize(const std::vector<Entry>& entries) {
    std::string out = "# Tessarin per-user settings: <kind>\\t<name>\\t<value>, %XX escapes\n";
    for (const Entry& entry : entries) {
        if (entry.kind.empty())
            continue;
        append_escaped(out, entry.kind);
        out.push_back('\t');
        append_escaped(out, entry.name);
        out.push_back('\t');
        append_escaped(out, entry.value);
        out.push_back('\n');
    }
    return out;
}

const Entry* find(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& entry : entries)
        if (same_name(entry.name, name))
            return &entry;
    return nullptr;
}

bool update(std::vector<Entry>& entries, const std::string& name, const std::string* value) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (!same_name(it->name, name))
            continue;
        if (value == nullptr) {
            entries.erase(it);
            return true;
        }
        // The same bytes under another kind still count as a change, since the entry has to become
        // binary.
        if (it->kind == kBinaryKind && it->value == *value)
            return false;
        it->kind = kBinaryKind;
        it->value = *value;
        return true;
    }
    if (value == nullptr)
        return false;
    entries.push_back(Entry{kBinaryKind, name, *value});
    return true;
}

bool read_file(const std::string& path, std::string& content) {
    content.clear();
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link; that gives
    // false, unlike a missing file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    struct stat st;
    int refused = 0;
    if (::fstat(fd, &st) != 0)
        refused = errno;
    else if (!S_ISREG(st.st_mode))
        refused = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (st.st_size > kMaxFileSize)
        refused = EFBIG;
    if (refused != 0) {
        ::close(fd);
        errno = refused;
        return false;
    }
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[16384];
    bool ok = true;
    int error = 0;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            error = errno;
        }
        if (n <= 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
        // The size from fstat is only a first check: the file may grow while it is read, so the
        // limit is applied again to what has arrived.
        if (content.size() > static_cast<std::size_t>(kMaxFileSize)) {
            ok = false;
            error = EFBIG;
            break;
        }
    }
    ::close(fd);
    if (!ok) {
        content.clear();
        errno = error;
    }
    return ok;
}

bool write_file_atomically(const std::string& folder, const std::string& path,
                           const std::string& content) {
    // The temporary file must be on the same file system as path, or the rename fails. mkostemp
    // writes the name it chose into temp, which rename and unlink then use.
    std::string temp = folder + "/.values.XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // fsync comes before the rename so that path never names content whose write to disk has
    // failed. A failure up to here leaves the old file in place.
    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    if (ok)
        error = errno;
    ::unlink(temp.c_str());
    errno = error != 0 ? error : EIO; // a short write leaves errno as it was
    return false;
}

} // namespace tsu::settings
