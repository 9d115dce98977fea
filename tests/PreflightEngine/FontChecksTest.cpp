// The font checks: embedding and subsetting, the font technologies with the
// notes on text to be converted to outlines, the facts the analysis found
// about a font, and the same over the font fixtures as the analysis reads
// them.
#include "Analyse/BFont.h"
#include "Checks/ProblemDetails.h"
#include "ItemChecksSupport.h"
#include "Settings/CheckSettingValues.h"

#include <gtest/gtest.h>

using itemchecks::Argument;
using itemchecks::Attached;
using itemchecks::Checker;

namespace {

// These three sentences are compared word for word with the header text a check writes, so a
// change of wording there has to be repeated here. Finding replaces them with short tags to keep
// the expected lists readable.
const char* kWillOutline = "The text will be converted to outlines.";
const char* kFailedOutline = "Tessarin failed to convert the text to outline.";
const char* kEmbedFirst = "Fonts need to be embedded to be converted to outlines.";

// Every font check at warn; Type 1, Type 3 and CID TrueType text is to be
// converted to outlines.
const char* kFontChecks = R"({
    "FontSubset":{"sev":"note"},"FontNotSubset":{"sev":"note"},
    "Base14FontNotEmbedded":{"sev":"warn"},"FontNotEmbedded":{"sev":"warn"},
    "OpenTypeFontUsed":{"sev":"warn"},"FontWidthsArrayNotInSync":{"sev":"warn"},
    "Type1FontUsed":{"sev":"warn","fix":1},"MMType1FontUsed":{"sev":"warn"},
    "Type3FontUsed":{"sev":"warn","fix":1},"TrueTypeFontUsed":{"sev":"warn"},
    "CIDType0FontUsed":{"sev":"warn"},"CIDType2FontUsed":{"sev":"warn","fix":1},
    "NonSubsettedCIDFontUsed":{"sev":"warn"},"UnknownFontTypeUsed":{"sev":"warn"},
    "FontAddedForPrinterMarks":{"sev":"warn"},"Type3BitmapFontUsed":{"sev":"warn"}})";

// Adds a font to the state of the run and returns it so that a test can set further facts. The
// number passed to the constructor is the count of fonts before the insertion, so the first font
// gets 0 and the second 1. State and caller share ownership, which keeps the raw pointer given to
// Attached valid. Fonts have to be added before Run.
std::shared_ptr<BFont> Font(Checker& ioRun, const char* inName, int32_t inType, bool inEmbedded,
                            bool inSubset) {
    auto font = std::make_shared<BFont>(int32_t(ioRun.state.fonts.size()));
    font->name = inName;
    font->type = inType;
    font->embedded = inEmbedded;
    font->subset = inSubset;
    ioRun.state.fonts.push_back(font);
    return font;
}

// A finding as "key", "key sev=4" or "key [note]": the severity when it is
// not 3, the header value when there is one (the three notes by a short name).
std::string Finding(const ProblemRecord& inRecord) {
    std::string text = inRecord.key().str();
    // A check set to warn normally records 3, so that value is left out of the text; a check set
    // to note shows as "sev=2", and a warning raised by an outlining problem as "sev=4".
    if (inRecord.severity() != 3)
        text += " sev=" + std::to_string(inRecord.severity());
    // The text is empty when the check left no note. A sentence that matches none of the three is
    // printed in full, so an unexpected note shows up in the failure message instead of being
    // dropped.
    const std::string note = inRecord.details().headerValue.text.str();
    if (note == kWillOutline)
        text += " [will outline]";
    else if (note == kFailedOutline)
        text += " [outline failed]";
    else if (note == kEmbedFirst)
        text += " [embed first]";
    else if (!note.empty())
        text += " [" + note + "]";
    return text;
}

} // namespace

// Each case puts a single font into a fresh run and compares the whole list of findings, so a
// surplus finding fails the test as much as a lacking one. The order of the strings matters too:
// embedding and subsetting come before the technology of the font.
TEST(FontChecks, EachFontInTheOrderOfItsChecks) {
    // Powers of two, so that a case can combine them: kEmbedded | kSubset is 3, and 3 & kSubset is
    // 2, which converts to true. kRecheck describes the run and not the font.
    enum Flags {
        kEmbedded = 1,
        kSubset = 2,
        kOpenType = 4,
        kPrinterMarks = 8,
        kBitmap = 16,
        kRecheck = 32
    };
    struct Case {
        const char* what;
        const char* name;
        int32_t type;
        int flags;
        // In the form Finding produces. Only Type 1, Type 3 and CID TrueType have the fix switch
        // in kFontChecks, and Type 3 still gets no outlining note.
        std::vector<std::string> findings;
    } cases[] = {
        {"unembedded Helvetica whose Type 1 text is to become outlines",
         "Helvetica",
         BFont::eType1,
         0,
         {"Base14FontNotEmbedded sev=4 [embed first]", "Type1FontUsed [will outline]"}},
        {"the same in the re-check of the fixed file",
         "Helvetica",
         BFont::eType1,
         kRecheck,
         {"Base14FontNotEmbedded sev=4 [embed first]", "Type1FontUsed sev=4 [outline failed]"}},
        {"an unembedded TrueType font of a non-standard name, not to be outlined",
         "TessarinSampleSans",
         BFont::eTrueType,
         0,
         {"FontNotEmbedded", "TrueTypeFontUsed"}},
        {"Type 3 text is never outlined",
         "T3Sample",
         BFont::eType3,
         kEmbedded,
         {"FontNotSubset sev=2", "Type3FontUsed"}},
        {"a subset CID TrueType font",
         "DejaVuSans",
         BFont::eCIDFontType2,
         kEmbedded | kSubset,
         {"FontSubset sev=2", "CIDType2FontUsed [will outline]"}},
        {"a whole CID TrueType font repeats the note",
         "DejaVuSans",
         BFont::eCIDFontType2,
         kEmbedded,
         {"FontNotSubset sev=2", "CIDType2FontUsed [will outline]",
          "NonSubsettedCIDFontUsed [will outline]"}},
        {"a whole CIDFontType0 font, not to be outlined",
         "KozMin",
         BFont::eCIDFontType0,
         kEmbedded,
         {"FontNotSubset sev=2", "CIDType0FontUsed", "NonSubsettedCIDFontUsed"}},
        {"the printer-mark font is no Type 1 finding",
         "TessarinMarks",
         BFont::eType1,
         kEmbedded | kSubset | kPrinterMarks,
         {"FontSubset sev=2", "FontAddedForPrinterMarks"}},
        {"an OpenType font of a type the analysis does not name",
         "SampleOT",
         BFont::eOpenType,
         kEmbedded | kSubset | kOpenType,
         {"FontSubset sev=2", "OpenTypeFontUsed", "UnknownFontTypeUsed"}},
        {"a Type 3 bitmap font",
         "T3Bitmap",
         BFont::eType3,
         kEmbedded | kBitmap,
         {"FontNotSubset sev=2", "Type3FontUsed", "Type3BitmapFontUsed"}},
        {"a multiple-master font",
         "MMSample",
         BFont::eMMType1,
         kEmbedded | kSubset,
         {"FontSubset sev=2", "MMType1FontUsed"}},
    };
    for (const Case& c : cases) {
        // With kRecheck the third argument becomes false, as for a file that has already been
        // through the fixes. Type 1 text that is still there then counts as a failed conversion:
        // the note changes from "will outline" to "outline failed" and the severity rises from 3
        // to 4.
        Checker run(kFontChecks, "", (c.flags & kRecheck) == 0);
        auto font = Font(run, c.name, c.type, c.flags & kEmbedded, c.flags & kSubset);
        // The technology facts are set apart from the type, because a check may depend on either:
        // the OpenType sample yields OpenTypeFontUsed from this flag and UnknownFontTypeUsed from
        // its type.
        font->openType = c.flags & kOpenType;
        font->printerMarkFont = c.flags & kPrinterMarks;
        font->bitmapType3 = c.flags & kBitmap;
        run.checker->Run(CheckFamily::kFonts);

        std::vector<std::string> findings;
        for (const ProblemRecord* record : run.Findings()) {
            findings.push_back(Finding(*record));
            // Holds for every finding of the family, whichever check made it: the font name is the
            // sole argument and the font itself is attached. The key in the message tells which
            // finding of the case broke the rule.
            EXPECT_EQ(Argument(*record, 0), c.name) << c.what << ": " << record->key();
            EXPECT_EQ(record->details().arguments.size(), 1u) << c.what;
            EXPECT_TRUE(Attached(*record, font.get())) << c.what << ": " << record->key();
        }
        // Vector equality covers number, order and text at once.
        EXPECT_EQ(findings, c.findings) << c.what;
    }
}

// Width findings are merged by font name, not by font record: two records named DejaVuSerif give
// one finding with two attached objects, while DejaVuSans gets a finding of its own.
TEST(FontChecks, FontsOfOneNameShareTheirWidthsFinding) {
    Checker run(R"({"FontWidthsArrayNotInSync":{"sev":"warn"}})");
    auto first = Font(run, "DejaVuSerif", BFont::eTrueType, true, false);
    auto second = Font(run, "DejaVuSerif", BFont::eTrueType, true, false);
    auto other = Font(run, "DejaVuSans", BFont::eTrueType, true, false);
    // The list holds raw pointers, which is enough here because the shared pointers above and the
    // state keep the fonts alive.
    for (auto* font : {first.get(), second.get(), other.get()})
        font->widthsMismatch = true;
    run.checker->Run(CheckFamily::kFonts);

    const auto found = run.Of("FontWidthsArrayNotInSync");
    // Asserted rather than expected, since the lines below index both entries and would read past
    // the end of a shorter list.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(Argument(*found[0], 0), "DejaVuSerif");
    EXPECT_EQ(found[0]->objects().size(), 2u);
    // Both records have to be attached, not the first one twice; the object count alone would not
    // tell these apart.
    EXPECT_TRUE(Attached(*found[0], first.get()) && Attached(*found[0], second.get()));
    EXPECT_EQ(Argument(*found[1], 0), "DejaVuSans");
    EXPECT_TRUE(Attached(*found[1], other.get()));
}

// The font is an unembedded TrueType font, which yields exactly these two findings when the checks
// are at warn, as the table above shows. The empty record list is therefore the effect of the
// ignore severity and not of a font without faults.
TEST(FontChecks, IgnoredChecksRecordNothingAndAttachNothing) {
    Checker run(R"({"FontNotEmbedded":{"sev":"ignore"},"TrueTypeFontUsed":{"sev":"ignore"}})");
    Font(run, "TessarinSampleSans", BFont::eTrueType, false, false);
    run.checker->Run(CheckFamily::kFonts);
    EXPECT_TRUE(run.checker->Problems().records().empty());
}

TEST(FontChecks, OutliningIsRequestedByTheFixSwitchOfTheFontsTechnology) {
    // Three situations in one set: a check with the switch, a check without it, and a check that
    // is ignored but has the switch. The last one still requests outlining, so the switch is read
    // independently of the severity.
    Checker run(R"({"Type1FontUsed":{"sev":"warn","fix":1},"TrueTypeFontUsed":{"sev":"warn"},
                    "CIDType0FontUsed":{"sev":"ignore","fix":1}})");
    // A technology whose check is absent from the settings, such as eMMType1 or eCIDFontType2,
    // must answer false, and so must undefined types and a bare number such as 1000.
    struct Case {
        int32_t type;
        bool requested;
    } cases[] = {{BFont::eType1, true},         {BFont::eMMType1, false},
                 {BFont::eTrueType, false},     {BFont::eCIDFontType0, true},
                 {BFont::eCIDFontType2, false}, {BFont::eOpenType, false},
                 {BFont::eUndefined, false},    {1000, false}};
    for (const Case& c : cases) {
        // This font is never added to the state of the run; the question is answered from the font
        // passed in and the settings.
        BFont font(0);
        font.type = c.type;
        EXPECT_EQ(run.checker->IsOutliningRequested(font), c.requested) << c.type;
    }

    // The note of a setting without fix, and of no setting, is none.
    for (const char* key : {"TrueTypeFontUsed", "MMType1FontUsed"}) {
        // The first key has a setting without the switch and the second has no setting at all.
        // getSetting must give a usable object in both cases, and the header must stay empty.
        ProblemDetails details(ucomposed_string(ustring("Name")));
        run.settings.getSetting(key).AddOutliningNote(details, true);
        EXPECT_TRUE(details.headerValue.text.empty()) << key;
    }
    ProblemDetails details;
    // With the switch on, false as second argument selects the failure sentence, the one a
    // re-check shows. The sentence has no placeholders, hence the check for an empty argument
    // list.
    run.settings.getSetting("Type1FontUsed").AddOutliningNote(details, false);
    EXPECT_EQ(details.headerValue.text, kFailedOutline);
    EXPECT_TRUE(details.headerValue.arguments.empty());
}

// Covers the way from a PDF through the analysis to the findings, where the tests above set the
// facts by hand. Severities and notes are left out of the strings; the number of attached objects
// is added instead.
TEST(FontChecks, FontFixturesAsTheAnalysisReadsThem) {
    struct Case {
        const char* fixture;
        std::vector<std::string> findings; // "key: font name (objects attached)"
    } cases[] = {
        {"fonts-mixed.pdf",
         {"Base14FontNotEmbedded: Helvetica (1)", "Type1FontUsed: Helvetica (1)",
          "FontNotEmbedded: TessarinSampleSans (1)", "TrueTypeFontUsed: TessarinSampleSans (1)",
          "FontNotSubset: DejaVuSans (1)", "CIDType2FontUsed: DejaVuSans (1)",
          "NonSubsettedCIDFontUsed: DejaVuSans (1)",
          // The two fonts named DejaVuSerif share one widths finding.
          "FontNotSubset: DejaVuSerif (1)", "FontWidthsArrayNotInSync: DejaVuSerif (2)",
          "TrueTypeFontUsed: DejaVuSerif (1)", "FontNotSubset: DejaVuSerif (1)",
          "TrueTypeFontUsed: DejaVuSerif (1)",
          // A Type 3 font has no BaseFont.
          "FontNotSubset: Unnamed font #1 (1)", "Type3FontUsed: Unnamed font #1 (1)"}},
        {"fonts-urw.pdf",
         {"FontSubset: NimbusSans-Regular (1)", "Type1FontUsed: NimbusSans-Regular (1)",
          "FontSubset: NimbusRoman-Bold (1)", "Type1FontUsed: NimbusRoman-Bold (1)"}},
    };
    for (const Case& c : cases) {
        Checker run(kFontChecks);
        // The analysis has to fill the state before the checks run, as they read the fonts from
        // there.
        itemchecks::AnalyseFixture(c.fixture, run.state);
        run.checker->Run(CheckFamily::kFonts);
        std::vector<std::string> findings;
        // The count is taken after the whole run, so a shared finding shows its final number: the
        // widths finding of DejaVuSerif stands at the place of the first such font, yet already
        // reads "(2)".
        for (const ProblemRecord* record : run.Findings())
            findings.push_back(record->key().str() + ": " + Argument(*record, 0) + " (" +
                               std::to_string(record->objects().size()) + ")");
        EXPECT_EQ(findings, c.findings) << c.fixture;
    }
}
