// The page-box analyser's view of the engine: settings from the bound
// list, the ticket from the bound profile.
#include "Settings/EnginePageBoxJob.h"
#include "Analyse/FBI.h"
#include "RunTestSupport.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

TEST(EnginePageBoxJob, SettingsAndTicketFollowTheBoundProfile) {
    testsupport::LogSinkGuard quiet(nullptr);
    runtest::Engine engine;
    ACheckSettingList& list = engine->settings();
    EnginePageBoxSettings settings(list);
    // Unbound: no ticket, no settings.
    EXPECT_EQ(settings.ticket(), nullptr);
    EXPECT_FALSE(settings.getSetting("PrinterMarksNotSet").HasName());

    const WTicketT profile = runtest::Profile(R"({
        "mvs":{"checks":{"Setting_PrinterMarks":{"sev":"parameter","note":4,"warn":9}}},
        "destinations":[{"printerMarkOffset":0},
                        {"printerMarkOffset":6,"printerMarkSize":12.5},
                        {"printerMarkOffset":"7"}]})");
    list.attachForQuery(profile);
    const PageBoxSetting marks = settings.getSetting("Setting_PrinterMarks");
    EXPECT_TRUE(marks.HasName());
    EXPECT_EQ(marks.severity, 6);
    EXPECT_TRUE(marks.HasNoteAndWarn());
    EXPECT_EQ(marks.note, 4);
    EXPECT_EQ(marks.warn, 9);
    EXPECT_FALSE(settings.getSetting("NoSuchKey").HasName());

    const PageBoxTicket* ticket = settings.ticket();
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->destinationCount(), 3u);
    EXPECT_EQ(ticket->printerMarkOffset(0), 0);
    EXPECT_EQ(ticket->printerMarkOffset(1), 6);  // an int
    EXPECT_EQ(ticket->printerMarkSize(1), 12.5); // a double
    EXPECT_EQ(ticket->printerMarkOffset(2), 0);  // text is no number
    EXPECT_EQ(ticket->printerMarkSize(9), 0);    // no such destination

    // The analyser takes the first non-zero size of the destinations.
    FBI boxes(std::vector<PageBoxRecord>{}, settings);
    EXPECT_EQ(boxes.PrinterMarkSize(), 12.5);
    EXPECT_EQ(boxes.PrinterMarkOffset(), 6);
    list.detach();
    EXPECT_EQ(settings.ticket(), nullptr);
}
