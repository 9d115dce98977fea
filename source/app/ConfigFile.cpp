#include "app/ConfigFile.h"

#include "ticketHandling/TicketSettings.h"
#include "tsdb/source/FileSync.h"
#include "utils/file/FileTree.h"
#include "utils/file/ResourceFolders.h"

#include "utils/log/Logger.h"

#include <cctype>
#include <cerrno>
#include <exception>
#include <ext/stdio_filebuf.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kConfigFileName = "Tessarin_config.txt";
constexpr off_t kMaxConfigFileSize = off_t(1) << 20;

bool isSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

ConfigTokenizer::ConfigTokenizer(std::istream& input)
    : UAbstractParser<ConfigToken_t>(input, kConfigFileName) {}

bool ConfigTokenizer::read_token(Token& token) {
    char c = 0;
    for (;;) {
        if (!get_nonspace_char(c))
            return false;
        if (c != '#')
            break;
        skip_line();
    }
    if (c == '{' || c == '[') {
        readBlock(c, token);
        return true;
    }
    token.text.push_back(c);
    while (get_char(c)) {
        if (static_cast<signed char>(c) < ' ' || isSpace(c)) {
            unget_char(c);
            break;
        }
        token.text.push_back(c);
    }
    token.kind = ConfigToken_t::word;
    token.valid = true;
    return true;
}

// The depth is a counter, so nesting costs nothing but the text itself.
void ConfigTokenizer::readBlock(char opener, Token& token) {
    const char closer = opener == '{' ? '}' : ']';
    token.text.push_back(opener);
    std::uint64_t depth = 1;
    bool inString = false;
    char c = 0;
    while (depth > 0 && get_char(c)) {
        if (inString) {
            token.text.push_back(c);
            if (c == '\\') {
                if (get_char(c))
                    token.text.push_back(c);
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (isSpace(c))
            continue;
        token.text.push_back(c);
        if (c == opener)
            ++depth;
        else if (c == closer)
            --depth;
        else if (c == '"')
            inString = true;
    }
    token.kind = opener == '{' ? ConfigToken_t::braces : ConfigToken_t::brackets;
    token.valid = true;
}

bool readConfigText(std::istream& input, std::map<ustring, ustring>& values) {
    try {
        ConfigTokenizer tokenizer(input);
        ConfigTokenizer::Token token;
        while (tokenizer.next_token(token)) {
            if (token.kind != ConfigToken_t::word)
                continue;
            const ustring key = token.text;
            if (!tokenizer.next_token(token))
                break;
            ustring value = token.text;
            if (token.kind == ConfigToken_t::word)
                value += tokenizer.read_rest_of_line();
            if (!key.empty() && !value.empty())
                values[key] = value;
        }
    } catch (const std::exception&) {
        // An unusable stream: the entries read so far stay.
        return false;
    }
    return !input.bad();
}

bool readConfigFile(const UFileSpecCore& path, std::map<ustring, ustring>& values) {
    if (!path.is_valid())
        return true;
    // Only a regular file is read: a named pipe would hold the reader.
    const int fd = tsu::file::open_regular_file(path.native_path().c_str());
    if (fd < 0) {
        if (errno == ENOENT)
            return true; // nothing there, nothing missed
        TS_LOG_ERROR("readConfigFile") << path.path() << ": cannot be read";
        return false;
    }
    __gnu_cxx::stdio_filebuf<char> buffer(fd, std::ios::in | std::ios::binary);
    std::istream in(&buffer);
    // A configuration file is a few kilobytes; a larger one is not read.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > kMaxConfigFileSize) {
        TS_LOG_ERROR("readConfigFile") << path.path() << ": over 1 MiB, not read";
        return false;
    }
    if (!readConfigText(in, values)) {
        TS_LOG_ERROR("readConfigFile") << path.path() << ": not read to its end";
        return false;
    }
    return true;
}

std::vector<UFileSpecCore> configFilePaths() {
    std::vector<UFileSpecCore> paths;
    const UFileSpecCore shipped = find_localised_resource(kConfigFileName);
    if (shipped.is_valid())
        paths.push_back(shipped);
    const UFileSpecCore roaming = roamingConfigPath();
    if (roaming.is_valid())
        paths.push_back(roaming);
    // Read under the preferences lock (or by the thread holding its write
    // lock), never under the configuration lock.
    UFileSpecCore data(TSPreferences::readDataFolder());
    if (data.is_valid() && data.append(kConfigFileName))
        paths.push_back(data);
    return paths;
}

UFileSpecCore roamingConfigPath() {
    UFileSpecCore roaming;
    if (roaming.set_special_folder(UFileSpecCore::kAppDataFolder) &&
        roaming.append(kConfigFileName))
        return roaming;
    return UFileSpecCore();
}

std::map<ustring, ustring> loadConfigFiles() {
    std::map<ustring, ustring> values;
    for (const UFileSpecCore& path : configFilePaths())
        readConfigFile(path, values);
    return values;
}

void reloadConfiguration() {
    static std::once_flag installed;
    std::call_once(installed, [] { setConfigLoader(loadConfigFiles); });
    resetConfigCache();
}

std::mutex& configWriteLock() {
    static std::mutex lock;
    return lock;
}

bool writeConfigValue(const ustring& key, const ustring& value) {
    if (getConfigValue(key) == value)
        return true;
    const UFileSpecCore path = roamingConfigPath();
    if (!path.is_valid())
        return false;
    std::lock_guard<std::mutex> hold(configWriteLock());
    // The file is replaced only by one that keeps all it holds: one that
    // could not be read whole stays as it is.
    std::map<ustring, ustring> kept;
    if (!readConfigFile(path, kept)) {
        TS_LOG_ERROR("writeConfigValue") << "not replacing " << path.path() << ": not read whole";
        return false;
    }
    kept.erase(key);
    std::string text;
    for (const auto& [k, v] : kept)
        text += k.str() + "\t" + v.str() + "\n";
    if (!value.empty())
        text += key.str() + "\t" + value.str() + "\n";
    // Written beside the file and renamed over it, so a failed write leaves
    // the old file whole; the new file's data and the folder's entries reach
    // the disk before and after the rename, so a crash leaves one of the two
    // files whole too.
    const std::filesystem::path target(path.native_path());
    std::filesystem::path temp = target;
    temp += ".tmp." + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close(); // the last data is written by the close: it is checked too
        if (out.fail()) {
            const int error = errno;
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            TS_LOG_ERROR("writeConfigValue")
                << "cannot write " << path.path() << ": " << std::generic_category().message(error);
            return false;
        }
    }
    const UFileSpecCore written = UFileSpecCore::from_absolute(ustring(temp.string()));
    if (!tsdb::renameDurably(written, path)) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        TS_LOG_ERROR("writeConfigValue")
            << "cannot replace " << path.path() << ": " << std::generic_category().message(error);
        return false;
    }
    return true;
}

bool setDefaultRegion(const ustring& region) {
    return writeConfigValue("DEFAULT_REGION", region);
}

bool setUILanguage(const ustring& code) {
    return writeConfigValue("UI_LANGUAGE", code);
}
