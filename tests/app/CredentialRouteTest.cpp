// Every client that sends the service credentials, by every route a request
// can take: the credentials travel only where maySendCredentials lets them,
// judged by the proxy each client really connects to. The database query,
// the booking query, the metadata definition, live synchronisation and the
// page store each run once per route against a recording service and a
// recording proxy.
//
// "Elsewhere" is the address 0.0.0.0: Linux connects it to this machine, so
// a request that should never leave does reach the peer and shows, yet no
// rule takes it for the loopback interface.
#include "app/PageStoreUploader.h"
#include "app/ServerSettings.h"
#include "app_fixture.h"
#include "liveSync/SyncMissingPublications.h"
#include "peers/LoopbackServer.h"
#include "peers/ProxyPeer.h"
#include "ticketHandling/BookingQuery.h"
#include "ticketHandling/TicketSettings.h"
#include "tsdb/shared_database.h"
#include "tsdb/source/sync/HGDLLTCPQuery.h"
#include "utils/net/HttpClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kRouteSecret = "pw-7c1e";
const char* const kRouteUser = "Ann Lee";

// A database query of the service user Ann Lee, retried without waiting.
class RouteQuery : public HGDLLHTTPQuery {
  public:
    explicit RouteQuery(const ServerConnectionSettings& settings)
        : HGDLLHTTPQuery(settings, 7, 3, ustring("publisher")) {
        part1 = ustring("Ann");
        part2 = ustring("Lee");
        password = ustring(kRouteSecret);
    }
    void handleReply(const HGDLLRow&) override {}
};

std::shared_ptr<HTTPProxyInfo> preferencesProxy() {
    TSPreferences::ReadLock preferences;
    return preferences->httpProxyInfo();
}

// Whether a request shows the password: in its header or body, or as the
// server credentials of basic authentication.
bool carriesSecret(const peers::HttpRequestRecord& request) {
    return (request.raw + request.body).find(kRouteSecret) != std::string::npos ||
           request.header("Authorization") == proxy_basic_credentials(kRouteUser, kRouteSecret);
}

struct Sender {
    const char* name;
    // Sends one request to the service at base ("http://host:port") with the
    // proxy of the preferences; failures are the route's business.
    std::function<void(const std::string& base, const std::string& adFile)> send;
};

const Sender kSenders[] = {
    {"database query",
     [](const std::string& base, const std::string&) {
         setConfigValue("SYNCURL", (base + "/hg").c_str());
         ServerConnectionSettings settings = serverConnectionSettings();
         settings.retryWaitSeconds = 0.001;
         RouteQuery query(settings);
         try {
             query.perform();
         } catch (const std::exception&) {
         }
     }},
    {"booking query",
     [](const std::string& base, const std::string&) {
         umessage reply;
         BookingInfoRequest request;
         request.url = ustring(base + "/booking");
         request.pluginCode = "P1";
         request.userName = kRouteUser;
         request.password = kRouteSecret;
         request.proxy = preferencesProxy();
         request.timeout = 20;
         request.reply = &reply;
         try {
             request.run();
         } catch (const std::exception&) {
         }
     }},
    {"metadata definition",
     [](const std::string& base, const std::string&) {
         fetchJsonArray(preferencesProxy(), ustring(base + "/definition"), kRouteUser, kRouteSecret,
                        20);
     }},
    {"live synchronisation",
     [](const std::string& base, const std::string&) {
         setConfigValue("YKJSONSERVICEURL", (base + "/").c_str());
         SyncMissingPublications sync(nullptr, {}, WTicketT(), nullptr);
         try {
             sync.getJSONList(kRouteUser, kRouteSecret, "publishers/Code_P1");
         } catch (const std::exception&) {
         }
     }},
    {"page store",
     [](const std::string& base, const std::string& adFile) {
         setConfigValue("VMOLUPLOADURL", (base + "/upload").c_str());
         setConfigValue("VMOLNOTIFYURL", (base + "/notify").c_str());
         VaultmereOnline::Uploader uploader;
         uploader.upload(UFileSpecCore(adFile.c_str()), "ad.pdf", 1, nullptr);
     }},
};

enum class Outcome {
    sent,   // the service gets the request with the password
    tunnel, // the proxy gets a CONNECT only, and nothing it reads shows the password
    nothing // no request at all, to the proxy or the service
};

enum class Proxy { none, here, elsewhere };

struct Route {
    const char* name;
    const char* scheme;
    const char* serviceHost;
    Proxy proxy;
    Outcome outcome;
};

const Route kRoutes[] = {
    {"https through a proxy elsewhere", "https", "127.0.0.1", Proxy::elsewhere, Outcome::tunnel},
    {"http to this machine", "http", "127.0.0.1", Proxy::none, Outcome::sent},
    {"http to this machine through a proxy here", "http", "localhost", Proxy::here, Outcome::sent},
    {"http to this machine through a proxy elsewhere", "http", "127.0.0.1", Proxy::elsewhere,
     Outcome::nothing},
    {"http elsewhere", "http", "0.0.0.0", Proxy::none, Outcome::nothing},
    {"http elsewhere through a proxy here", "http", "0.0.0.0", Proxy::here, Outcome::nothing},
};

TEST(CredentialRoutes, EveryClientSendsThePasswordOnlyByARouteThatKeepsItFromOtherMachines) {
    apptest::AppWorld world;
    TSPreferences& preferences = TSPreferences::instance();
    // The page store takes the user from the database the application has open.
    preferences.setValue("DatabaseSpec",
                         tsdbtest::encodedReferenceDatabase(
                             world.scratch.file("user.db"),
                             "UPDATE user SET version = 4, part1 = ?, part2 = ?, password = ?;",
                             {ustring("Ann"), ustring("Lee"), ustring(kRouteSecret)})
                             .c_str());
    world.start();
    const std::string adFile = world.scratch.write("ad.pdf", std::string(50, 'x'));

    for (const Route& route : kRoutes) {
        for (const Sender& sender : kSenders) {
            SCOPED_TRACE(std::string(route.name) + ", " + sender.name);
            peers::LoopbackServer service([](peers::PeerConnection& connection) {
                peers::HttpRequestRecord request;
                if (!connection.readRequest(request))
                    return;
                connection.server().record(request);
                connection.send(peers::httpReply(200, "OK", "[]"));
                connection.close();
            });
            peers::ProxyPeer proxy(service.port());
            preferences.setValue("UseProxy", route.proxy == Proxy::none ? "false" : "true");
            preferences.setValue("ProxyAddress",
                                 route.proxy == Proxy::here ? "127.0.0.1" : "0.0.0.0");
            preferences.setValue("ProxyPort", ustring(std::to_string(proxy.port())));

            sender.send(std::string(route.scheme) + "://" + route.serviceHost + ":" +
                            std::to_string(service.port()),
                        adFile);

            const auto served = service.requests();
            const auto proxied = proxy.requests();
            switch (route.outcome) {
            case Outcome::sent:
                ASSERT_FALSE(served.empty());
                for (const auto& request : served)
                    EXPECT_TRUE(carriesSecret(request)) << request.raw;
                EXPECT_EQ(proxied.size(), route.proxy == Proxy::none ? 0u : served.size());
                break;
            case Outcome::tunnel:
                EXPECT_TRUE(served.empty());
                ASSERT_FALSE(proxied.empty());
                for (const auto& request : proxied) {
                    EXPECT_EQ(request.method, "CONNECT");
                    EXPECT_FALSE(carriesSecret(request)) << request.raw;
                }
                break;
            case Outcome::nothing:
                EXPECT_TRUE(served.empty()) << served.front().raw;
                EXPECT_TRUE(proxied.empty()) << proxied.front().raw;
                break;
            }
        }
    }
    preferences.setValue("UseProxy", "false");
}

} // namespace
