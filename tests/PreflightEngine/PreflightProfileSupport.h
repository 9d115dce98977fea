// What the tests over tests/data/preflight's profiles and tickets share:
// the committed files' text, the effective profile of a run (a ticket with a
// profile under "mvs"), the job's process profiles where the program finds
// its own, and the shipped standards.
#pragma once

#include "EngineTestSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace preflightprofiles {

inline std::string DataText(const std::string& relative) {
    std::ifstream in(enginetest::SourcePath("tests/data/preflight/" + relative), std::ios::binary);
    EXPECT_TRUE(in.good()) << relative << " is missing";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The ticket with the profile under "mvs": the effective profile of a run.
inline WTicketT EffectiveProfile(const std::string& ticketName, const std::string& profileName) {
    umessage ticket = enginetest::Record(DataText("tickets/" + ticketName));
    ticket.append<umessage>("mvs", umessage_details::type_message,
                            std::make_shared<umessage>(enginetest::Record(DataText(profileName))));
    return WTicketT(std::make_shared<umessage>(ticket));
}

// Ghostscript's CMYK and grey profiles as the job's process profiles, under
// the resource names the program looks for; the reason when they are
// missing, else empty.
inline std::string PutProcessProfiles(const enginetest::TempFolder& ioResources) {
    std::ifstream cmyk("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
    std::ifstream gray("/usr/share/color/icc/ghostscript/default_gray.icc", std::ios::binary);
    if (!cmyk.good() || !gray.good())
        return "Ghostscript's profiles are needed (libgs-common)";
    std::ostringstream c, g;
    c << cmyk.rdbuf();
    g << gray.rdbuf();
    ioResources.file("Required/Profiles/CMYK/USWebCoatedSWOP.icc", c.str());
    ioResources.file("Required/Profiles/Gray/20 Dot Gain.icc", g.str());
    return std::string();
}

// The shipped standards, as the engine start-up loads them (quietly).
inline void LoadShippedStandards(StandardsHandler& ioStandards) {
    testsupport::LogSinkGuard quiet(nullptr);
    ioStandards.load([](const ustring& relative) {
        std::filesystem::path full = enginetest::SourcePath("resources/" + relative.str());
        return std::filesystem::exists(full) ? UFileSpecCore(ustring(full.string()))
                                             : UFileSpecCore();
    });
}

} // namespace preflightprofiles
