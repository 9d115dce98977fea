// Reads arbitrary bytes as a ticket file (job bag, AdsML/GWG ticket or own
// record). A ticket that reads and is well formed must write and read back.
#include "ticketHandling/TicketFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    WTicketT ticket;
    if (!readTicketFile(input, ticket, true))
        return 0;
    std::stringstream written;
    if (!writeTicketFile(written, ticket))
        return 0;
    WTicketT back;
    if (!readTicketFile(written, back, true))
        std::abort(); // a well-formed ticket that was written must read back
    return 0;
}
