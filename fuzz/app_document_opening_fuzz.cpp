// Opening a file into a document over arbitrary bytes: the file read with
// the "pdf" engine for its stored ticket and page boxes (the default ticket
// made from them), or a ticket file found in the job-ticket hot folder. The
// first byte chooses: odd puts the rest into the hot folder as the input's
// ".xml" ticket, even makes the rest the input file itself. No window and
// no job launcher: a check asked for starts nothing.
#include "PDFPreflight.h"
#include "app/TSDocument.h"
#include "fuzz_private_folder.h"
#include "ticketHandling/TicketSettings.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

void requireFiniteNumbers(const umessage& destination, const char* key) {
    uint64_t count = 0;
    if (!destination.value_count(key, count))
        return;
    for (uint64_t i = 0; i < count; ++i) {
        double value = 0;
        if (destination.get_double(key, i, value) && !std::isfinite(value))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        InitPDFPreflight();
        const std::string hot = FuzzPrivateFolder("opening-fuzz") + "/hot";
        std::filesystem::create_directories(hot);
        TSPreferences::instance().setValue("JobTicketHotFolder", hot.c_str());
        TSPreferences::instance().setValue("AlwaysAskForTicket", "true");
        TSPreferences::instance().setValue("LiveSync", "false");
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    const std::string folder = FuzzPrivateFolder("opening-fuzz");
    const std::string input = folder + "/advert.pdf";
    const std::string ticket = folder + "/hot/advert.xml";
    const bool asTicket = (data[0] & 1) != 0;
    std::error_code error;
    std::filesystem::remove(ticket, error);
    if (asTicket) {
        if (!WriteFuzzFile(ticket, data + 1, size - 1) || !WriteFuzzFile(input, data, 0))
            return 0;
    } else if (!WriteFuzzFile(input, data + 1, size - 1)) {
        return 0;
    }

    TSDocument document(nullptr);
    document.openFile(UFileSpecCore(input.c_str()));
    // Every opened document holds a ticket; a default one is well formed
    // and its sizes are numbers.
    if (!document.ticket.message())
        __builtin_trap();
    if (document.state() == kStateOpened && !asTicket) {
        for (uint64_t i = 0; i < document.ticket.destinationCount(); ++i) {
            const std::shared_ptr<umessage> destination = document.ticket.destination(i);
            if (!destination)
                continue;
            for (const char* key : {"width", "depth", "bleed"})
                requireFiniteNumbers(*destination, key);
        }
    }
    return 0;
}
