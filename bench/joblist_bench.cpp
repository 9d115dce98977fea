// The job-list client against the job-list peer on loopback, in one run:
//   GetJobs over 1,000 jobs (one list call, then one ticket call per job)
//   against one curl posting a saved request 1,001 times to the same peer
//   (ratio printed, target <= 1.5);
//   GetJobs over n and 4n jobs, and the list reply alone with n and 4n jobs
//   read by the proxy (ratios printed, near 4: the cost grows with the list).
//
// joblist_bench [--runs N]   exit status 1 when curl is missing or a call fails.
#include "best_time.h"
#include "run_program.h"

#include "jobListClient/JobListBounds.h"
#include "jobListClient/JobListClient.h"
#include "peers/JobListPeer.h"
#include "soapH.h"
#include "soapTessarinSoapProxy.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<peers::JobListJob> makeJobs(int count) {
    std::vector<peers::JobListJob> jobs;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        jobs.push_back({"K" + n, i % 3 ? "Newjob" : "Returned", "Booking " + n, "Orvik News",
                        "Sports",
                        R"({"identifier":"T)" + n +
                            R"(","destinations":[{"publication":["P1"],"section":["S1"],)"
                            R"("style":"process","namedSize":"Half page","width":200.0,)"
                            R"("depth":100.0,"userFields":{"ACNm":{"value":"Advertiser )" +
                            n + R"("}}}]})" + "\n"});
    }
    return jobs;
}

double getJobs(peers::JobListPeer& peer, int count, int runs, bool& failed) {
    peer.setJobs(makeJobs(count));
    return Seconds(
        [&] {
            JobListClient client("user", "part", "install");
            DTEntityList list;
            if (!client.GetJobs(list, true) || int(list.size()) != count)
                failed = true;
        },
        runs);
}

double readList(peers::JobListPeer& peer, int count, int runs, bool& failed) {
    peer.setJobs(makeJobs(count));
    const std::string url = peer.url();
    return Seconds(
        [&] {
            TessarinSoapProxy proxy(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING);
            proxy.soap_endpoint = url.c_str();
            boundJobListContext(proxy.soap, 60);
            _ns1__GetAllJobs request;
            _ns1__GetAllJobsResponse response;
            if (proxy.GetAllJobs(&request, response) != SOAP_OK || !response.GetAllJobsResult ||
                int(response.GetAllJobsResult->Job.size()) != count)
                failed = true;
            proxy.destroy();
        },
        runs);
}

} // namespace

int main(int argc, char** argv) {
    int runs = 3;
    std::vector<std::string> unused;
    ParseRunsAndFiles(argc, argv, runs, unused);
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    if (!pdfroundtrip::IsProgramInstalled("curl")) {
        std::fprintf(stderr, "joblist_bench: curl is not installed (scripts/setup)\n");
        return 1;
    }
    peers::JobListPeer peer;
    setConfigValue("DOVETRACKURL", ustring(peer.url()));
    bool failed = false;

    const double ours = getJobs(peer, 1000, runs, failed);
    // The anchor: the saved ticket request of the last job posted 1,001
    // times by one curl.
    const auto calls = peer.calls("GetJobTicket");
    if (calls.empty()) {
        std::fprintf(stderr, "joblist_bench: GetJobs failed\n");
        return 1;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("joblist_bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "request.xml", std::ios::binary) << calls.back().http.body;
    {
        std::ofstream config(folder / "urls.cfg");
        for (int i = 0; i < 1001; ++i)
            config << "url = \"" << peer.url() << "\"\n";
    }
    pdfroundtrip::RunOptions quiet;
    quiet.discardStandardOutput = true;
    const double curl = Seconds(
        [&] {
            const auto result = pdfroundtrip::RunProgram(
                {"curl", "-s", "--data-binary", "@" + (folder / "request.xml").string(), "-H",
                 "Content-Type: application/soap+xml; charset=utf-8", "-K",
                 (folder / "urls.cfg").string()},
                quiet);
            if (result.exitCode != 0)
                failed = true;
        },
        runs);
    std::filesystem::remove_all(folder);

    const double small = getJobs(peer, 250, runs, failed);
    const double large = getJobs(peer, 1000, runs, failed);
    const double listSmall = readList(peer, 25000, runs, failed);
    const double listLarge = readList(peer, 100000, runs, failed);
    setConfigValue("DOVETRACKURL", ustring());

    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    std::printf("GetJobs, 1000 jobs:            %.3f s\n", ours);
    std::printf("curl, 1001 posts:              %.3f s\n", curl);
    std::printf("ratio (target <= 1.5):         %.2f\n", ours / curl);
    std::printf("GetJobs 250 / 1000 jobs:       %.3f s / %.3f s, ratio %.2f (near 4)\n", small,
                large, large / small);
    std::printf("list reply 25000 / 100000 jobs: %.3f s / %.3f s, ratio %.2f (near 4)\n", listSmall,
                listLarge, listLarge / listSmall);
    std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    return failed ? 1 : 0;
}
