// A stand-in for the checks of a run as the placed-graphics reader sees them:
// settings from a table (or every check enabled), a colour style and a
// process profile of the test's choice, and a problem list that records
// every call in order so a test can compare the exact list raised.
#pragma once

#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BPageItem.h"
#include "Analyse/PlacedGraphicsChecks.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace placedtest {

class FakeChecks : public PlacedGraphicsChecks {
  public:
    struct Call {
        std::string what; // simple, detail, font, document, resolution
        std::string key;
        const BPageItem* item = nullptr;
        std::string detail;
        int32_t variant = 0;
        std::string highKey;
        double resolution = 0;
    };

    BDocumentStructure structure;
    // Severity by key; keys not listed have severity 3 while everyEnabled,
    // and no setting otherwise.
    std::map<std::string, int32_t, std::less<>> severities;
    bool everyEnabled = true;
    ustring style = ustring("cmyk");
    ICCProfileIdentity process;
    std::vector<Call> calls;

    BDocumentStructure& Structure() override { return structure; }
    bool SettingSeverity(std::string_view inKey, int32_t& outSeverity) const override {
        auto it = severities.find(inKey);
        if (it != severities.end()) {
            outSeverity = it->second;
            return true;
        }
        outSeverity = 3;
        return everyEnabled;
    }
    ustring ColourStyle() const override { return style; }
    ICCProfileIdentity ProcessProfile() const override { return process; }

    void ReportSimpleProblem(std::string_view inKey, BPageItem& inItem) override {
        Record("simple", inKey, &inItem);
    }
    void ReportProblem(std::string_view inKey, BPageItem& inItem,
                       const ustring& inDetail) override {
        Record("detail", inKey, &inItem, inDetail.str());
    }
    void ReportFontProblem(std::string_view inKey, BFont& inFont, const ustring& inFontName,
                           int32_t inDetailsVariant) override {
        Record("font", inKey, nullptr, inFontName.str(), inDetailsVariant, {}, inFont.number);
    }
    void ReportDocumentProblem(std::string_view inKey) override {
        Record("document", inKey, nullptr);
    }
    void CheckPlacedResolution(BPageItem& inItem, std::string_view inTooLowKey,
                               std::string_view inTooHighKey, double inResolution,
                               const ustring& inFileName) override {
        Record("resolution", inTooLowKey, &inItem, inFileName.str(), 0, inTooHighKey, inResolution);
    }

    // One line per call: items by their position in the structure's
    // page-item list ("#3"), fonts by their number ("font 2").
    std::vector<std::string> Lines() const {
        std::unordered_map<const BPageItem*, size_t> position;
        for (size_t i = 0; i < structure.pageItems.size(); ++i)
            position[structure.pageItems[i].get()] = i;
        std::vector<std::string> lines;
        lines.reserve(calls.size());
        for (const Call& c : calls) {
            std::string line = c.what + " " + c.key;
            if (c.item) {
                auto it = position.find(c.item);
                line += it == position.end() ? " #?" : " #" + std::to_string(it->second);
            }
            if (c.what == "font")
                line += " font " + std::to_string(int(c.resolution)) + " " + c.detail +
                        " variant " + std::to_string(c.variant);
            else if (c.what == "detail")
                line += " " + c.detail;
            else if (c.what == "resolution") {
                char number[32];
                std::snprintf(number, sizeof number, "%g", c.resolution);
                line += " " + c.highKey + " " + number + " " + c.detail;
            }
            lines.push_back(line);
        }
        return lines;
    }

    void Record(const char* inWhat, std::string_view inKey, const BPageItem* inItem,
                std::string inDetail = {}, int32_t inVariant = 0, std::string_view inHighKey = {},
                double inNumber = 0) {
        Call call;
        call.what = inWhat;
        call.key = std::string(inKey);
        call.item = inItem;
        call.detail = std::move(inDetail);
        call.variant = inVariant;
        call.highKey = std::string(inHighKey);
        call.resolution = inNumber; // the font number for font problems
        calls.push_back(std::move(call));
    }

    size_t Count(const std::string& inKey) const {
        size_t n = 0;
        for (const Call& c : calls)
            n += c.key == inKey;
        return n;
    }
};

} // namespace placedtest
