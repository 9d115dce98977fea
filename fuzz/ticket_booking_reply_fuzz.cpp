// Reads arbitrary bytes as a booking reply, converts every reply
// destination and lays it over a destination, as a lookup does (without a
// database).
#include "ticketHandling/BookingQuery.h"
#include "ticketHandling/Destination.h"

#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    umessage reply;
    if (!reply.read(input))
        return 0;
    uint64_t count = 0;
    reply.value_count("destinations", count);
    for (uint64_t i = 0; i < count && i < 64; ++i) {
        std::shared_ptr<umessage> replyDestination;
        if (!reply.get_message_ptr("destinations", i, replyDestination) || !replyDestination)
            continue;
        convertBookingReplyDestination(*replyDestination);
        auto destination = std::make_shared<umessage>();
        destination->add_string("publication", "N1");
        BDestination target(nullptr, destination);
        target.applyBookingReply(nullptr, *replyDestination);
    }
    return 0;
}
