// The updater against the HG test peer (tests/peers/HGPeer.h) serving the
// sample set of tests/data/hg/make_hg_sample.py: the peer on loopback (plain
// or TLS with the test certificate trusted), the settings pointing at it,
// the sample's shipped profiles as the program's resources, and helpers that
// read the peer's request log.
#pragma once

#include "UpdaterFixture.h"

#include "peers/HGPeer.h"
#include "peers/TestCertificate.h"
#include "tsdb/source/sync/HGExchange.h"
#include "utils/file/ResourceFolders.h"
#include "utils/net/ServiceTrust.h"

#include <boost/thread/thread.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tsdbsynctest {

inline const char* const kHGSample = TS_HG_SAMPLE_DIR;
// The sample's approved user (U-4711, country GB).
inline const ServiceCredentials kSampleUser{"sample", "GB", "s3cret pass"};

// Makes the sample's shipped profiles the program's resources: a program
// folder in folder whose Resources/Required/Profiles/{CMYK,Gray} are the
// sample's, named by TS_PROGRAM_FILE until forgetSampleShippedProfiles.
inline void useSampleShippedProfiles(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path program = fs::path(folder) / "program";
    fs::create_directories(program / "Resources/Required/Profiles");
    for (const char* kind : {"CMYK", "Gray"})
        fs::create_directory_symlink(fs::path(kHGSample) / "shipped" / kind,
                                     program / "Resources/Required/Profiles" / kind);
    ::setenv("TS_PROGRAM_FILE", (program / "tessarin").c_str(), 1);
    clear_localised_folder_cache();
}

inline void forgetSampleShippedProfiles() {
    ::unsetenv("TS_PROGRAM_FILE");
    clear_localised_folder_cache();
}

class PeerFixture : public UpdaterFixture {
  protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        ASSERT_TRUE(std::filesystem::exists(std::string(kHGSample) + "/scenarios.json"))
            << "the HG sample set is missing: " << kHGSample;
        startPeer(false);
        useSampleShippedProfiles(scratch.path());
        std::filesystem::create_directories(dataFolder());
    }

    void TearDown() override {
        if (peer) {
            const auto refused = peer->refusals();
            EXPECT_TRUE(refused.empty()) << refused.front();
        }
        peer.reset();
        setExtraTrustedCertificates("");
        forgetSampleShippedProfiles();
    }

    // A new peer (plain or TLS, the test certificate then trusted).
    void startPeer(bool tls) {
        peer.reset();
        peer = std::make_unique<peers::HGPeer>(kHGSample, tls);
        setExtraTrustedCertificates(tls ? peers::TestCertificate::instance().certificateFile()
                                        : std::string());
        settings.syncURL = ustring(peer->syncURL());
        settings.imageURL = ustring(peer->imageURL());
        settings.retryWaitSeconds = 0.05;
    }

    std::string dataFolder() const { return scratch.file("data"); }
    UFileSpecCore dataSpec() const { return UFileSpecCore(dataFolder().c_str()); }

    // The ordinals the peer was asked for, in order.
    std::vector<int> ordinals() const {
        std::vector<int> out;
        for (const peers::HGRequest& r : peer->requests())
            out.push_back(r.ordinal);
        return out;
    }
    // Waits (up to 10 s) until the peer has read count requests of ordinal.
    bool waitForRequests(int ordinal, std::size_t count = 1) const {
        for (int i = 0; i < 2000; ++i) {
            std::size_t seen = 0;
            for (const peers::HGRequest& r : peer->requests())
                seen += r.ordinal == ordinal ? 1 : 0;
            if (seen >= count)
                return true;
            boost::this_thread::sleep(boost::posix_time::milliseconds(5));
        }
        return false;
    }

    // The values of a one-column query joined by ",", in text order.
    static std::string column(SQLDB& db, const char* sql) {
        std::set<ustring> values;
        db.singleColumnQuery(sql, values);
        std::string out;
        for (const ustring& v : values)
            out += (out.empty() ? "" : ",") + v.str();
        return out;
    }

    std::unique_ptr<peers::HGPeer> peer;
};

// A database access with an updater whose callbacks are recorded, and the
// requests the peer got since the updater was made.
class UpdaterRunFixture : public PeerFixture {
  protected:
    void TearDown() override {
        updater.reset();
        access.reset();
        PeerFixture::TearDown();
    }
    // A new updater with callbacks; the peer's log so far is forgotten.
    void startUpdater() {
        updater.reset();
        updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
        comments.clear();
        errors.clear();
        reports.clear();
        updater->setCommentaryCallback(
            [this](const ParamString& s) { comments.push_back(s.text.str()); });
        updater->setExceptionCallback([this](const ParamString& t, const ParamString& m) {
            errors.push_back(t.text.str() + ": " + m.text.str());
        });
        updater->setProgressCallback([this](int p) { reports.push_back(p); });
        asked = peer->requests().size();
    }
    // The ordinals asked for since startUpdater.
    std::vector<int> newOrdinals() const {
        const std::vector<int> all = ordinals();
        return std::vector<int>(all.begin() + std::ptrdiff_t(asked), all.end());
    }

    std::shared_ptr<TSDBAccess> access;
    std::unique_ptr<TSDBUpdater> updater;
    std::vector<std::string> comments, errors;
    std::vector<int> reports;
    std::size_t asked = 0;
};

} // namespace tsdbsynctest
