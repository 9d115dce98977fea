// The synchronisation behind an HTTP proxy: with a proxy in the connection
// settings, the database is made and synchronised through it, queries and
// profile downloads alike, carrying the proxy credentials, which no log
// line shows; the service password never goes in clear to a proxy on
// another machine.
#include "PeerFixture.h"

#include "log_sink_guard.h"
#include "peers/ProxyPeer.h"
#include "utils/net/HttpClient.h"

#include <sstream>

namespace {

using tsdbsynctest::kSampleUser;

class SyncThroughProxy : public tsdbsynctest::PeerFixture {
  protected:
    // Addresses of the peer's services that no direct connection reaches:
    // only the proxy, which forwards everything to the peer, answers them.
    void aimThroughProxy(const peers::ProxyPeer& proxy) {
        unreachable = "http://127.0.0.1:" + std::to_string(peers::unusedLoopbackPort());
        settings.syncURL = ustring(unreachable + "/hg");
        settings.imageURL = ustring(unreachable + "/images/");
        settings.proxyAddress = "127.0.0.1";
        settings.proxyPort = proxy.port();
        settings.proxyUserName = "proxy user";
        settings.proxyPassword = "proxy s3cret";
    }
    std::string unreachable;
};

TEST_F(SyncThroughProxy, QueriesAndProfileDownloadsGoThroughTheProxy) {
    peers::ProxyPeer proxy(peer->port());
    aimThroughProxy(proxy);
    std::ostringstream log;
    {
        testsupport::LogSinkGuard capture(&log);
        std::shared_ptr<TSDBAccess> access =
            TSDBAccess::createNew(spec, options, settings, kSampleUser);
        ASSERT_TRUE(access);
        std::vector<std::string> errors;
        auto updater = access->createUpdater(settings);
        ASSERT_TRUE(updater);
        updater->setExceptionCallback([&](const ParamString& t, const ParamString& m) {
            errors.push_back(t.text.str() + ": " + m.text.str());
        });
        EXPECT_TRUE(updater->sync(dataSpec(), false));
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
    const std::vector<peers::HttpRequestRecord> seen = proxy.requests();
    std::size_t queries = 0, downloads = 0;
    for (const peers::HttpRequestRecord& request : seen) {
        SCOPED_TRACE(request.target);
        queries += request.target == unreachable + "/hg?getdata" ? 1 : 0;
        downloads += request.target.rfind(unreachable + "/images/", 0) == 0 ? 1 : 0;
        EXPECT_EQ(request.header("Proxy-Authorization"),
                  proxy_basic_credentials("proxy user", "proxy s3cret"));
    }
    EXPECT_GE(queries, 12u);
    EXPECT_GE(downloads, 1u);
    EXPECT_EQ(queries + downloads, seen.size());
    // Everything the peer got came through the proxy.
    EXPECT_EQ(peer->httpRequests().size(), seen.size());
    EXPECT_EQ(log.str().find("s3cret"), std::string::npos);
    EXPECT_EQ(log.str().find(proxy_basic_credentials("proxy user", "proxy s3cret").substr(6)),
              std::string::npos);
}

TEST_F(SyncThroughProxy, NoPasswordGoesInClearToAProxyElsewhere) {
    peers::ProxyPeer proxy(peer->port());
    aimThroughProxy(proxy);
    settings.proxyAddress = "192.0.2.1"; // another machine (a documentation address)
    settings.timeoutSeconds = 2;
    std::ostringstream log;
    {
        testsupport::LogSinkGuard capture(&log);
        EXPECT_THROW(TSDBAccess::createNew(spec, options, settings, kSampleUser), TSDBException);
    }
    // Refused before any connection was tried.
    EXPECT_NE(log.str().find("the query service's address is not https"), std::string::npos)
        << log.str();
    EXPECT_EQ(log.str().find("Connection failed"), std::string::npos) << log.str();
    EXPECT_TRUE(proxy.requests().empty());
    EXPECT_TRUE(peer->httpRequests().empty());
    EXPECT_FALSE(spec.path.exists());
}

} // namespace
