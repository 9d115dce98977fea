// check-settings PROFILE [--ticket T] [--style S]
//
// Resolves every check and setting key for a check-settings profile (".mvs")
// as a run would: the profile is the job's profile of the ticket T (a ticket
// or effective-profile record; none gives a ticket without destinations),
// and --style sets the colour style of every destination (of one destination
// made for it when the ticket has none). Prints each key's resolved setting
// and its origins, then the conflicts among the settings. Exits with 1 when
// anything was logged at ERROR or FAULT level, or when the files cannot be
// read; 0 otherwise.
#include "PDFPreflight.h"
#include "PreflightEngine.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/ProblemDescriptionTable.h"
#include "utils/log/Logger.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: check-settings PROFILE [--ticket T] [--style S]\n");
    return 2;
}

std::string Origins(const CheckSettingValues& setting) {
    std::string text;
    for (const SettingSource& source : setting.sources) {
        if (!text.empty())
            text += ", ";
        text += SettingSourceWord(source.kind);
        if (!source.text.empty())
            text += " (" + source.text.str() + ")";
    }
    return text.empty() ? "-" : text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    std::string profilePath = argv[1], ticketPath, style;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticket") == 0 && i + 1 < argc)
            ticketPath = argv[++i];
        else if (std::strcmp(argv[i], "--style") == 0 && i + 1 < argc)
            style = argv[++i];
        else
            return Usage();
    }
    std::ostringstream log;
    tsu::g_logger.redirect_sink_for_testing(&log);
    InitPDFPreflight();
    const ProblemDescriptionTable* table = GetEngineProblemDescriptions("pdf");

    umessage profile;
    if (!profile.read_file(UFileSpecCore(ustring(profilePath)))) {
        tsu::g_logger.redirect_sink_for_testing(&std::clog);
        std::fprintf(stderr, "check-settings: cannot read the profile %s\n", profilePath.c_str());
        return 1;
    }
    auto ticket = std::make_shared<umessage>();
    if (!ticketPath.empty() && !ticket->read_file(UFileSpecCore(ustring(ticketPath)))) {
        tsu::g_logger.redirect_sink_for_testing(&std::clog);
        std::fprintf(stderr, "check-settings: cannot read the ticket %s\n", ticketPath.c_str());
        return 1;
    }
    ticket->erase("mvs");
    ticket->add_message_copy("mvs", profile);
    if (!style.empty()) {
        uint64_t count = 0;
        ticket->value_count("destinations", count);
        if (count == 0) {
            umessage destination;
            destination.add_string("style", ustring(style));
            ticket->append_message_copy("destinations", destination);
        }
        for (uint64_t i = 0; i < std::max<uint64_t>(count, 1); ++i) {
            std::shared_ptr<umessage> destination;
            if (ticket->get_message_ptr("destinations", i, destination)) {
                destination->erase("style");
                destination->add_string("style", ustring(style));
            }
        }
    }
    WEffectiveProfileT effective(ticket);
    ACheckSettingList list;
    list.attach(effective);
    std::printf("profile: %s, style: %s, destinations: %llu\n", profile.what().c_str(),
                list.style().c_str(),
                static_cast<unsigned long long>(effective.destinationCount()));
    for (const ustring& key : table->keys()) {
        CheckSettingValues setting = list.getSetting(key);
        std::ostringstream entry;
        setting.toMessage().write(entry);
        std::printf("%s\t%s\t%s\n", key.c_str(), entry.str().c_str(), Origins(setting).c_str());
    }
    std::set<ustring> conflicts;
    bool agree = list.checkSettingConflicts(conflicts);
    std::printf("conflicts: %s\n", agree ? "none" : "");
    for (const ustring& text : conflicts)
        std::printf("  %s\n", text.c_str());
    list.detach();

    tsu::g_logger.redirect_sink_for_testing(&std::clog);
    std::string lines = log.str();
    bool failed = lines.find("][ERROR][") != std::string::npos ||
                  lines.find("][FAULT][") != std::string::npos;
    // The log's errors and faults, for the reader of a failed run.
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (line.find("][ERROR][") != std::string::npos ||
            line.find("][FAULT][") != std::string::npos)
            std::fprintf(stderr, "%s\n", line.c_str());
    return failed ? 1 : 0;
}
