// settings-walk [--config|--profile|--icc|--strings] FILE...
//
// Reads each file the way the program reads that kind of settings file and
// prints one line per file, tab-separated: the kind, the outcome ("read",
// "refused" or "difference"), a detail and the file. A kind option applies
// to the files after it (the default is --config).
//   --config   the configuration file reader: its entries; they are written
//              as the roaming copy is written and read again, and must come
//              back the same.
//   --profile  the check-settings store: canLoadProfile, then the profile is
//              saved as a user profile and read back, and must be equal.
//   --icc      the colour profile header (size field, "acsp", class, colour
//              space) and the list the profile editor puts the profile in.
//   --strings  the string-table reader and the editor page's reader of the
//              same file: the pairs must agree; they are written back as a
//              table file and read again, and must come back the same.
// Exit status 1 when any file gave a difference, 2 for bad usage.
#include "app/ConfigFile.h"
#include "preferences/EditorBridge.h"
#include "ticketHandling/LocalProfileRepository.h"
#include "utils/string/StringTable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

struct Outcome {
    std::string status = "read";
    std::string detail;
};

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text.size() > 200 ? text.substr(0, 200) : text;
}

// A scratch folder for what is written back, removed at the end.
class Scratch {
  public:
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "settings-walk-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            mFolder = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!mFolder.empty())
            fs::remove_all(mFolder, ignored);
    }
    const fs::path& folder() const { return mFolder; }

  private:
    fs::path mFolder;
};

bool tooLarge(const fs::path& file, Outcome& outcome) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error) {
        outcome = {"refused", "cannot be read: " + error.message()};
        return true;
    }
    if (size > kMaxFileBytes) {
        outcome = {"refused", "over 16 MiB"};
        return true;
    }
    return false;
}

// ---- configuration ------------------------------------------------------------------

Outcome walkConfig(const fs::path& file) {
    Outcome outcome;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    if (error)
        return {"refused", "cannot be read: " + error.message()};
    if (size > (1u << 20)) // the reader leaves larger files unread
        return {"refused", "over 1 MiB"};
    std::map<ustring, ustring> entries;
    readConfigFile(UFileSpecCore(ustring(file.string())), entries);
    // Written as the roaming copy is: one "key TAB value LF" line each.
    std::string text;
    for (const auto& [key, value] : entries)
        text += key.str() + "\t" + value.str() + "\n";
    std::istringstream again(text);
    std::map<ustring, ustring> reread;
    readConfigText(again, reread);
    outcome.detail = std::to_string(entries.size()) + " entries";
    if (reread != entries) {
        outcome.status = "difference";
        for (const auto& [key, value] : entries) {
            const auto found = reread.find(key);
            if (found == reread.end() || found->second != value) {
                outcome.detail += "; first at " + oneLine(key.str());
                break;
            }
        }
        if (reread.size() != entries.size())
            outcome.detail += "; read back " + std::to_string(reread.size());
    }
    return outcome;
}

// ---- check-settings profiles --------------------------------------------------------

std::string json(const umessage& record) {
    std::ostringstream out;
    record.write(out);
    return out.str();
}

Outcome walkProfile(const fs::path& file, const Scratch& scratch) {
    Outcome outcome;
    if (tooLarge(file, outcome))
        return outcome;
    const UFileSpecCore path(ustring(file.string()));
    if (!LocalProfileRepository::canLoadProfile(path)) {
        // The JSON reader's reason, when the file is meant to be JSON.
        std::ifstream in(file, std::ios::binary);
        umessage record;
        ustring why;
        if (!record.read(in, why) && !why.empty())
            return {"refused", "not a profile: " + oneLine(why.str())};
        return {"refused", "not a profile"};
    }
    WMVS loaded;
    if (!LocalProfileRepository::getProfile(path, loaded) || !loaded.profile)
        return {"difference", "canLoadProfile accepts it, getProfile does not"};
    const UFileSpecCore data(ustring(scratch.folder().string()));
    if (!LocalProfileRepository::saveUserProfile(data, "walk", loaded))
        return {"difference", "cannot be saved"};
    WMVS reread;
    if (!LocalProfileRepository::getProfileByName(data, "walk", reread) || !reread.profile)
        return {"difference", "the saved profile cannot be read"};
    const std::string before = json(*loaded.profile);
    const std::string after = json(*reread.profile);
    outcome.detail = std::to_string(before.size()) + " bytes of JSON";
    if (before != after) {
        std::size_t at = 0;
        while (at < before.size() && at < after.size() && before[at] == after[at])
            ++at;
        outcome = {"difference", "saved and read back differs at byte " + std::to_string(at)};
    }
    return outcome;
}

// ---- colour profiles ----------------------------------------------------------------

std::uint32_t bigEndian(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

std::string signature(const unsigned char* p) {
    std::string text(reinterpret_cast<const char*>(p), 4);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            c = '?';
    return text;
}

Outcome walkIcc(const fs::path& file, const Scratch& scratch) {
    Outcome outcome;
    if (tooLarge(file, outcome))
        return outcome;
    std::ifstream in(file, std::ios::binary);
    unsigned char header[128] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() < 128)
        return {"refused", "shorter than a profile header"};
    if (std::memcmp(header + 36, "acsp", 4) != 0)
        return {"refused", "no profile signature"};
    const std::uintmax_t size = fs::file_size(file);
    const std::uint32_t declared = bigEndian(header);
    if (declared != size)
        return {"refused",
                "size field " + std::to_string(declared) + ", file " + std::to_string(size)};
    const std::string space = signature(header + 16);
    outcome.detail = "class " + signature(header + 12) + " space " + space + " version " +
                     std::to_string(header[8]) + "." + std::to_string(header[9] >> 4);
    // The editor's lists put a user profile by the space its header names.
    const fs::path custom = scratch.folder() / "custom";
    std::error_code error;
    fs::remove_all(custom, error);
    fs::create_directories(custom, error);
    fs::copy_file(file, custom / "walk.icc", error);
    WorkingProfileSources sources;
    sources.customFolder = UFileSpecCore(ustring(custom.string()));
    const std::string lists = workingProfilesJson(ustring(), sources).toStdString();
    const std::size_t rgbEnd = lists.find(']');
    const std::size_t cmykEnd = lists.find(']', rgbEnd + 1);
    const std::size_t at = lists.find("walk.icc");
    const std::string listed = at == std::string::npos ? "none"
                               : at < rgbEnd           ? "RGB "
                               : at < cmykEnd          ? "CMYK"
                                                       : "GRAY";
    const std::string expected =
        space == "RGB " || space == "CMYK" || space == "GRAY" ? space : std::string("none");
    if (listed != expected)
        outcome = {"difference", outcome.detail + "; listed as " + listed};
    return outcome;
}

// ---- string tables --------------------------------------------------------------------

// The page's rule for a value: trailing '*' go unless it is nothing else.
std::string pageValue(std::string value) {
    const std::size_t last = value.find_last_not_of('*');
    if (last != std::string::npos)
        value.erase(last + 1);
    return value;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out.push_back(c);
        }
    }
    return out + "\"";
}

Outcome walkStrings(const fs::path& file) {
    Outcome outcome;
    if (tooLarge(file, outcome))
        return outcome;
    string_table table;
    std::string failure;
    {
        std::ifstream in(file, std::ios::binary);
        try {
            read_string_table(in, table);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    EditorStringTable pairs;
    {
        std::ifstream in(file, std::ios::binary);
        readEditorStringTable(in, ustring(file.filename().string()), pairs);
    }
    outcome.detail = std::to_string(table.size()) + " pairs";
    if (!failure.empty())
        outcome = {"refused", oneLine(failure) + " (" + outcome.detail + " before it)"};
    // Both readers keep the same pairs.
    std::map<std::string, std::string> fromTable, fromPage;
    for (const auto& [key, value] : table)
        fromTable[key.str()] = pageValue(value.str());
    for (const auto& [key, value] : pairs)
        fromPage[key.str()] = value.str();
    if (fromTable != fromPage)
        return {"difference", "the two readers disagree: " + std::to_string(fromTable.size()) +
                                  " and " + std::to_string(fromPage.size()) + " pairs"};
    // Written back as a table file, the pairs read the same.
    std::string text;
    for (const auto& [key, value] : table)
        text += quoted(key.str()) + " = " + quoted(value.str()) + ";\n";
    std::istringstream again(text);
    string_table reread;
    try {
        read_string_table(again, reread);
    } catch (const std::exception& e) {
        return {"difference", "written back, it cannot be read: " + oneLine(e.what())};
    }
    if (reread.size() != table.size() || !std::equal(reread.begin(), reread.end(), table.begin()))
        return {"difference", "written back, it reads differently"};
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    std::string kind = "config";
    std::vector<std::pair<std::string, fs::path>> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--config" || argument == "--profile" || argument == "--icc" ||
            argument == "--strings")
            kind = argument.substr(2);
        else if (argument.rfind("--", 0) == 0) {
            std::cerr << "usage: settings-walk [--config|--profile|--icc|--strings] FILE...\n";
            return 2;
        } else
            files.emplace_back(kind, argument);
    }
    if (files.empty()) {
        std::cerr << "usage: settings-walk [--config|--profile|--icc|--strings] FILE...\n";
        return 2;
    }
    Scratch scratch;
    if (scratch.folder().empty()) {
        std::cerr << "settings-walk: no scratch folder\n";
        return 2;
    }
    bool differences = false;
    for (const auto& [fileKind, file] : files) {
        Outcome outcome;
        std::error_code error;
        if (!fs::is_regular_file(file, error))
            outcome = {"refused", "not a regular file"};
        else if (fileKind == "config")
            outcome = walkConfig(file);
        else if (fileKind == "profile")
            outcome = walkProfile(file, scratch);
        else if (fileKind == "icc")
            outcome = walkIcc(file, scratch);
        else
            outcome = walkStrings(file);
        differences = differences || outcome.status == "difference";
        std::cout << fileKind << '\t' << outcome.status << '\t' << oneLine(outcome.detail) << '\t'
                  << file.string() << '\n';
    }
    return differences ? 1 : 0;
}
