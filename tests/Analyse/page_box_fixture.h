// Fakes of the job the page-box analyser asks (settings by key and a ticket
// with boxes and printer marks), a problem list that writes each report as a
// line, and rectangles as text.
#pragma once

#include "Analyse/FBI.h"
#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace boxtest {

// "x y w h" with %g, or "unset".
inline std::string Text(const Rect2D& inBox) {
    if (inBox.is_unset())
        return "unset";
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", inBox.x, inBox.y, inBox.width, inBox.height);
    return text;
}

// A setting with a name; note and warn set when given.
inline PageBoxSetting Setting(bool inFix) {
    PageBoxSetting setting;
    setting.name = "set";
    setting.fix = inFix;
    setting.severity = 3;
    return setting;
}
inline PageBoxSetting Limits(double inNote, double inWarn) {
    PageBoxSetting setting = Setting(false);
    setting.note = inNote;
    setting.noteNotSet = false;
    setting.warn = inWarn;
    setting.warnNotSet = false;
    return setting;
}

struct Destination {
    double printerMarkOffset = 0;
    double printerMarkSize = 0;
};

class Ticket : public PageBoxTicket {
  public:
    Rect2D getTrimBox() const override { return trim; }
    Rect2D getBleedBox() const override { return bleed; }
    Rect2D getTypeAreaBox() const override { return typeArea; }
    uint64_t destinationCount() const override { return destinations.size(); }
    double printerMarkOffset(uint64_t inIndex) const override {
        return destinations.at(inIndex).printerMarkOffset;
    }
    double printerMarkSize(uint64_t inIndex) const override {
        return destinations.at(inIndex).printerMarkSize;
    }

    Rect2D trim, bleed, typeArea;
    std::vector<Destination> destinations;
};

class Settings : public PageBoxSettings {
  public:
    PageBoxSetting getSetting(const ustring& inKey) override {
        const auto found = settings.find(inKey.str());
        return found == settings.end() ? PageBoxSetting() : found->second;
    }
    const PageBoxTicket* ticket() const override { return withTicket ? &job : nullptr; }

    // Keys whose fix is requested.
    void Fix(const std::vector<std::string>& inKeys) {
        for (const std::string& key : inKeys)
            settings[key] = Setting(true);
    }

    std::map<std::string, PageBoxSetting> settings;
    Ticket job;
    bool withTicket = true;
};

// Every report as "Key x y w h", with " fixed" when the fix was applied.
class Reports : public FBI::ProblemListAccess {
  public:
    using FBI::ProblemListAccess::ProblemListAccess;
    void Report(const ustring& inKey, const Rect2D& inBox, bool inFixed) override {
        lines.push_back(inKey.str() + " " + Text(inBox) + (inFixed ? " fixed" : ""));
    }
    std::vector<std::string> lines;
};

// The analyser logs its tolerances at every construction; the box tests
// keep them out of the test output.
class QuietTest : public ::testing::Test {
  private:
    testsupport::LogSinkGuard mQuiet{nullptr};
};

inline PageBoxRecord Page(const Rect2D& inMedia) {
    PageBoxRecord page;
    page.MediaBox = inMedia;
    return page;
}

} // namespace boxtest
