// A check-settings profile and a ticket from JSON text, resolved for every
// key against the shipped descriptions and standards: the input is split at
// its first NUL into the profile and the ticket. Resolution, conflicts and
// grouping must end whatever the records hold.
#include "Grouping/PDFPreflight_grouping.h"
#include "PDFPreflight.h"
#include "PreflightEngine.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/ProblemDescriptionTable.h"
#include "fuzz_engine_data.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadEngineDataOnce();
    const char* text = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(data, 0, size);
    size_t split = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
    umessage profile, ticket;
    std::istringstream profileText(std::string(text, split));
    profile.read(profileText);
    if (split < size) {
        std::istringstream ticketText(std::string(text + split + 1, size - split - 1));
        ticket.read(ticketText);
    }
    ticket.erase("mvs");
    ticket.add_message_copy("mvs", profile);
    auto shared = std::make_shared<umessage>(ticket);
    WEffectiveProfileT effective(shared);
    ACheckSettingList list;
    list.attachForQuery(effective);
    const ProblemDescriptionTable* table = GetPdfProblemDescriptions();
    for (const ustring& key : table->keys()) {
        CheckSettingValues setting = list.getSetting(key);
        double limit = 0;
        setting.classify(*table, 1.5, list.units(), &limit);
        setting.toMessage();
    }
    std::set<ustring> conflicts;
    list.checkSettingConflicts(conflicts);
    list.detach();
    std::vector<WTicketT> tickets(3, WTicketT(shared));
    std::vector<std::vector<int>> groups;
    GroupDestinations(tickets, list, groups);
    return 0;
}
