// What the tests over tests/data/preflight's profiles and tickets share:
// the committed files' text, the effective profile of a run (a ticket with a
// profile under "mvs"), the job's process profiles where the program finds
// its own, and the shipped standards.
#pragma once

#include "EngineTestSupport.h"
#include "Resource/Font/Common/PdfFontFolders.h"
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

// Ghostscript's CMYK and grey profiles as the job's process profiles, and
// its sRGB and grey profiles as the working spaces, under the resource names
// the program looks for; the reason when they are missing, else empty.
inline std::string PutProcessProfiles(const enginetest::TempFolder& ioResources) {
    static const std::pair<const char*, const char*> kProfiles[] = {
        {"default_cmyk.icc", "Required/Profiles/CMYK/USWebCoatedSWOP.icc"},
        {"default_gray.icc", "Required/Profiles/Gray/20 Dot Gain.icc"},
        {"srgb.icc", "Required/Profiles/RGB/sRGB.icc"},
        {"default_gray.icc", "Required/Profiles/Gray/Gray.icc"},
    };
    for (const auto& [source, target] : kProfiles) {
        std::ifstream in(std::string("/usr/share/color/icc/ghostscript/") + source,
                         std::ios::binary);
        if (!in.good())
            return "Ghostscript's profiles are needed (libgs-common)";
        std::ostringstream bytes;
        bytes << in.rdbuf();
        ioResources.file(target, bytes.str());
    }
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

// What a check run over the fixtures needs once per test process: the
// library's start-up as the program runs it (the standard fonts' metrics
// and the predefined CMaps), the shipped descriptions and standards, and the
// job's process profiles where the program finds its own.
class RunTables {
  public:
    static const RunTables& Get() {
        static const RunTables tables;
        return tables;
    }
    // Why the profiles could not be put in place; empty when they were.
    const std::string& failure() const { return mFailure; }
    ProblemDescriptionTable descriptions{enginetest::CommittedDescriptions()};
    StandardsHandler standards;
    enginetest::TempFolder resources;

  private:
    RunTables() {
        InitPdfLibrary();
        mFailure = PutProcessProfiles(resources);
        LoadShippedStandards(standards);
    }
    std::string mFailure;
};

} // namespace preflightprofiles
