// A ticket and an engine context from JSON text, split at the first NUL,
// through the checks that read the ticket: the destination, ticket-field and
// float families and the float rule at every destination, over a first page
// whose trim box the first bytes choose. They must end whatever the records
// hold, and never read a field of another type or past its values.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "Checks/CheckIdentifiers.h"
#include "Checks/DestinationReaders.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "fuzz_engine_data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace {

class FuzzChecker : public AJobChecker {
  public:
    using AJobChecker::AJobChecker;
    void Run(CheckFamily inFamily) { RunFamily(inFamily); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadEngineDataOnce();
    // Two bytes for the page's size, in points; a size of 0 leaves the page
    // without boxes.
    if (size < 2)
        return 0;
    std::vector<PageBoxRecord> pages(1);
    if (data[0] != 0 && data[1] != 0)
        pages[0].TrimBox = Rect2D(0, 0, 4.0 * data[0], 4.0 * data[1]);
    data += 2;
    size -= 2;

    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(data, 0, size);
    const size_t split = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
    umessage ticket, context;
    std::istringstream ticketText(std::string(text, split));
    ticket.read(ticketText);
    if (split < size) {
        std::istringstream contextText(std::string(text + split + 1, size - split - 1));
        context.read(contextText);
    }
    // Every family key at warn, the float keys with no allowance.
    ticket.erase("mvs");
    ticket.add_message_copy("mvs", [] {
        umessage checks, warn, anyFloat, profile;
        warn.add_string("sev", "warn");
        anyFloat.add_string("sev", "warn");
        anyFloat.append<double>("warn", umessage_details::type_double, 0);
        for (const ustring& key : {checkid::RunDatePassed, checkid::CanSendNoDestination,
                                   checkid::CanSendIncompleteDetails, checkid::NoDestination,
                                   checkid::DestinationSettingsConflict})
            checks.add_message_copy(key, warn);
        checks.add_message_copy(checkid::FloatLR, anyFloat);
        checks.add_message_copy(checkid::FloatTB, anyFloat);
        profile.add_message_copy("checks", checks);
        return profile;
    }());
    WTicketT effective(std::make_shared<umessage>(std::move(ticket)));
    ACheckSettingList list;
    list.attachForQuery(effective);
    {
        EnginePageBoxSettings boxSettings(list);
        FBI boxes(std::move(pages), boxSettings);
        BDocumentStructure state;
        state.pageCount = 1;
        UFileSpecCore file;
        FuzzChecker checker(context, file, true, state, boxes, list);
        checker.Run(CheckFamily::kDestinations);
        checker.Run(CheckFamily::kTicketFields);
        checker.Run(CheckFamily::kFloat);
        const Rect2D page(0, 0, 100, 100);
        for (const auto& destination : TicketDestinations(effective.record())) {
            DestinationName(*destination);
            const double lr = (DestinationWidth(*destination) - 100) / 2;
            const double tb = (DestinationDepth(*destination) - 100) / 2;
            checker.CheckFloatAt(page, checkid::FloatLR, lr, lr, *destination);
            checker.CheckFloatAt(page, checkid::FloatTB, tb, tb, *destination);
        }
    }
    list.detach();
    return 0;
}
