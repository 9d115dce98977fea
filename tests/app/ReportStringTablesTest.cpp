// The report writers look every text up in the English tables of Resources:
// none of the lookups a report of real problem texts makes may miss.
#include "app/CommandLineReport.h"
#include "app/HtmlReport.h"

#include "log_sink_guard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace umessage_details;

namespace {

// Every text of every problem description, its singular forms of a count of
// one too, as the check report carries it.
std::vector<std::string> descriptionTexts() {
    umessage descriptions;
    // A failed read does not stop the function; it returns an empty list, and the size check in
    // the test then ends the run.
    EXPECT_TRUE(descriptions.read_file(
        UFileSpecCore(ustring(TS_SOURCE_DIR "/resources/PDFDetectableProblemDescriptions.json"))));
    std::vector<std::string> texts;
    size_t singular = 0;
    for (const auto& [key, values] : descriptions) {
        umessage description;
        if (!descriptions.get_message_at(key, 0, description))
            continue;
        umessage forms;
        // The singular forms sit in a nested message under the same field names, so one loop reads
        // both sets.
        const bool counted = description.get_message_at("singular", 0, forms);
        // Only fields named here are tested, so a new text field in the descriptions has to be
        // added to this list.
        for (const char* field :
             {"singleText", "multiTextHeader", "multiTextItem", "alternateText1", "alternateText2",
              "alternateText3", "alternateText4", "alternateText5", "alternateText6",
              "alternateText7", "alternateText8", "alternateText9", "alternateText10",
              "conflictText"}) {
            ustring text;
            if (description.get_string(field, 0, text) && !text.empty())
                texts.push_back(text.str());
            if (counted && forms.get_string(field, 0, text) && !text.empty()) {
                texts.push_back(text.str());
                ++singular;
            }
        }
    }
    // Guards against a silent gap: if the nested forms were no longer found, the plural texts
    // alone could still pass the test.
    EXPECT_GT(singular, 0u) << "no singular forms read";
    return texts;
}

void addSpace(umessage& structure, const char* family, const char* spot = nullptr) {
    auto space = std::make_shared<umessage>();
    space->add_string("family", family);
    if (spot)
        space->add_string("spot", spot);
    space->append<bool>("used", type_bool, true);
    // The family is wrapped in a string because comparing two character pointers would compare
    // addresses, not text. The three colourants are what the Tritone text at the end depends on.
    if (std::string(family) == "DeviceN")
        for (int i = 0; i < 3; ++i)
            space->append<ustring>("colourants", type_string, "Ink", true);
    if (std::string(family) == "Indexed" || std::string(family) == "ICCBased")
        space->append<int>("base", type_int, 0);
    structure.append<umessage>("colourspaces", type_message, space, true);
}

} // namespace

TEST(ReportStringTables, ReportsOfRealProblemTextsFindEveryKey) {
    const std::vector<std::string> texts = descriptionTexts();
    // Without a minimum the test would pass on an empty report, which looks up no problem texts
    // and so misses none.
    ASSERT_GT(texts.size(), 100u);
    umessage report;
    for (const std::string& text : texts) {
        // All entries share one problem name, since the text under test travels in the desc field.
        auto entry = std::make_shared<umessage>("CourierUsed");
        entry->add_string("sev", "warn");
        entry->add_string("desc", ustring::from_std_string(text));
        report.append<umessage>("problems", type_message, entry, true);
    }
    umessage structure;
    for (const char* family : {"DeviceGray", "CalGray", "DeviceRGB", "CalRGB", "DeviceCMYK", "Lab",
                               "ICCBased", "Indexed", "DeviceN", "Pattern"})
        addSpace(structure, family);
    for (const char* spot : {"All", "Cyan", "Gold"})
        addSpace(structure, "Separation", spot);
    auto image = std::make_shared<umessage>();
    image->add_string("type", "img");
    image->append<int>("dpi", type_int, 300, true);
    image->append<int>("dpi", type_int, 300, true);
    structure.append<umessage>("pageItems", type_message, image, true);
    report.add_message_copy("structure", structure);

    // The stream is declared before the guard, so it outlives the guard if the test leaves early.
    // Both writers must run while the guard is in place, or their missing keys would not reach
    // this stream.
    std::ostringstream log;
    testsupport::LogSinkGuard guard(&log);
    std::ostringstream text, html;
    writeReport(text, report, umessage(), "ad.pdf", false);
    writeHtmlReport(html, nullptr, report, "ad");
    guard.restore();
    EXPECT_EQ(log.str().find("Key missing"), std::string::npos) << log.str().substr(0, 2000);
    // Shows that the HTML writer really got as far as the colour spaces; an empty page would also
    // log no missing key.
    EXPECT_NE(html.str().find("Tritone (Ink,Ink,Ink)"), std::string::npos);
}
