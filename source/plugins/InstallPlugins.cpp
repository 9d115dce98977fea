/*
 * Installs plug-ins from a downloaded catalogue into the host applications found on the machine.
 * Construction fetches and keeps the catalogue; listPlugins pairs each entry with a folder found
 * through a registry kept as files. install takes such records back, matches them to entries by
 * host id, and for each one downloads, compares the checksum, unpacks, copies beside the old item,
 * swaps and records the result for removal. Catalogue texts are loaded as they come and checked
 * only where they are used. A failed record is noted and the next one still runs.
 */
#include "plugins/InstallPlugins.h"

#include "app/CommandLine.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/file/SettingsStore.h"
#include "utils/file/UserSettings.h"
#include "utils/file/ZipArchive.h"
#include "utils/log/Logger.h"
#include "utils/net/ServiceTrust.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

// A field the catalogue lacks is held as an empty string; install refuses an entry whose name or
// checksum is empty.
struct InstallPlugins::Catalogue {
    struct Entry {
        std::string hostname, name, url, sha256, type, relativeFolder, regKeys;
    };
    std::vector<Entry> entries;
};

namespace {

constexpr char kUninstallKey[] = "Software\\Corvalen\\Tessarin\\to_uninstall";

// ---- the machine registry ---------------------------------------------------------------

// The values file of a key in a view: the key's parts are folders.
fs::path keyFile(const UFileSpecCore& root, const std::string& view, const std::string& key) {
    // Key "A\B" in view "64" becomes root/64/A/B plus the values file's name. Parts taken from
    // outside must hold no slash: appending an absolute path would replace everything built so
    // far.
    fs::path path = fs::path(root.native_path()) / view;
    std::stringstream parts(key);
    for (std::string part; std::getline(parts, part, '\\');)
        path /= part;
    return path / tsu::settings::kValuesFileName;
}

std::vector<tsu::settings::Entry> readKey(const fs::path& file) {
    std::string content;
    // A file that cannot be read counts as a key without values, so callers need no separate test
    // for a missing key.
    if (!tsu::settings::read_file(file.string(), content))
        return {};
    return tsu::settings::parse(content);
}

// ---- checks of the catalogue's texts ----------------------------------------------------

// A plain file name: no separator, not "." or "..", no control byte.
bool plainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
}

// A relative folder that stays below its base.
bool relativeInside(const std::string& folder) {
    if (folder.empty())
        return true;
    if (folder[0] == '/' || folder[0] == '\\')
        return false;
    std::string part;
    // Runs one step past the end so that the last part is tested too. Only a whole part of two
    // dots is refused: "a/../b" fails, "a..b" passes.
    for (std::size_t i = 0; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/' || folder[i] == '\\') {
            if (part == "..")
                return false;
            part.clear();
        } else {
            part.push_back(folder[i]);
        }
    }
    return true;
}

std::string fileSha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty result for a file that cannot be opened never equals the 64 digits install asks
    // for.
    if (!in)
        return std::string();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    char buffer[65536];
    // The last read usually comes up short and sets the failbit, yet its bytes count. The gcount
    // test lets them be hashed, and the next round, with gcount 0, ends the loop.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        EVP_DigestUpdate(context, buffer, static_cast<std::size_t>(in.gcount()));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Two lower-case digits per byte, high half first: 0xAF gives "af". The catalogue's
        // checksum is lowered on loading so that the two compare equal.
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 15]);
    }
    return hex;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string stringField(const nlohmann::json& object, const char* key) {
    // A missing field and one of the wrong type both give an empty string, so a catalogue of
    // unexpected shape does not raise an exception here.
    if (!object.is_object())
        return std::string();
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool permissionDenied(const std::error_code& error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
           error == std::errc::read_only_file_system;
}

} // namespace

bool InstallPlugins::acceptableUrl(const std::string& url, bool allowLoopbackHttp) {
    const UrlTrust trust = urlTrust(url);
    return trust == UrlTrust::https || (allowLoopbackHttp && trust == UrlTrust::loopbackHttp);
}

FetchURLOptions InstallPlugins::fetchOptions(std::uint64_t maxBytes) const {
    FetchURLOptions fetch = options_.fetch;
    const bool loopback = options_.allowLoopbackHttp;
    fetch.protocols = loopback ? "http,https" : "https";
    // The flag is captured by value, so the test stays valid after this call and does not depend
    // on the installer's lifetime.
    fetch.url_allowed = [loopback](const std::string& url) { return acceptableUrl(url, loopback); };
    fetch.require_success_status = true;
    // Zero in the caller's options stands for no limit of its own, so maxBytes applies. Otherwise
    // the smaller one wins: 1000 against 5000 gives 1000.
    fetch.max_body_bytes =
        fetch.max_body_bytes == 0 ? maxBytes : std::min(fetch.max_body_bytes, maxBytes);
    return fetch;
}

// A failed fetch or unreadable catalogue is logged, not reported to the caller: the catalogue
// stays empty, and listPlugins then returns no records.
InstallPlugins::InstallPlugins(Options options)
    : options_(std::move(options)), catalogue_(std::make_unique<Catalogue>()) {
    auto fetch = [this](const std::string& url, nlohmann::json& out) {
        if (!acceptableUrl(url, options_.allowLoopbackHttp)) {
            TS_LOG_ERROR("InstallPlugins::InstallPlugins") << "not a secure address: " << url;
            return false;
        }
        std::ostringstream text;
        std::string failure;
        if (!FetchURL(ustring(url), text, fetchOptions(kMaxCatalogueBytes), &failure)) {
            TS_LOG_ERROR("InstallPlugins::InstallPlugins")
                << "catalogue not fetched from " << url << ": " << failure;
            return false;
        }
        // The false argument turns parse exceptions off; bad JSON comes back as a discarded value
        // instead.
        out = nlohmann::json::parse(text.str(), nullptr, false);
        if (out.is_discarded()) {
            TS_LOG_ERROR("InstallPlugins::InstallPlugins") << "invalid catalogue at " << url;
            return false;
        }
        return true;
    };
    const std::string base = options_.base.str();
    // No catalogue address configured: there is nothing to fetch, and no
    // fault to report.
    if (base.empty())
        return;
    nlohmann::json document;
    // In development mode the dev catalogue is tried first, and a failure there falls back to the
    // ordinary one. If that fails as well, an empty object replaces whatever a failed parse left
    // in document.
    if (!(options_.development && fetch(base + "/dev/tsplugins.json", document)) &&
        !fetch(base + "/tsplugins.json", document))
        document = nlohmann::json::object();
    const auto plugins = document.is_object() ? document.find("plugins") : document.end();
    if (plugins == document.end() || !plugins->is_array())
        return;
    for (const nlohmann::json& plugin : *plugins) {
        Catalogue::Entry entry;
        entry.hostname = stringField(plugin, "hostname");
        entry.name = stringField(plugin, "name");
        entry.url = stringField(plugin, "url");
        entry.sha256 = lower(stringField(plugin, "sha256"));
        const auto data = plugin.is_object() ? plugin.find("installData") : plugin.end();
        if (plugin.is_object() && data != plugin.end()) {
            entry.type = stringField(*data, "type");
            entry.relativeFolder = stringField(*data, "relativeFolder");
            entry.regKeys = stringField(*data, "regKeys");
        }
        catalogue_->entries.push_back(std::move(entry));
    }
}

// Defined here because destroying the unique_ptr needs the complete Catalogue type, which only
// this file has.
InstallPlugins::~InstallPlugins() = default;

bool InstallPlugins::isSixtyFourBitExecutable(const UFileSpecCore& path) {
    std::ifstream in;
    path.open_ifstream(in, std::ios::binary);
    char header[5] = {};
    // Byte 4 of an ELF header is the class, 2 meaning 64 bits. The literal is split because \x
    // swallows every hex digit that follows, and the E would be one. A file that is too short or
    // cannot be opened counts as not 64-bit.
    return in.read(header, 5) &&
           std::string(header, 4) == "\x7f"
                                     "ELF" &&
           header[4] == 2;
}

// Returns the first folder that fits, or an empty path. The ids are separated by white space and
// tried in order, each in view 64 before view 32, so an earlier id in view 32 beats a later one in
// view 64. A program that is missing or of the wrong width is passed over and the search goes on.
UFileSpecCore InstallPlugins::findHostApplicationFolder(const std::string& regKeys,
                                                        const std::string& relativeFolder,
                                                        const std::string& type) const {
    if (!relativeInside(relativeFolder))
        return UFileSpecCore();
    std::istringstream ids(regKeys);
    for (std::string id; ids >> id;) {
        // A class id is one part of the key's path.
        if (!plainName(id))
            continue;
        for (const char* view : {"64", "32"}) {
            const auto entries =
                readKey(keyFile(options_.registryRoot, view,
                                "SOFTWARE\\Classes\\CLSID\\" + id + "\\LocalServer32"));
            const tsu::settings::Entry* value = tsu::settings::find(entries, "");
            if (!value || value->value.empty() || value->value.size() > 260)
                continue;
            std::string program = value->value;
            // Arguments after the program's name go.
            const std::size_t exe = lower(program).rfind(".exe");
            if (exe != std::string::npos)
                program.resize(exe + 4);
            std::error_code error;
            if (!fs::is_regular_file(program, error))
                continue;
            const bool wide = isSixtyFourBitExecutable(UFileSpecCore(ustring(program)));
            // A type that starts with neither 32 nor 64 accepts a program of either width.
            if ((type.rfind("32", 0) == 0 && wide) || (type.rfind("64", 0) == 0 && !wide))
                continue;
            fs::path folder = fs::path(program).parent_path();
            if (!relativeFolder.empty())
                folder /= relativeFolder;
            // Normalised as text only. Whether the folder exists is not tested here;
            // runPluginInstaller and install both do so before using it.
            return UFileSpecCore(ustring(folder.lexically_normal().string()));
        }
    }
    return UFileSpecCore();
}

std::vector<PluginHostRecord> InstallPlugins::listPlugins() const {
    std::vector<PluginHostRecord> records;
    // An entry whose host was not found still gets a record, with an empty path as its folder, so
    // callers have to filter.
    for (const Catalogue::Entry& entry : catalogue_->entries) {
        PluginHostRecord record;
        record.hostId = ustring(entry.hostname);
        record.name = ustring(entry.name);
        record.targetFolder =
            findHostApplicationFolder(entry.regKeys, entry.relativeFolder, entry.type);
        records.push_back(std::move(record));
    }
    return records;
}

// Returns one text for each record that was not installed; an empty list means that all of them
// went in.
std::vector<std::string> InstallPlugins::install(const std::vector<PluginHostRecord>& records) {
    std::vector<std::string> failures;
    const fs::path uninstallFile = keyFile(options_.registryRoot, "64", kUninstallKey);
    std::vector<tsu::settings::Entry> uninstall = readKey(uninstallFile);
    // Numbers in use stay: a gap is filled, a used number never overwritten.
    std::set<std::string> used;
    for (const tsu::settings::Entry& entry : uninstall)
        used.insert(entry.name);
    std::uint64_t next = 1;
    // With 1, 2 and 4 in use this gives 3, then 5. It does not reserve the number: without the
    // insert into used after each installation, the next plug-in would get the same one and
    // overwrite the record.
    auto freeNumber = [&] {
        while (used.count(std::to_string(next)))
            ++next;
        return std::to_string(next);
    };

    const fs::path work = options_.workFolder.native_path();
    for (const PluginHostRecord& record : records) {
        const std::string name = record.name.str();
        auto fail = [&](const std::string& why) {
            failures.push_back(name + ": " + why);
            TS_LOG_ERROR("InstallPlugins::install") << name << ": " << why;
        };
        // Address, checksum and file name come from the catalogue, not from the record. If two
        // entries share a host id, the first is used.
        const auto entry = std::find_if(
            catalogue_->entries.begin(), catalogue_->entries.end(),
            [&](const Catalogue::Entry& e) { return e.hostname == record.hostId.str(); });
        if (entry == catalogue_->entries.end()) {
            fail("not in the catalogue");
            continue;
        }
        // Has to come before any path is built from the name, since such paths in the work and
        // host folders are removed recursively further down.
        if (!plainName(entry->name) || !relativeInside(entry->relativeFolder)) {
            fail("unusable name or folder in the catalogue");
            continue;
        }
        if (!acceptableUrl(entry->url, options_.allowLoopbackHttp)) {
            fail("not a secure address: " + entry->url);
            continue;
        }
        // A SHA-256 digest has 32 bytes, so its text has 64 hex digits.
        if (entry->sha256.size() != 64) {
            fail("no checksum in the catalogue");
            continue;
        }
        const fs::path target = record.targetFolder.native_path();
        std::error_code error;
        if (target.empty() || !fs::is_directory(target, error)) {
            fail("no host folder");
            continue;
        }

        // Download, check, unpack.
        const fs::path archive = work / (entry->name + ".zip");
        const fs::path unpacked = work / entry->name;
        fs::create_directories(work, error);
        {
            // The enclosing block closes the stream before the archive is hashed; otherwise bytes
            // still in its buffer would be missing from the file. The failure text is set
            // beforehand for the case where the stream did not open and FetchURL was not called.
            std::ofstream out(archive, std::ios::binary | std::ios::trunc);
            std::string failure = "cannot write " + archive.string();
            if (!out ||
                !FetchURL(ustring(entry->url), out, fetchOptions(kMaxArchiveBytes), &failure)) {
                out.close();
                fs::remove(archive, error);
                fail("download failed: " + failure);
                continue;
            }
        }
        if (fileSha256(archive) != entry->sha256) {
            fail("checksum mismatch");
            fs::remove(archive, error);
            continue;
        }
        // Files left by an earlier run would otherwise mix with the new ones and be copied into
        // the host folder.
        fs::remove_all(unpacked, error);
        try {
            ZipArchive(UFileSpecCore(ustring(archive.string())))
                .extract_to(UFileSpecCore(ustring(unpacked.string())));
        } catch (const std::exception& e) {
            fail(std::string("cannot unpack: ") + e.what());
            continue;
        }

        // The new item comes in beside the old ones under a temporary name.
        const fs::path dest = target / entry->name;
        // Staging inside the target folder keeps the final rename within one directory. The
        // leading dot also keeps this name from matching the prefixes of old copies below, which
        // would get it deleted.
        const fs::path staged = target / ("." + entry->name + ".installing");
        fs::remove_all(staged, error);
        fs::copy(unpacked, staged, fs::copy_options::recursive, error);
        if (error) {
            fs::remove_all(staged, error);
            fail(permissionDenied(error) ? "needs administrator rights: " + target.string()
                                         : "cannot copy into " + target.string());
            continue;
        }
        // Then the older copies go.
        bool removed = true;
        // Collected first and deleted afterwards, so the folder does not change while the iterator
        // walks through it.
        std::vector<fs::path> old;
        for (fs::directory_iterator it(target, error), end; !error && it != end;
             it.increment(error)) {
            const std::string child = it->path().filename().string();
            if (child == entry->name || child.rfind("Tessarin", 0) == 0 ||
                child.rfind("TSIllustrator", 0) == 0)
                old.push_back(it->path());
        }
        for (const fs::path& path : old) {
            std::error_code removeError;
            fs::remove_all(path, removeError);
            if (removeError)
                removed = false;
        }
        // If an old copy could not be removed, the new one is withdrawn rather than installed
        // beside it.
        if (!removed) {
            fs::remove_all(staged, error);
            fail("needs administrator rights: " + target.string());
            continue;
        }
        // Needs the old item gone: a directory cannot be renamed onto one that still has content.
        fs::rename(staged, dest, error);
        if (error) {
            fs::remove_all(staged, error);
            fail("cannot rename into " + dest.string());
            continue;
        }
        // Recorded once it is in place.
        const std::string number = freeNumber();
        const std::string path = dest.string();
        tsu::settings::update(uninstall, number, &path);
        used.insert(number);
        std::error_code folderError;
        fs::create_directories(uninstallFile.parent_path(), folderError);
        // Written after each installed plug-in, so the failure of a later record does not lose
        // this one. A failed write only warns, because the plug-in itself is already in place.
        if (!tsu::settings::write_file_atomically(uninstallFile.parent_path().string(),
                                                  uninstallFile.string(),
                                                  tsu::settings::serialize(uninstall)))
            TS_LOG_WARN("InstallPlugins::install") << "not recorded for removal: " << path;
    }
    return failures;
}

// Installs every listed plug-in whose host folder exists. The result serves as exit code: 0 when
// all went in or no host was found, 1 when at least one failed.
int runPluginInstaller(InstallPlugins& installer, std::ostream& out, std::ostream& err) {
    std::vector<PluginHostRecord> chosen;
    for (const PluginHostRecord& record : installer.listPlugins()) {
        std::error_code error;
        if (!record.targetFolder.is_valid() ||
            !fs::is_directory(record.targetFolder.native_path(), error))
            continue;
        out << record.name.str() << " -> " << record.targetFolder.native_path() << "\n";
        chosen.push_back(record);
    }
    if (chosen.empty()) {
        out << "No plugin host applications found." << std::endl;
        return 0;
    }
    const std::vector<std::string> failures = installer.install(chosen);
    for (const std::string& failure : failures)
        err << failure << "\n";
    return failures.empty() ? 0 : 1;
}

int runPluginsCommand(const CommandLine&) {
    InstallPlugins::Options options;
    // With an empty base the constructor fetches nothing, so the command reports that no host
    // applications were found and returns 0.
    options.base = getConfigValue("TSPLUGINS_BASE");
    options.development = getConfigValue("TSPLUGINS_DEV") == "1";
    options.registryRoot = UserSettings::store_root();
    options.registryRoot.append("machine");
    UFileSpecCore::temporary_folder(options.workFolder);
    InstallPlugins installer(options);
    return runPluginInstaller(installer, std::cout, std::cerr);
}
