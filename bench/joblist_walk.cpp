// joblist-walk: the job list as the program reads it, one line per job.
//
//   joblist-walk --url URL      GetJobs from the service at URL
//   joblist-walk --tickets DIR  GetJobs from the job-list peer serving each
//                               file of DIR (in name order) as a job whose
//                               key is the file name
//
// A job of DIR is named by its file in its booking. A line per job: its key, then the fifteen
// column texts (status group, booking, advertiser, destination, agency key, publication date,
// section, style, size, height and width in points, brand, material deadline, insertion, output
// profile), separated by tabs; then a line "left out" per job of DIR whose ticket could not be
// read, and a summary line. Exit status 0, 1 when the job list itself could not be read, 2 on bad
// usage.
#include "jobListClient/JobListClient.h"
#include "peers/JobListPeer.h"
#include "ticketHandling/TicketSettings.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string number(double value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string group(const DTEntity& job) {
    switch (job.sortRank()) {
    case 1:
        return "Waiting";
    case 2:
        return "Working";
    case 3:
        return "Returned";
    default:
        return "Sent";
    }
}

// Tabs and line ends inside a value would break the columns.
std::string cell(const ustring& text) {
    std::string out(text.c_str(), text.size());
    std::replace_if(
        out.begin(), out.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "--url" && std::string(argv[1]) != "--tickets")) {
        std::cerr << "usage: joblist-walk --url URL | --tickets DIR\n";
        return 2;
    }
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    std::unique_ptr<peers::JobListPeer> peer;
    std::vector<std::string> names;
    if (std::string(argv[1]) == "--tickets") {
        std::vector<peers::JobListJob> jobs;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(argv[2], error))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        if (error) {
            std::cerr << "joblist-walk: cannot read " << argv[2] << "\n";
            return 2;
        }
        std::sort(names.begin(), names.end());
        for (const auto& name : names) {
            std::ifstream in(std::filesystem::path(argv[2]) / name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            jobs.push_back({name, "Newjob", name, "Destination", "Section", text.str()});
        }
        peer = std::make_unique<peers::JobListPeer>();
        peer->setJobs(std::move(jobs));
        setConfigValue("DOVETRACKURL", ustring(peer->url()));
    } else {
        setConfigValue("DOVETRACKURL", ustring(argv[2]));
    }
    JobListClient client("", "", "joblist-walk");
    DTEntityList list;
    if (!client.GetJobs(list, false)) {
        std::cerr << "joblist-walk: the job list could not be read (error " << client.lastError()
                  << ")\n";
        return 1;
    }
    std::set<std::string> shown;
    for (const DTEntity& job : list) {
        shown.insert(std::string(job.bookingName().c_str(), job.bookingName().size()));
        std::cout << cell(job.jobKey()) << '\t' << group(job) << '\t' << cell(job.bookingName())
                  << '\t' << cell(job.advertiser()) << '\t' << cell(job.destinationName()) << '\t'
                  << cell(job.agencyKey()) << '\t' << cell(job.pubDate().iso8601(true)) << '\t'
                  << cell(job.sectionName()) << '\t' << cell(job.style()) << '\t'
                  << cell(job.sizeName()) << '\t' << number(job.height()) << '\t'
                  << number(job.width()) << '\t' << cell(job.brand()) << '\t'
                  << cell(job.materialDeadline().iso8601(true)) << '\t' << cell(job.insertion())
                  << '\t' << cell(job.outputProfile()) << '\n';
    }
    std::size_t leftOut = 0;
    for (const auto& name : names)
        if (!shown.count(name)) {
            ++leftOut;
            std::cout << "left out\t" << name << "\tticket not readable\n";
        }
    std::cout << "jobs " << (names.empty() ? list.size() : names.size()) << ", shown "
              << list.size() << ", left out " << leftOut << '\n';
    return 0;
}
