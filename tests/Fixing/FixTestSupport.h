// What the fixer tests share: the run's settings as a small record of the
// test's own (resolved settings by key, style, profile paths, the ticket with
// the previous report), and small documents written and opened in the test.
#pragma once

#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "Analyse/PageBoxJob.h"
#include "Fixing/FixSettings.h"
#include "utils/record/umessage.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fixtest {

// One resolved setting: its fix value and the limits that are set.
struct SettingRow {
    SettingRow(const char* inKey, int32_t inFix, std::optional<double> inNote = std::nullopt,
               std::optional<double> inWarn = std::nullopt,
               std::optional<double> inFault = std::nullopt,
               std::optional<double> inIgnore = std::nullopt)
        : key(inKey), fix(inFix), note(inNote), warn(inWarn), fault(inFault), ignore(inIgnore) {}

    const char* key;
    int32_t fix;
    std::optional<double> note, warn, fault, ignore;
};

// The page-box analyser is asked nothing here.
class NoPageBoxSettings : public PageBoxSettings {
  public:
    PageBoxSetting getSetting(const ustring&) override { return PageBoxSetting(); }
    const PageBoxTicket* ticket() const override { return nullptr; }
};

class FakeFixSettings : public FixSettings {
  public:
    std::map<std::string, FixSetting> settings;
    ustring jobStyle = "process";
    UFileSpecCore processPath;
    WorkingSpacePaths workingSpaces;
    std::shared_ptr<umessage> ticketRecord;
    int32_t questions = 0;

    void add(const SettingRow& row) {
        FixSetting s;
        s.name = row.key;
        s.fix = row.fix;
        const std::optional<double>* limits[] = {&row.note, &row.warn, &row.fault, &row.ignore};
        for (int i = 0; i < 4; ++i) {
            if (limits[i]->has_value()) {
                s.limits[i] = **limits[i];
                s.limitNotSet[i] = false;
            }
        }
        settings[row.key] = s;
    }
    // The ticket of the run from its JSON text ("{}" for a ticket without a
    // previous report).
    void setTicket(const std::string& json) {
        ticketRecord = std::make_shared<umessage>();
        std::istringstream in(json);
        EXPECT_TRUE(ticketRecord->read(in)) << json;
    }

    FixSetting getSetting(const ustring& key) override {
        ++questions;
        auto found = settings.find(key.str());
        return found == settings.end() ? FixSetting() : found->second;
    }
    ustring style() const override { return jobStyle; }
    UFileSpecCore processProfilePath() const override { return processPath; }
    WorkingSpacePaths workingSpaceProfiles() override { return workingSpaces; }
    const umessage* ticket() const override { return ticketRecord.get(); }
    PageBoxSettings& pageBoxSettings() override { return mBoxes; }

  private:
    NoPageBoxSettings mBoxes;
};

// A one-page document; intents is the text of the catalog's OutputIntents
// entry (empty for none) and extra the objects from number 4 on.
inline std::string OnePagePdf(const std::string& intents = std::string(),
                              const std::vector<std::string>& extra = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R" + (intents.empty() ? "" : " /OutputIntents " + intents) +
            " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>",
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    return testpdf::BuildPdf(objects);
}

// Ghostscript's profiles, which the tests embed and name as files.
inline std::string GhostscriptProfilePath(const std::string& name) {
    return "/usr/share/color/icc/ghostscript/" + name;
}

} // namespace fixtest
