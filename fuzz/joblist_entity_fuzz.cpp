// The job entity: any ticket text the reader accepts, with any Job fields,
// gives an entity whose every getter answers without a crash.
#include "jobListClient/DTEntity.h"
#include "ticketHandling/TicketFiles.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Job fields first, separated by NUL bytes, then the ticket text.
    DTJobRecord job;
    ustring* fields[] = {&job.key, &job.status, &job.description, &job.destination, &job.section};
    std::size_t at = 0;
    for (ustring* field : fields) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            break;
        *field = ustring(std::string_view(bytes).substr(at, end - at));
        at = end + 1;
    }
    std::istringstream input(bytes.substr(std::min(at, bytes.size())));
    WTicketT ticket;
    try {
        if (!readTicketFile(input, ticket, true))
            return 0;
    } catch (const std::exception&) {
        return 0;
    }
    const DTEntity entity(job, ticket);
    const DTEntity copy = entity;
    if (!job.key.empty() && entity.jobKey() != job.key && entity.ticket().destinationCount() > 0)
        std::abort();
    (void)copy.advertiser();
    (void)copy.destinationName();
    (void)copy.agencyKey();
    (void)copy.pubDate();
    (void)copy.sectionName();
    (void)copy.style();
    (void)copy.sizeName();
    if (copy.height() < 0 || copy.width() < 0)
        std::abort();
    (void)copy.brand();
    (void)copy.materialDeadline();
    (void)copy.insertion();
    (void)copy.sortRank();
    (void)entity.ticketCopy();
    return 0;
}
