#include "plugins/InstallPlugins.h"

#include "log_sink_guard.h"
#include "peers/LoopbackServer.h"
#include "peers/TestCertificate.h"
#include "utils/file/SettingsStore.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace InstallPluginsTest {

namespace fs = std::filesystem;

std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

// A zip archive of stored entries (a name ending in "/" is a folder).
std::string zip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string local, central;
    for (const auto& [name, data] : entries) {
        const std::uint32_t crc =
            std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
        const std::string common = le(20, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0x21, 2) +
                                   le(crc, 4) + le(std::uint32_t(data.size()), 4) +
                                   le(std::uint32_t(data.size()), 4) +
                                   le(std::uint32_t(name.size()), 2) + le(0, 2);
        central += le(0x02014B50, 4) + le(20, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) +
                   le(name.back() == '/' ? 0x10 : 0, 4) + le(std::uint32_t(local.size()), 4) + name;
        local += le(0x04034B50, 4) + common + name + data;
    }
    return local + central + le(0x06054B50, 4) + le(0, 2) + le(0, 2) +
           le(std::uint32_t(entries.size()), 2) + le(std::uint32_t(entries.size()), 2) +
           le(std::uint32_t(central.size()), 4) + le(std::uint32_t(local.size()), 4) + le(0, 2);
}

std::string sha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static const char kHex[] = "0123456789abcdef";
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

// A workstation: a machine registry with one host program, its plug-in
// folder, and a loopback server of catalogue and archives.
class Workstation : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("install-test-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "host" / "Plug-Ins");
        // A 64-bit program.
        std::ofstream(root / "host" / "Layout.exe", std::ios::binary)
            << std::string("\x7f"
                           "ELF\x02\x01\x01",
                           7)
            << std::string(57, '\0');
        setValue("64", "SOFTWARE\\Classes\\CLSID\\{B}\\LocalServer32", "",
                 (root / "host" / "Layout.exe").string() + " /Automation");
        archive = zip({{"Tessarin Layout.plugin/", ""}, {"Tessarin Layout.plugin/code.so", "new"}});
        server = std::make_unique<peers::LoopbackServer>([this](peers::PeerConnection& c) {
            peers::HttpRequestRecord request;
            if (!c.readRequest(request))
                return;
            c.server().record(request);
            c.send(answer(request.target));
            c.close();
        });
    }
    std::string answer(const std::string& target) {
        if (target == "/error.zip")
            return peers::httpReply(500, "Internal Server Error", archive);
        if (target.rfind("/to/", 0) == 0) // a redirect to the address after "/to/"
            return peers::httpReply(302, "Found", "", "HTTP/1.0",
                                    {"Location: " + target.substr(4)});
        const auto found = files.find(target);
        return found == files.end() ? peers::httpReply(404, "Not Found", "missing")
                                    : peers::httpReply(200, "OK", found->second);
    }
    void TearDown() override {
        if (!std::getenv("TS_KEEP"))
            fs::remove_all(root);
    }

    void setValue(const std::string& view, const std::string& key, const std::string& name,
                  const std::string& value) {
        fs::path file = root / "registry" / view;
        std::stringstream parts(key);
        for (std::string part; std::getline(parts, part, '\\');)
            file /= part;
        fs::create_directories(file);
        std::string content;
        tsu::settings::read_file((file / "values").string(), content);
        auto entries = tsu::settings::parse(content);
        tsu::settings::update(entries, name, &value);
        std::ofstream(file / "values") << tsu::settings::serialize(entries);
    }
    std::map<std::string, std::string> uninstallValues() {
        std::string content;
        tsu::settings::read_file(
            (root / "registry/64/Software/Corvalen/Tessarin/to_uninstall/values").string(),
            content);
        std::map<std::string, std::string> out;
        for (const auto& entry : tsu::settings::parse(content))
            out[entry.name] = entry.value;
        return out;
    }
    std::string catalogue(const std::string& name, const std::string& url,
                          const std::string& checksum, const std::string& type = "64",
                          const std::string& folder = "Plug-Ins") {
        return R"({"plugins": [{"hostname": "Layout", "name": ")" + name + R"(", "url": ")" + url +
               R"(", "sha256": ")" + checksum + R"(", "installData": {"type": ")" + type +
               R"(", "relativeFolder": ")" + folder + R"(", "regKeys": "{A} {B}"}}]})";
    }
    InstallPlugins::Options options(bool development = false) {
        InstallPlugins::Options o;
        o.base = ustring("http://127.0.0.1:" + std::to_string(server->port()));
        o.development = development;
        o.registryRoot = UFileSpecCore(ustring((root / "registry").string()));
        o.workFolder = UFileSpecCore(ustring((root / "work").string()));
        o.allowLoopbackHttp = true;
        return o;
    }
    std::string run(InstallPlugins& installer, std::string& errors, int& code) {
        std::ostringstream out, err;
        code = runPluginInstaller(installer, out, err);
        errors = err.str();
        return out.str();
    }

    fs::path root;
    std::string archive;
    std::map<std::string, std::string> files;
    std::unique_ptr<peers::LoopbackServer> server;
};

TEST_F(Workstation, InstallsBesideTheOldCopiesAndRecordsTheItem) {
    const fs::path plugins = root / "host" / "Plug-Ins";
    fs::create_directories(plugins / "TessarinOld.plugin");
    std::ofstream(plugins / "TSIllustrator.aip") << "old";
    std::ofstream(plugins / "Other.plugin") << "kept";
    // Numbers 1 and 3 are in use: the new item takes 2, never overwriting.
    setValue("64", "Software\\Corvalen\\Tessarin\\to_uninstall", "1", "/a");
    setValue("64", "Software\\Corvalen\\Tessarin\\to_uninstall", "3", "/c");
    files["/tsplugins.json"] =
        catalogue("Tessarin Layout.plugin", server->url("/p.zip"), sha256(archive));
    files["/p.zip"] = archive;

    InstallPlugins installer(options());
    std::string errors;
    int code = -1;
    EXPECT_EQ(run(installer, errors, code), "Tessarin Layout.plugin -> " + plugins.string() + "\n");
    EXPECT_EQ(code, 0) << errors;
    EXPECT_FALSE(fs::exists(plugins / "TessarinOld.plugin"));
    EXPECT_FALSE(fs::exists(plugins / "TSIllustrator.aip"));
    EXPECT_TRUE(fs::exists(plugins / "Other.plugin"));
    std::ifstream code_file(plugins / "Tessarin Layout.plugin" / "code.so");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(code_file), {}), "new");
    const auto values = uninstallValues();
    EXPECT_EQ(values.at("1"), "/a");
    EXPECT_EQ(values.at("2"), (plugins / "Tessarin Layout.plugin").string());
    EXPECT_EQ(values.at("3"), "/c");
    // Again: the item replaces itself and takes the next free number.
    InstallPlugins again(options());
    run(again, errors, code);
    EXPECT_EQ(code, 0) << errors;
    EXPECT_EQ(uninstallValues().at("4"), (plugins / "Tessarin Layout.plugin").string());
}

TEST_F(Workstation, RefusedEntriesKeepTheInstalledPlugin) {
    const fs::path plugins = root / "host" / "Plug-Ins";
    struct Case {
        const char* name;
        std::string catalogue;
        const char* error; // empty: the host is not listed at all
    } cases[] = {
        {"checksum", catalogue("Tessarin Layout.plugin", server->url("/p.zip"), sha256("other")),
         "Tessarin Layout.plugin: checksum mismatch"},
        {"not found",
         catalogue("Tessarin Layout.plugin", server->url("/none.zip"), sha256(archive)),
         "Tessarin Layout.plugin: download failed: status 404"},
        {"server error",
         catalogue("Tessarin Layout.plugin", server->url("/error.zip"), sha256(archive)),
         "Tessarin Layout.plugin: download failed: status 500"},
        {"no checksum", catalogue("Tessarin Layout.plugin", server->url("/p.zip"), ""),
         "Tessarin Layout.plugin: no checksum"},
        {"plain http elsewhere",
         catalogue("Tessarin Layout.plugin", "http://example.invalid/p.zip", sha256(archive)),
         "Tessarin Layout.plugin: not a secure address"},
        {"name with a path", catalogue("../Tessarin", server->url("/p.zip"), sha256(archive)),
         "../Tessarin: unusable name"},
        {"folder leaving the host",
         catalogue("T", server->url("/p.zip"), sha256(archive), "64", "../../etc"), ""},
        {"32-bit plug-in for a 64-bit host",
         catalogue("T", server->url("/p.zip"), sha256(archive), "32"), ""},
        {"not json", "{plugins", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(plugins / "Tessarin Layout.plugin");
        std::ofstream(plugins / "Tessarin Layout.plugin" / "code.so") << "installed";
        files["/tsplugins.json"] = c.catalogue;
        files["/p.zip"] = archive;
        InstallPlugins installer(options());
        std::string errors;
        int code = -1;
        const std::string listed = run(installer, errors, code);
        if (*c.error == '\0') {
            EXPECT_EQ(listed, "No plugin host applications found.\n");
            EXPECT_EQ(code, 0);
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
        }
        std::ifstream kept(plugins / "Tessarin Layout.plugin" / "code.so");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "installed");
        EXPECT_TRUE(uninstallValues().empty());
    }
}

TEST_F(Workstation, DevelopmentCatalogueFirst) {
    files["/dev/tsplugins.json"] =
        catalogue("Tessarin Dev.plugin", server->url("/p.zip"), sha256(archive));
    files["/tsplugins.json"] =
        catalogue("Tessarin Release.plugin", server->url("/p.zip"), sha256(archive));
    InstallPlugins installer(options(true));
    const auto records = installer.listPlugins();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "Tessarin Dev.plugin");
    for (const auto& request : server->requests())
        EXPECT_NE(request.target, "/tsplugins.json");
    EXPECT_TRUE(InstallPlugins::acceptableUrl("HTTPS://host/x"));
    EXPECT_FALSE(InstallPlugins::acceptableUrl("http://127.0.0.1/x"));
    EXPECT_TRUE(InstallPlugins::acceptableUrl("http://127.0.0.1/x", true));
    EXPECT_FALSE(InstallPlugins::acceptableUrl("http://127.0.0.1.example.com/x", true));
    EXPECT_FALSE(InstallPlugins::acceptableUrl("file:///etc/passwd", true));
    // The host follows the user information: this one fetches from "remote".
    EXPECT_FALSE(InstallPlugins::acceptableUrl("http://127.0.0.1:80@remote/", true));
    EXPECT_FALSE(InstallPlugins::acceptableUrl("http://localhost@remote/p.zip", true));
    EXPECT_TRUE(InstallPlugins::acceptableUrl("http://[::1]:8080/p.zip", true));
    EXPECT_FALSE(InstallPlugins::acceptableUrl("https://user@remote/p.zip", true));
}

// No catalogue address configured (the program's configuration has none):
// nothing is fetched and nothing logged, at every start. A configured
// address that is not https is still refused, at ERROR, before any request.
TEST_F(Workstation, NoCatalogueAddressIsQuietAnInsecureOneIsAnError) {
    files["/tsplugins.json"] =
        catalogue("Tessarin Layout.plugin", server->url("/p.zip"), sha256(archive));
    files["/dev/tsplugins.json"] = files["/tsplugins.json"];
    std::string plain = server->url("");
    if (!plain.empty() && plain.back() == '/')
        plain.pop_back();
    struct Case {
        const char* name;
        std::string base;
        bool development;
        std::vector<std::string> logged; // one ERROR line each
    } cases[] = {
        {"no address", "", false, {}},
        {"no address, development catalogue first", "", true, {}},
        {"plain address", plain, false, {"not a secure address: " + plain + "/tsplugins.json"}},
        {"plain address, development catalogue first",
         plain,
         true,
         {"not a secure address: " + plain + "/dev/tsplugins.json",
          "not a secure address: " + plain + "/tsplugins.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallPlugins::Options o = options(c.development);
        o.base = ustring(c.base);
        o.allowLoopbackHttp = false;
        std::ostringstream log;
        const std::size_t asked = server->requests().size();
        {
            testsupport::LogSinkGuard capture(&log);
            InstallPlugins installer(o);
            EXPECT_TRUE(installer.listPlugins().empty());
        }
        EXPECT_EQ(server->requests().size(), asked);
        std::vector<std::string> lines;
        std::istringstream text(log.str());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), c.logged.size()) << log.str();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find("][ERROR]["), std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find(c.logged[i]), std::string::npos) << lines[i];
        }
    }
}

// Without the tests' allowance for plain loopback addresses: the catalogue
// and the archives come over https, on every redirect too, and the catalogue
// has a size limit.
TEST_F(Workstation, HttpsOnEveryHopAndABoundedCatalogue) {
    peers::LoopbackServer secure(
        [this](peers::PeerConnection& c) {
            peers::HttpRequestRecord request;
            if (!c.readRequest(request))
                return;
            c.server().record(request);
            c.send(answer(request.target));
            c.close();
        },
        peers::TestCertificate::instance().serverContext());
    auto secureOptions = [&](const std::string& base) {
        InstallPlugins::Options o = options();
        o.allowLoopbackHttp = false;
        o.base = ustring(base);
        o.fetch.ca_file = peers::TestCertificate::instance().certificateFile();
        return o;
    };
    const fs::path plugins = root / "host" / "Plug-Ins";
    const std::string valid =
        catalogue("Tessarin Layout.plugin", secure.url("/p.zip", "https"), sha256(archive));
    struct Case {
        const char* name;
        std::string base;
        std::string catalogue;
        const char* error; // empty: installed; "-": nothing listed
    } cases[] = {
        {"https throughout", secure.url("", "https"), valid, ""},
        {"archive redirected to http", secure.url("", "https"),
         catalogue("Tessarin Layout.plugin", secure.url("/to/" + server->url("/p.zip"), "https"),
                   sha256(archive)),
         "Tessarin Layout.plugin: download failed: "},
        {"catalogue redirected to http", secure.url("/to/" + server->url(""), "https"), valid, "-"},
        {"plain loopback catalogue", server->url(""), valid, "-"},
        {"oversized catalogue", secure.url("", "https"),
         valid + std::string(InstallPlugins::kMaxCatalogueBytes, ' '), "-"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The base is a folder address: no trailing "/".
        if (!c.base.empty() && c.base.back() == '/')
            c.base.pop_back();
        fs::remove_all(plugins / "Tessarin Layout.plugin");
        fs::create_directories(plugins / "Tessarin Layout.plugin");
        std::ofstream(plugins / "Tessarin Layout.plugin" / "code.so") << "installed";
        files["/tsplugins.json"] = c.catalogue;
        files["/p.zip"] = archive;
        InstallPlugins installer(secureOptions(c.base));
        std::string errors;
        int code = -1;
        const std::string listed = run(installer, errors, code);
        std::ifstream kept(plugins / "Tessarin Layout.plugin" / "code.so");
        const std::string content(std::istreambuf_iterator<char>(kept), {});
        if (std::string(c.error) == "-") {
            EXPECT_EQ(listed, "No plugin host applications found.\n");
            EXPECT_EQ(content, "installed");
        } else if (*c.error == '\0') {
            EXPECT_EQ(code, 0) << errors;
            EXPECT_EQ(content, "new");
        } else {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(errors.rfind(c.error, 0), 0u) << errors;
            EXPECT_EQ(content, "installed");
        }
    }
}

// The proxy of the environment (https_proxy, with its user and password)
// carries the fetch; the password is sent to the proxy and never logged.
TEST_F(Workstation, ProxyCredentialsArePassedAndNotLogged) {
    peers::LoopbackServer proxy([](peers::PeerConnection& c) {
        peers::HttpRequestRecord request;
        if (!c.readRequest(request))
            return;
        c.server().record(request);
        c.send(peers::httpReply(403, "Forbidden", "no"));
        c.close();
    });
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        saved.push_back({name, value ? value : "", value != nullptr});
        ::unsetenv(name);
    }
    ::setenv("https_proxy",
             ("http://ann:s3cr%40t@127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    std::ostringstream log;
    testsupport::LogSinkGuard guard(&log);
    InstallPlugins::Options o = options();
    o.base = ustring("https://plugins.example.test");
    InstallPlugins installer(o);
    guard.restore();
    for (const Saved& s : saved) {
        if (s.set)
            ::setenv(s.name, s.value.c_str(), 1);
        else
            ::unsetenv(s.name);
    }
    EXPECT_TRUE(installer.listPlugins().empty());
    const auto requests = proxy.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].method, "CONNECT");
    EXPECT_EQ(requests[0].target, "plugins.example.test:443");
    // "ann:s3cr@t" in Base64.
    EXPECT_EQ(requests[0].header("Proxy-Authorization"), "Basic YW5uOnMzY3JAdA==");
    EXPECT_NE(log.str().find("catalogue not fetched"), std::string::npos) << log.str();
    for (const char* secret : {"s3cr", "YW5uOnMzY3JAdA"})
        EXPECT_EQ(log.str().find(secret), std::string::npos) << log.str();
}

} // namespace InstallPluginsTest
