// What the colour and plate check tests share: a checks object over the
// committed problem descriptions and a profile given as JSON, over either a
// small analysis model the test builds or the model of a preflight fixture.
#pragma once

#include "../Folmarin/document_fixture.h"
#include "Analyse/AnalyseDocument.h"
#include "Analyse/BColour.h"
#include "Analyse/BColourSpace.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BPageItem.h"
#include "Analyse/FBI.h"
#include "Checks/AJobChecker.h"
#include "Checks/ColourCheckSettings.h"
#include "Document/LPdfPDFDoc.h"
#include "EngineTestSupport.h"
#include "PreflightFixtures.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "Settings/StandardsHandler.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace colourtest {

// Four process values in percent.
inline InkValueVector CMYK(double c, double m, double y, double k) {
    const auto ink = [](double percent) { return InkValue(percent * 10000); };
    return InkValueVector::FromFour(ink(c), ink(m), ink(y), ink(k));
}

inline const char* kProcessProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

// A checks object whose families the test runs one by one.
class OpenChecker : public AJobChecker {
  public:
    using AJobChecker::AJobChecker;
    void Run(CheckFamily inFamily) { RunFamily(inFamily); }
};

// The checks of one run. checksJson: the profile's "checks"; destination:
// the fields of the ticket's one destination (none when empty), which set
// the job's colour style and destination colour.
struct ColourRun {
    testsupport::LogSinkGuard quiet{nullptr};
    StandardsHandler standards;
    ACheckSettingList settings;
    WTicketT ticket;
    BDocumentStructure state;
    EnginePageBoxSettings boxSettings{settings};
    std::unique_ptr<FBI> boxes;
    std::shared_ptr<LPdfPDFDoc> doc;
    umessage context;
    UFileSpecCore file;
    std::unique_ptr<OpenChecker> checker;

    // A model the test fills, of pageCount pages.
    explicit ColourRun(const std::string& checksJson, const std::string& destination = "",
                       int32_t pageCount = 1) {
        Bind(checksJson, destination);
        state.pageCount = pageCount;
        boxes = std::make_unique<FBI>(std::vector<PageBoxRecord>(size_t(pageCount)), boxSettings);
        MakeChecker();
    }
    // The model of a fixture PDF, analysed as a check run would.
    ColourRun(const std::string& checksJson, const std::string& destination,
              const std::string& pdf) {
        Bind(checksJson, destination);
        doc = doctest::Open(pdf);
        if (!doc) {
            ADD_FAILURE() << "cannot open " << pdf;
            return;
        }
        boxes = std::make_unique<FBI>(*doc, boxSettings);
        AnalysisOptions options;
        options.processProfilePath = kProcessProfile;
        AnalyseDocument(*doc, state, options);
        MakeChecker();
    }
    ~ColourRun() { settings.detach(); }

    // The page-item walk, then the plate, rich-black and spot checks.
    void CheckAll() {
        for (CheckFamily family : {CheckFamily::kPageItems, CheckFamily::kPlates,
                                   CheckFamily::kRichBlack, CheckFamily::kSpotConsistency})
            checker->Run(family);
    }
    ColourCheckSettings Bundle() { return ResolveColourCheckSettings(settings); }

    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const auto& record : checker->Problems().records())
            if (std::find(keys.begin(), keys.end(), record->key().str()) == keys.end())
                keys.push_back(record->key().str());
        return keys;
    }
    bool Has(const std::string& inKey) const {
        const std::vector<std::string> keys = Keys();
        return std::find(keys.begin(), keys.end(), inKey) != keys.end();
    }
    const ProblemRecord* Find(const std::string& inKey) const {
        return checker->Problems().FindProblem(ustring(inKey), 0);
    }
    std::vector<std::string> Arguments(const std::string& inKey) const {
        std::vector<std::string> texts;
        if (const ProblemRecord* record = Find(inKey))
            for (const ucomposed_string& argument : record->details().arguments)
                texts.push_back(argument.text.str());
        return texts;
    }
    std::vector<std::string> Spots() const {
        std::vector<std::string> names;
        for (const ustring& name : checker->SpotNames())
            names.push_back(name.str());
        return names;
    }

    // ---- building a model ----------------------------------------------
    BColourSpace* Space(uint32_t inFamily, BColourSpace* inBase = nullptr) {
        BColourSpace* space = state.colourSpaces.Create(inFamily);
        space->base = inBase;
        return space;
    }
    BColourSpace* Spot(const char* inName, BColourSpace* inAlternate,
                       InkValueVector inValues = InkValueVector::FromFour(0, 0, 0, kFullInk)) {
        BColourSpace* space = Space(BFamily::Separation);
        space->colourantName = ustring(inName);
        space->alternate = inAlternate;
        space->alternateInkValues = inValues;
        return space;
    }
    BColour* Colour(BColourSpace* inSpace, InkValueVector inValues) {
        auto colour = std::make_shared<BColour>();
        colour->colourSpace = inSpace;
        colour->components = inValues;
        state.colours.push_back(colour);
        return colour.get();
    }
    template <class Item = BPageItem> Item* AddItem(uint32_t inKind, int32_t inPage = 0) {
        std::shared_ptr<Item> item;
        if constexpr (std::is_same_v<Item, BImageItem>)
            item = std::make_shared<BImageItem>(int32_t(state.pageItems.size()), ustring("Im1"));
        else
            item = std::make_shared<Item>();
        item->kind = inKind;
        item->pageIndex = inPage;
        state.pageItems.push_back(item);
        return item.get();
    }

  private:
    void Bind(const std::string& checksJson, const std::string& destination) {
        settings.setTables(&enginetest::CommittedTable(), &standards);
        const std::string destinations =
            destination.empty() ? "" : R"("destinations":[{)" + destination + "}],";
        ticket = WTicketT(std::make_shared<umessage>(
            enginetest::Record("{" + destinations + R"("mvs":{"checks":)" + checksJson + "}}")));
        settings.attachForQuery(ticket);
        settings.setUpDestinationColour();
    }
    void MakeChecker() {
        checker = std::make_unique<OpenChecker>(context, file, true, state, *boxes, settings);
    }
};

// The "checks" of a committed profile of tests/data/preflight.
inline std::string FixtureChecks(const std::string& inProfile) {
    preflightfixtures::Json profile;
    const std::string text =
        preflightfixtures::ReadText(preflightfixtures::ScriptFolder() + "/" + inProfile);
    EXPECT_FALSE(text.empty()) << inProfile << " is missing";
    const size_t open = text.find('{', text.find("\"checks\""));
    // The checks record runs to its matching brace.
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{')
            ++depth;
        else if (text[i] == '}' && --depth == 0)
            return text.substr(open, i - open + 1);
    }
    ADD_FAILURE() << inProfile << " has no checks";
    return "{}";
}

// The path of a fixture; fails the test when make.sh could not make them.
inline std::string FixtureFile(const std::string& inName) {
    const preflightfixtures::FixtureFolder& folder = preflightfixtures::FixtureFolder::Get();
    EXPECT_TRUE(folder.failure().empty()) << folder.failure();
    return folder.file(inName);
}

} // namespace colourtest
