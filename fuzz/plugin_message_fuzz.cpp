// Fuzzes the plug-in message reader: the input is a plug-in message (a key
// stream) read into a new ticket and session record, which must then write
// as a reply and read back. Errors must be the reader's runtime_error.
#include "plugins/PluginMessages.h"
#include "utils/log/Logger.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::ostringstream* sink = [] {
        auto* s = new std::ostringstream;
        tsu::g_logger.redirect_sink_for_testing(s);
        return s;
    }();
    sink->str(std::string());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    WTicketT ticket;
    PluginData plugin;
    try {
        readPluginTicket(in, ticket, plugin);
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::ostringstream reply(std::ios::out | std::ios::binary);
    TranslateDetailsReply(reply, {ticket.message()}, ticket, plugin);
    std::istringstream back(reply.str());
    WTicketT again;
    PluginData session;
    readPluginTicket(back, again, session); // our own reply always reads
    if (again.destinationCount() != ticket.destinationCount())
        __builtin_trap();
    return 0;
}
