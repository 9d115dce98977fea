// Path text operations of UFileSpecCore: no file system access here except
// the existence tests of make_unique_child.
#include "utils/file/UFileSpecCore.h"

#include "utils/string/TextHelpers.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include <sys/random.h>
#include <unistd.h>

namespace {

// Does the arithmetic on path text and converts it to and from the saved byte form; the state of
// an object is the single text m_path. Setting a relative text and reading a saved one both go
// through append, which walks the parts one at a time and calls go_up for "..". set_extension is
// built from go_up and append as well, on a copy. A setter or append that fails leaves the path
// empty, while set_extension and make_unique_child keep the old path when they fail.
constexpr char kSavedPrefix[] = "PATH:";
// Without the NUL that closes the array, so it must be changed together with the prefix.
constexpr std::size_t kSavedPrefixLength = 5;

std::atomic<std::int32_t> g_unique_counter{0};

// What the names of make_unique_child carry besides the counter, so that no
// two processes name the same child: the process id and six random letters
// or digits (process ids repeat across process-id namespaces, as in a
// container sharing the folder). Made again in a forked child.
std::string process_name_tag() {
    static std::mutex mutex;
    static pid_t tagged = 0;
    static std::string tag;
    // Guards both statics, and is still held while the returned copy of the tag is made.
    std::lock_guard<std::mutex> lock(mutex);
    const pid_t pid = ::getpid();
    // No caller has process id 0, so the first call builds the tag; after a fork the id differs
    // and the child builds its own.
    if (tagged != pid) {
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        unsigned char bytes[6] = {};
        // A short read counts as a failure too: all six bytes are then drawn again.
        if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
            std::random_device seed;
            for (unsigned char& b : bytes)
                b = static_cast<unsigned char>(seed());
        }
        tag = std::to_string(pid) + "-";
        // The NUL of kLetters is left out, giving 62 choices: byte 63 gives index 1, "B".
        for (unsigned char b : bytes)
            tag += kLetters[b % (sizeof kLetters - 1)];
        // Set last, so that an exception on the way leaves the tag to be built again by the next
        // call.
        tagged = pid;
    }
    return tag;
}

bool is_separator(char c) noexcept {
    return c == '/';
}

bool has_question_mark(const ustring& text) noexcept {
    return text.find_char('?') != ustring::npos;
}

// Removes trailing separators, keeping the root "/".
void strip_trailing_separators(ustring& text) {
    // "/a//" becomes "/a" and "///" becomes "/".
    std::size_t n = text.size();
    while (n > 1 && is_separator(text[n - 1]))
        --n;
    if (n != text.size())
        text.resize(n);
}

// The root (or the empty text) cannot be left upwards and has no name.
bool is_root_or_empty(const ustring& text) noexcept {
    // "//" counts as the root as well.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!is_separator(text[i]))
            return false;
    return true;
}

// Splits at '/', keeping empty parts ("/x/y" gives "", "x", "y").
std::vector<ustring> split_keep_empty(const ustring& text) {
    std::vector<ustring> parts;
    std::size_t start = 0;
    for (;;) {
        // A text without a slash gives one part, so the empty text gives one empty part; callers
        // must expect it.
        std::size_t slash = text.find_char('/', start);
        if (slash == ustring::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
}

} // namespace

// The from_ functions drop the bool of the setter they call; the caller sees a failure as a path
// that is not is_valid().
UFileSpecCore UFileSpecCore::from_absolute(const ustring& text, const UFileSpecCore* base) {
    UFileSpecCore spec;
    spec.set_absolute(text, base);
    return spec;
}

UFileSpecCore UFileSpecCore::from_saved(const ByteBuffer& saved, const UFileSpecCore* base) {
    UFileSpecCore spec;
    spec.set_from_saved(saved, base);
    return spec;
}

UFileSpecCore UFileSpecCore::from_folder_id(int id) {
    UFileSpecCore spec;
    spec.set_special_folder(id);
    return spec;
}

bool UFileSpecCore::assign_path(const UFileSpecCore& other) {
    m_path = other.m_path;
    return true;
}

bool UFileSpecCore::clear() {
    m_path.clear();
    return true;
}

bool UFileSpecCore::equals(const UFileSpecCore& other) const noexcept {
    return m_path.equals(other.m_path);
}

bool UFileSpecCore::is_absolute_path(const ustring& text) noexcept {
    return !text.empty() && is_separator(text[0]);
}

// An absolute text loses only its trailing separators: "/a/../b" keeps its "..". A relative text
// is resolved against base, and fails without one. base must be another object, since m_path is
// emptied before base is read.
bool UFileSpecCore::set_absolute(const ustring& text, const UFileSpecCore* base) {
    m_path.clear();
    if (is_absolute_path(text)) {
        if (has_question_mark(text))
            return false;
        ustring stripped = text;
        strip_trailing_separators(stripped);
        m_path = std::move(stripped);
        return true;
    }
    if (base != nullptr) {
        m_path = base->m_path;
        return append(text);
    }
    return false;
}

bool UFileSpecCore::append(const ustring& relative) {
    UFileSpecCore working;
    // Moves the old path out, so each early return below leaves this object empty rather than half
    // changed. "/a/b" with "../c/./d/" goes over "/a" and "/a/c" to "/a/c/d".
    std::swap(working.m_path, m_path);
    if (is_absolute_path(relative) || has_question_mark(relative))
        return false;
    ustring text = relative;
    std::size_t n = text.size();
    while (n > 0 && is_separator(text[n - 1]))
        --n;
    text.resize(n);
    for (const ustring& part : split_keep_empty(text)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Climbing above the root fails the whole call: "/a" with "../../b" reaches "/" and
            // stops there.
            if (!working.go_up())
                return false;
            continue;
        }
        // The root already ends in a separator, so "/" with "x" gives "/x" and not "//x". An empty
        // path gets its leading "/" here.
        if (working.m_path.empty() || !is_separator(*working.m_path.back()))
            working.m_path.push_back('/');
        working.m_path.append(part);
    }
    m_path = std::move(working.m_path);
    return true;
}

bool UFileSpecCore::go_up() {
    if (is_root_or_empty(m_path))
        return false;
    std::size_t slash = m_path.rfind_char('/');
    if (slash == ustring::npos) {
        m_path.clear();
        return true;
    }
    // The separator is kept at first so that "/a" becomes "/" and not the empty text; the strip
    // then turns "/a//" into "/a".
    m_path.resize(slash + 1);
    strip_trailing_separators(m_path);
    return true;
}

ustring UFileSpecCore::name(bool with_extension) const {
    if (is_root_or_empty(m_path))
        return ustring();
    std::size_t slash = m_path.rfind_char('/');
    ustring last = slash == ustring::npos ? m_path : m_path.substr(slash + 1);
    if (!with_extension) {
        // Only the last extension goes: "a.tar.gz" gives "a.tar", and ".name" gives the empty
        // text.
        std::size_t dot = last.rfind_char('.');
        if (dot != ustring::npos)
            last.resize(dot);
    }
    return last;
}

ustring UFileSpecCore::extension() const {
    std::size_t dot = m_path.rfind_char('.');
    return dot == ustring::npos ? ustring() : m_path.substr(dot + 1);
}

ustring UFileSpecCore::type_extension() const {
    const ustring named = trimmed_end(name());
    // Looks in the name alone, so a dot in a folder's name does not count: "/a.b/c" has no type.
    const std::size_t dot = named.rfind_char('.');
    if (dot == ustring::npos)
        return ustring();
    std::string extension(named.view().substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ustring(std::string_view(extension));
}

void UFileSpecCore::set_extension(const ustring& extension) {
    if (name(true).empty())
        return;
    ustring part = name(false);
    if (!extension.empty()) {
        part.push_back('.');
        part.append(extension);
    }
    // Works on a copy: an extension that append refuses, such as one with "?", leaves the path as
    // it was.
    UFileSpecCore changed = *this;
    if (changed.go_up() && changed.append(part))
        m_path = std::move(changed.m_path);
}

std::string UFileSpecCore::native_path() const {
    if (std::memchr(m_path.c_str(), 0, m_path.size()) != nullptr)
        return std::string();
    return m_path.str();
}

bool UFileSpecCore::to_saved(ByteBuffer& out, const UFileSpecCore* base) const {
    out.clear();
    if (m_path.empty())
        return false;
    ustring text;
    if (base == nullptr || base->m_path.empty()) {
        text = m_path;
    } else {
        ustring own = m_path;
        ustring from = base->m_path;
        strip_trailing_separators(own);
        strip_trailing_separators(from);
        std::vector<ustring> path_parts = split_keep_empty(own);
        std::vector<ustring> base_parts = split_keep_empty(from);
        std::size_t common = 0;
        // The empty part before the leading "/" counts as common. For "/a/b/c" with base "/a/d"
        // two parts are shared, one "../" leaves "d", and the text becomes "../b/c". Equal paths
        // give an empty text.
        while (common < path_parts.size() && common < base_parts.size() &&
               path_parts[common].equals(base_parts[common]))
            ++common;
        for (std::size_t i = common; i < base_parts.size(); ++i)
            text.append("../", 3);
        for (std::size_t i = common; i < path_parts.size(); ++i) {
            text.append(path_parts[i]);
            text.push_back('/');
        }
        std::size_t n = text.size();
        while (n > 1 && is_separator(text[n - 1]))
            --n;
        text.resize(n);
    }
    // Prefix, text and NUL: "../b/c" takes 5 + 6 + 1 = 12 bytes.
    out.resize(kSavedPrefixLength + text.size() + 1);
    std::memcpy(out.data(), kSavedPrefix, kSavedPrefixLength);
    std::memcpy(out.data() + kSavedPrefixLength, text.c_str(), text.size());
    out.data()[kSavedPrefixLength + text.size()] = 0;
    return true;
}

bool UFileSpecCore::set_from_saved(const ByteBuffer& saved, const UFileSpecCore* base) {
    return set_from_saved(saved.data(), static_cast<std::size_t>(saved.size()), base);
}

bool UFileSpecCore::set_from_saved(const void* bytes, std::size_t size, const UFileSpecCore* base) {
    m_path.clear();
    // "PATH:" followed by at least the NUL: a form written relative to a base
    // may hold an empty or one-character text.
    const char* p = static_cast<const char*>(bytes);
    // The size is tested before memcmp, which reads five bytes.
    if (p == nullptr || size <= kSavedPrefixLength ||
        std::memcmp(p, kSavedPrefix, kSavedPrefixLength) != 0)
        return false;
    const char* start = p + kSavedPrefixLength;
    std::size_t available = size - kSavedPrefixLength;
    // A buffer without a NUL is read to its end and no further.
    const void* nul = std::memchr(start, 0, available);
    std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : available;
    ustring text(start, length);
    if (base != nullptr && !base->m_path.empty()) {
        m_path = base->m_path;
        // append refuses an absolute text, which then falls through to set_absolute, so a path
        // saved without a base loads even when one is given. An empty text gives the base itself.
        if (append(text))
            return true;
    }
    return set_absolute(text);
}

// Only chooses the name and creates nothing. On success this object changes from the folder to the
// child.
bool UFileSpecCore::make_unique_child(const ustring& prefix, const ustring& extension) {
    if (!is_directory())
        return false;
    const ustring stem = prefix.empty() ? ustring("t") : prefix;
    // The child must stay a direct child of this folder.
    if (stem.find_char('/') != ustring::npos || extension.find_char('/') != ustring::npos ||
        stem == "." || stem == "..")
        return false;
    const std::string tag = process_name_tag();
    for (;;) {
        const std::string unique = tag + "-" + std::to_string(g_unique_counter.fetch_add(1) + 1);
        UFileSpecCore child = *this;
        if (!child.append(ustring::concat_cstr(stem, unique.c_str())))
            return false;
        // set_extension cuts at the last dot, so a dot in the stem costs the unique part: "a.b"
        // with "txt" becomes "a.txt", which the test below turns down.
        if (!extension.empty())
            child.set_extension(extension);
        // A stem that is all extension (".name") is replaced by it: every
        // candidate would be the same name, so none is made.
        if (child.name(true).find(ustring(std::string_view(unique))) == ustring::npos)
            return false;
        // A name already taken leads to another round with the next counter value.
        if (!child.exists()) {
            m_path = std::move(child.m_path);
            return true;
        }
    }
}

ustring UFileSpecCore::display_name() const {
    ustring n = name(true);
    return n.empty() ? m_path : n;
}
