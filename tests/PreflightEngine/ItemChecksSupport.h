// What the font and image check tests share: a checks object over a small
// analysis model and a settings list bound to a ticket whose profile the test
// writes, resolved against the committed problem descriptions; and the model
// of a preflight fixture as a check run builds it.
#pragma once

#include "../Folmarin/document_fixture.h"
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "CheckerParts.h"
#include "Checks/AJobChecker.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "PreflightFixtures.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "Settings/StandardsHandler.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace itemchecks {

using enginetest::FamilyChecker;

inline std::string ReadFile(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A checks object over `state`. checksJson is the profile's "checks";
// ticketJson further fields of the ticket, each followed by a comma. With
// processProfile the ticket is bound as a run binds it, with Ghostscript's
// default CMYK profile as the job's process profile; otherwise only for
// setting queries.
struct Checker : enginetest::CheckerParts<> {
    explicit Checker(const std::string& checksJson, const std::string& ticketJson = "",
                     bool initialRun = true, bool processProfile = false) {
        settings.setTables(&enginetest::CommittedTable(), &standards);
        ticket = WTicketT(std::make_shared<umessage>(
            enginetest::Record("{" + ticketJson + R"("mvs":{"checks":)" + checksJson + "}}")));
        if (processProfile) {
            const std::string cmyk = ReadFile("/usr/share/color/icc/ghostscript/default_cmyk.icc");
            EXPECT_FALSE(cmyk.empty()) << "Ghostscript's default_cmyk.icc is needed";
            resources.file("Required/Profiles/CMYK/USWebCoatedSWOP.icc", cmyk);
            settings.setResourceLocator(resources.locator());
            settings.attach(ticket);
        } else {
            settings.attachForQuery(ticket);
        }
        state.pageCount = 1;
        boxes = std::make_unique<FBI>(std::vector<PageBoxRecord>(1), boxSettings);
        checker =
            std::make_unique<FamilyChecker>(context, file, initialRun, state, *boxes, settings);
    }
    ~Checker() { settings.detach(); }

    // The findings in list order: group headers and limit markers left out.
    std::vector<const ProblemRecord*> Findings() const {
        std::vector<const ProblemRecord*> found;
        for (const auto& record : checker->Problems().records())
            if (record->role() == 0 || record->role() == 2)
                found.push_back(record.get());
        return found;
    }
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const ProblemRecord* record : Findings())
            keys.push_back(record->key().str());
        return keys;
    }
    // The findings of one key.
    std::vector<const ProblemRecord*> Of(const std::string& inKey) const {
        std::vector<const ProblemRecord*> found;
        for (const ProblemRecord* record : Findings())
            if (record->key().str() == inKey)
                found.push_back(record);
        return found;
    }
};

// Whether the record points at the object.
inline bool Attached(const ProblemRecord& inRecord, const void* inObject) {
    for (const auto& entry : inRecord.objects())
        if (entry.second->address() == reinterpret_cast<uintptr_t>(inObject))
            return true;
    return false;
}

// The first argument (or the header value) of a record as plain text.
inline std::string Argument(const ProblemRecord& inRecord, size_t inIndex) {
    const auto& arguments = inRecord.details().arguments;
    return inIndex < arguments.size() ? arguments[inIndex].text.str() : std::string("<none>");
}

// The analysis model of a preflight fixture, as a check run builds it.
inline void AnalyseFixture(const std::string& inName, BDocumentStructure& outState) {
    const preflightfixtures::FixtureFolder& folder = preflightfixtures::FixtureFolder::Get();
    ASSERT_TRUE(folder.failure().empty()) << folder.failure();
    testsupport::LogSinkGuard quiet(nullptr);
    // The standard fonts' metrics and the predefined CMaps, as at start-up.
    InitFontFolders();
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(folder.file(inName));
    ASSERT_TRUE(doc) << inName;
    AnalysisOptions options;
    options.processProfilePath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    AnalyseDocument(*doc, outState, options);
}

} // namespace itemchecks
