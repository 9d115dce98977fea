// The plug-in installer: installs the program's plug-ins into the layout
// applications of the workstation from the maker's catalogue
// ("tsplugins.json": "plugins", each with "hostname", "name", "url",
// "sha256" and "installData" with "type", "relativeFolder", "regKeys").
//
// A host is found through the machine registry, a file-backed store in the
// settings format below a root folder with the views "64" and "32": the
// default value of SOFTWARE\Classes\CLSID\<class id>\LocalServer32 names
// the host's program, cut after its last ".exe" when it has one; its ELF
// class tells a 64-bit program from a 32-bit one. The catalogue and the
// plug-in's archive are fetched over https only, on every redirect too
// (the catalogue carries the archives' checksums, so a catalogue from a
// plain address could swap them), only a 2xx answer counts, and both have
// a size limit. The archive is checked against the catalogue's "sha256",
// unpacked, and copied in beside the old
// entries under a temporary name, which is renamed into place once the
// older copies ("Tessarin*", "TSIllustrator*" and the item itself) are
// gone, so a failed download or copy leaves the installed plug-in as it
// was. Steps the program's own rights do not allow are reported as
// "needs administrator rights: FOLDER". Every installed item is recorded
// under Software\Corvalen\Tessarin\to_uninstall as the next unused number.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/net/FetchURL.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PluginHostRecord {
    ustring hostId;
    UFileSpecCore targetFolder; // empty when no host was found
    ustring name;
    bool selected = false;
};

class InstallPlugins {
  public:
    struct Options {
        ustring base;               // the catalogue's folder address, without "/tsplugins.json"
        bool development = false;   // try base + "/dev/tsplugins.json" first
        FetchURLOptions fetch;      // certificate authorities, time limits
        UFileSpecCore registryRoot; // the machine registry's root folder
        UFileSpecCore workFolder;   // downloads and unpacked archives
        // For tests against a peer without a certificate: plain http to the
        // loopback host is fetched too. Never set by the program.
        bool allowLoopbackHttp = false;
    };

    // Largest catalogue and largest archive fetched.
    static constexpr std::uint64_t kMaxCatalogueBytes = std::uint64_t(4) << 20;
    static constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t(512) << 20;

    // Fetches and parses the catalogue; an unreachable, insecure or invalid
    // one is logged at ERROR and lists nothing. Without a base address
    // (none configured) nothing is fetched or logged and nothing listed.
    explicit InstallPlugins(Options options);
    ~InstallPlugins();

    std::vector<PluginHostRecord> listPlugins() const;
    // Downloads, checks and installs each record's plug-in, in order.
    // Answers the failures, one text each ("name: why").
    std::vector<std::string> install(const std::vector<PluginHostRecord>& records);

    // The host program's folder with relativeFolder appended, or empty.
    UFileSpecCore findHostApplicationFolder(const std::string& regKeys,
                                            const std::string& relativeFolder,
                                            const std::string& type) const;

    // True for a 64-bit ELF program.
    static bool isSixtyFourBitExecutable(const UFileSpecCore& path);
    // The address may be fetched: https, or with allowLoopbackHttp also
    // http from the loopback host (urlTrust decides what is which).
    static bool acceptableUrl(const std::string& url, bool allowLoopbackHttp = false);

  private:
    struct Catalogue;
    // The fetch options of one download: https on every hop, 2xx only, at
    // most maxBytes.
    FetchURLOptions fetchOptions(std::uint64_t maxBytes) const;
    Options options_;
    std::unique_ptr<Catalogue> catalogue_;
};

struct CommandLine;

// "-plugins" with the configuration's catalogue (TSPLUGINS_BASE, and
// TSPLUGINS_DEV "1" for the development catalogue first), the machine
// registry in "machine" below the settings root, and the per-process
// temporary folder for the downloads.
int runPluginsCommand(const CommandLine& commandLine);

// "-plugins": lists the plug-ins whose host was found ("name -> folder" on
// out), installs them, and reports failures on err; 1 when any failed.
int runPluginInstaller(InstallPlugins& installer, std::ostream& out, std::ostream& err);
