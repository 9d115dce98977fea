// A checks object over a ticket, a check-settings profile, an engine context
// and page boxes, for the tests of the families that read the ticket: the
// committed tickets, profiles and contexts of tests/data/preflight, the
// committed problem descriptions, and the boxes of a fixture page.
#pragma once

#include "Analyse/BDocumentStructure.h"
#include "Analyse/FBI.h"
#include "CheckerParts.h"
#include "Checks/AJobChecker.h"
#include "EngineTestSupport.h"
#include "PreflightFixtures.h"
#include "Settings/BCheckSettingList.h"
#include "Settings/EnginePageBoxJob.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ticketchecks {

inline std::string DataText(const std::string& inRelative) {
    std::string text =
        preflightfixtures::ReadText(preflightfixtures::ScriptFolder() + "/" + inRelative);
    EXPECT_FALSE(text.empty()) << "tests/data/preflight/" << inRelative << " is missing";
    return text;
}

// A committed ticket of tests/data/preflight/tickets.
inline umessage Ticket(const std::string& inName) {
    return enginetest::Record(DataText("tickets/" + inName));
}

// The engine context of that name in contexts.json; an empty one (and a
// failure) when there is none.
inline umessage Context(const std::string& inName) {
    umessage file = enginetest::Record(DataText("contexts.json"));
    uint64_t count = 0;
    file.value_count("contexts", count);
    for (uint64_t i = 0; i < count; ++i) {
        umessage entry = file.message_at("contexts", i);
        if (entry.string_value("name") == ustring(inName))
            return entry.get_message("context");
    }
    ADD_FAILURE() << "contexts.json has no context " << inName;
    return umessage();
}

// The first page of the fixture as the manifest declares it: its trim box
// and media box ([x1 y1 x2 y2]).
inline PageBoxRecord FixtureFirstPage(const std::string& inFixture) {
    PageBoxRecord page;
    for (const preflightfixtures::Json& fixture : preflightfixtures::Manifest()["fixtures"].items) {
        if (fixture["name"].text != inFixture)
            continue;
        const preflightfixtures::Json& first = fixture["pages"].items.at(0);
        auto box = [](const preflightfixtures::Json& corners) {
            if (corners.items.size() != 4)
                return Rect2D::unset();
            return SoundPageBox(corners.items[0].number, corners.items[1].number,
                                corners.items[2].number, corners.items[3].number);
        };
        page.MediaBox = box(first["media"]);
        page.TrimBox = box(first["trim"]);
        page.BleedBox = box(first["bleed"]);
        return page;
    }
    ADD_FAILURE() << "fixtures.json has no fixture " << inFixture;
    return page;
}

// Lets the tests run one family.
struct TicketCheckRun : enginetest::CheckerParts<> {

    // The ticket with the profile under "mvs" is the run's effective profile.
    TicketCheckRun(umessage inTicket, const umessage& inProfile, umessage inContext,
                   std::vector<PageBoxRecord> inPages,
                   const umessage& inDescriptions = enginetest::CommittedDescriptions())
        : CheckerParts(inDescriptions) {
        context = std::move(inContext);
        settings.setTables(&descriptions, &standards);
        inTicket.erase("mvs");
        inTicket.add_message_copy("mvs", inProfile);
        ticket = WTicketT(std::make_shared<umessage>(std::move(inTicket)));
        settings.attachForQuery(ticket);
        state.pageCount = int32_t(inPages.size());
        boxes = std::make_unique<FBI>(std::move(inPages), boxSettings);
        checker = std::make_unique<enginetest::FamilyChecker>(context, file, true, state, *boxes,
                                                              settings);
    }
    ~TicketCheckRun() { settings.detach(); }
    TicketCheckRun(const TicketCheckRun&) = delete;
    TicketCheckRun& operator=(const TicketCheckRun&) = delete;

    const std::vector<std::unique_ptr<ProblemRecord>>& Records() const {
        return checker->Problems().records();
    }
};

// The profile of tests/data/preflight that sets every key of the families
// at warn, or with limits the fixtures cross.
inline const umessage& ChecksProfile() {
    static const umessage profile = enginetest::Record(DataText("checks-1.mvs"));
    return profile;
}

// A record's sentence as the user reads it, untranslated.
inline std::string Sentence(const ProblemRecord& inRecord) {
    return inRecord.FormatItem().render([](const ustring& part) { return part; }).str();
}

// What a test compares of one record.
struct Seen {
    std::string key;
    int32_t role;
    int32_t severity;
    std::string sentence;
    bool operator==(const Seen&) const = default;
};

inline void PrintTo(const Seen& inSeen, std::ostream* out) {
    *out << "{" << inSeen.key << ", role " << inSeen.role << ", sev " << inSeen.severity << ", \""
         << inSeen.sentence << "\"}";
}

inline std::vector<Seen> SeenRecords(const TicketCheckRun& inRun) {
    std::vector<Seen> seen;
    for (const auto& record : inRun.Records())
        seen.push_back(
            {record->key().str(), record->role(), record->severity(), Sentence(*record)});
    return seen;
}

} // namespace ticketchecks
