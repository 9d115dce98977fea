// ticket-walk FILE... [--db DB] [--data DIR] [--local NAME]
//
// Reads every file as a ticket and prints one line per file, tab-separated:
// the file, the format that accepted it (jobbag, adsml, record, none), the
// number of destinations, whether the ticket is well formed, whether it
// survives a write and read back, how many destinations resolve against
// the database (n/m, "-" without --db), and the first validation message
// ("-" when none). --db names a shared database file, --data the data
// folder with the user field files and the profiles, --local the check
// settings a ticket without usable ones falls back to (default "Default",
// a built-in profile). The ticket is loaded as the program loads a job's
// ticket before it validates it: on a model that takes the ticket with the
// fallback settings and groups the destinations through the preflight
// engine. Exit status 1 when a
// file was accepted by no reader (or cannot be opened), 2 for bad usage.
#include "PDFPreflight.h"
#include "engineBridge/EngineGrouping.h"
#include "ticketHandling/LookupTicketModel.h"
#include "ticketHandling/TicketFiles.h"
#include "ticketHandling/TicketSettings.h"

#include "tsdb/source/TSDBAccess.h"

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

struct Options {
    std::vector<std::string> files;
    std::string database;
    std::string data;
    std::string local = "Default";
};

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--db") == 0 && i + 1 < argc)
            options.database = argv[++i];
        else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            options.data = argv[++i];
        else if (std::strcmp(argv[i], "--local") == 0 && i + 1 < argc)
            options.local = argv[++i];
        else if (argv[i][0] == '-' && argv[i][1] == '-')
            return false;
        else
            options.files.push_back(argv[i]);
    }
    return !options.files.empty();
}

std::string oneLine(const ustring& text) {
    std::string out;
    for (char c : text.view())
        out.push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
    return out.size() > 200 ? out.substr(0, 200) : out;
}

bool roundTrips(const WTicketT& ticket) {
    std::stringstream written;
    if (!writeTicketFile(written, ticket))
        return false;
    WTicketT back;
    if (!readTicketFile(written, back, false))
        return false;
    umessage expected = *ticket;
    stripTransientTicketKeys(expected);
    return *back == expected;
}

// One line for one file; false when no reader accepted it.
bool walkFile(const std::string& path, const std::shared_ptr<TSDBReader>& reader,
              const UFileSpecCore& dataFolder, const ustring& local) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        std::cout << path << "\tunreadable\t0\tno\tno\t-\t-\n";
        return false;
    }
    auto message = std::make_shared<umessage>();
    TicketFormat format = TicketFormat::none;
    try {
        format = readTicketStream(input, *message);
    } catch (const std::exception& error) {
        std::cout << path << "\terror\t0\tno\tno\t-\t" << oneLine(error.what()) << "\n";
        return false;
    }
    if (format == TicketFormat::none) {
        std::cout << path << "\tnone\t0\tno\tno\t-\t-\n";
        return false;
    }
    stripTransientTicketKeys(*message);
    WTicketT ticket(message);
    const bool wellFormed = MakeTicketWellFormed(message.get());
    uint64_t destinations = 0;
    message->value_count("destinations", destinations);
    const bool roundTrip = wellFormed && roundTrips(ticket);

    std::string resolved = "-";
    std::string firstMessage = "-";
    try {
        // As the program validates a job's ticket: a model that takes the
        // ticket (falling back to the given settings) and groups it.
        LookupTicketModel model;
        WTicketT shown(std::make_shared<umessage>());
        model.setTicket(&shown);
        model.replaceTicket(dataFolder, "mm", reader, ticket, local, ustring());
        if (reader) {
            int n = 0, m = 0;
            for (const ustring& id : model.destinationIdentifiers()) {
                auto d = model.findDestination(id);
                ++m;
                if (d && d->publisher() && d->publication() && d->section())
                    ++n;
            }
            resolved = std::to_string(n) + "/" + std::to_string(m);
        }
        std::vector<ustring> messages;
        ustring remember;
        ValidationFocus focus;
        model.validateDestinations(false, messages, remember, focus);
        if (!messages.empty())
            firstMessage = oneLine(messages.front());
    } catch (const std::exception& error) {
        firstMessage = "error: " + oneLine(error.what());
    }
    std::cout << path << '\t' << ticketFormatName(format) << '\t' << destinations << '\t'
              << (wellFormed ? "yes" : "no") << '\t' << (roundTrip ? "yes" : "no") << '\t'
              << resolved << '\t' << firstMessage << '\n';
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::cerr << "usage: ticket-walk FILE... [--db DB] [--data DIR]\n";
        return 2;
    }
    tsu::g_logger.redirect_sink_for_testing(nullptr);
    TSPreferences::instance().setApplicationDataFolder(ustring(options.data));
    // The engine as the program starts it: destinations are grouped by it.
    InitPDFPreflight();
    registerEngineGrouping();
    std::shared_ptr<TSDBAccess> access;
    std::shared_ptr<TSDBReader> reader;
    if (!options.database.empty()) {
        TSDBSpec spec;
        spec.path = UFileSpecCore(ustring(options.database));
        access = TSDBAccess::open(spec, TSDBAccess::Options());
        if (!access) {
            std::cerr << "ticket-walk: cannot open database " << options.database << "\n";
            return 2;
        }
        reader = access->getReader();
    }
    bool allAccepted = true;
    for (const std::string& file : options.files)
        allAccepted =
            walkFile(file, reader, UFileSpecCore(ustring(options.data)), ustring(options.local)) &&
            allAccepted;
    return allAccepted ? 0 : 1;
}
