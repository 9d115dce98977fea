// A check run in this process as a check job does it (the engine's
// checkFile, or its run over an open document), for the inspector's tests
// and tools: the record the inspector view is given. The profile is a built-in one
// (Required/Settings/DefaultSet) or a check-settings file; the ticket an optional JSON record.
#pragma once

#include "PDFPreflight.h"
#include "Runs/CheckRun.h"
#include "Settings/RunSupport.h"
#include "utils/file/ResourceFolders.h"
#include "utils/record/umessage.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace inspectorcheck {

struct CheckOptions {
    std::string profile = "Default"; // a built-in name, or a path (a '/' or ".mvs")
    std::string ticket;              // a JSON record; none: no destinations
    std::string password;
    bool hasPassword = false;
};

// The engine's start-up, once per process.
inline void StartEngine() {
    static std::once_flag once;
    std::call_once(once, [] { InitPDFPreflight(); });
    EnsureEngineThreadInit();
}

inline std::shared_ptr<umessage> ReadRecordFile(const std::string& path) {
    auto record = std::make_shared<umessage>();
    if (!record->read_file(UFileSpecCore(ustring(path))))
        throw std::runtime_error("cannot read the record " + path);
    return record;
}

// The effective profile of a run: the ticket (none: one without
// destinations) with the profile under "mvs"; throws std::runtime_error
// when the profile or ticket cannot be read.
inline WTicketT EffectiveTicket(const CheckOptions& options) {
    std::string profilePath = options.profile;
    const bool isFile =
        profilePath.find('/') != std::string::npos ||
        (profilePath.size() > 4 && profilePath.compare(profilePath.size() - 4, 4, ".mvs") == 0);
    if (!isFile) {
        const UFileSpecCore found = find_localised_resource(
            ustring("Required/Settings/DefaultSet/" + options.profile + ".mvs"));
        if (!found.is_valid())
            throw std::runtime_error("no built-in profile named " + options.profile);
        profilePath = found.native_path();
    }
    std::shared_ptr<umessage> ticket =
        options.ticket.empty() ? std::make_shared<umessage>() : ReadRecordFile(options.ticket);
    ticket->erase("mvs");
    ticket->append<umessage>("mvs", umessage_details::type_message, ReadRecordFile(profilePath),
                             true);
    return WTicketT(ticket);
}

inline umessage EngineContext(const CheckOptions& options) {
    umessage context;
    context.add_string("AppVersion", "inspector");
    context.add_string("productName", "Tessarin");
    if (options.hasPassword)
        context.add_string("password", ustring(options.password));
    return context;
}

// The check report of the file; throws std::runtime_error when the profile
// or ticket cannot be read. A file the engine cannot open yields a record
// with "exception" (and "locked" for a password), as in the application.
inline std::shared_ptr<umessage> RunCheck(const std::string& file,
                                          const CheckOptions& options = {}) {
    StartEngine();
    const WTicketT ticket = EffectiveTicket(options);
    const umessage context = EngineContext(options);
    PDFPreflight engine(&context);
    auto report = std::make_shared<umessage>();
    engine.checkFile(UFileSpecCore(ustring(file)), ticket, *report, true);
    return report;
}

// The same over a document opened already (one a test opened with a
// decoded-size limit of its own, say); errors of the run pass out.
inline std::shared_ptr<umessage> RunCheckOf(LPdfPDFDoc& ioDoc, const CheckOptions& options = {}) {
    StartEngine();
    const WTicketT ticket = EffectiveTicket(options);
    const umessage context = EngineContext(options);
    PDFPreflight engine(&context);
    auto report = std::make_shared<umessage>();
    SettingsBinding binding(engine.settings(), ticket, SettingsBinding::kRun);
    RunPreflight(engine, ioDoc, *report, true);
    return report;
}

} // namespace inspectorcheck
