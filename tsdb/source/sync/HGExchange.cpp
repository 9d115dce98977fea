#include "tsdb/source/sync/HGExchange.h"

#include "utils/net/HttpClient.h"
#include "utils/net/UserAgent.h"

#include <boost/thread/thread.hpp>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

std::mutex gTrustMutex;
std::string gTrustedCertificates;

} // namespace

void setHGTrustedCertificates(const std::string& pemFile) {
    std::lock_guard<std::mutex> lock(gTrustMutex);
    gTrustedCertificates = pemFile;
}

std::string exchangeHGQuery(const std::string& url, const std::string& body) {
    HttpClientSettings client;
    client.timeout = 120;
    client.body_limit = 104857600;
    {
        std::lock_guard<std::mutex> lock(gTrustMutex);
        client.ca_file = gTrustedCertificates;
    }
    HttpHeaders headers;
    headers["User-Agent"] = httpUserAgent().str();
    headers["Content-Type"] = "application/x-www-form-urlencoded";

    // The task owns copies of everything it reads, so it may outlive an
    // interrupted caller.
    std::packaged_task<std::string()> task(
        [url, body, headers, client] { return http_request(true, url, headers, body, client); });
    std::future<std::string> result = task.get_future();
    std::thread(std::move(task)).detach();
    while (result.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
        boost::this_thread::interruption_point();
    return result.get();
}
