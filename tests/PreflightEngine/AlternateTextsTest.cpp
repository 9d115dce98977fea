// Every check that words a finding in one of its description's alternate
// texts, driven to that finding over the committed descriptions: the
// record prints a real sentence, with each of its placeholders filled.
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Analyse/BOutputIntent.h"
#include "Analyse/BPageItem.h"
#include "Analyse/PlacedGraphicsChecks.h"
#include "CheckerParts.h"
#include "Checks/ProblemRecord.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileUtils.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using enginetest::Record;

namespace {

// The constructor of AlternateRun copies these files into a temporary resource tree under the
// names the job and the standards ask for, so a machine without Ghostscript's profiles at these
// paths fails in FileText.
const char* const kCMYKProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const char* const kOtherCMYKProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";
const char* const kGrayProfile = "/usr/share/color/icc/ghostscript/default_gray.icc";

// Opens in binary mode so that profile bytes arrive unaltered. A missing file is a non-fatal
// failure: the caller gets an empty string and the run goes on, so later failures of the same test
// may only be consequences of this one.
std::string FileText(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    EXPECT_TRUE(in.good()) << inPath << " is missing";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A checker over the committed descriptions, a ticket of the given fields
// whose checks are inChecks, page-box records, and the engine context. The
// job's default profiles are Ghostscript's; the standard "TestAds" holds
// ps_cmyk.icc only.
struct AlternateRun : enginetest::CheckerParts<> {
    // The order of the steps matters: the resource files are written before the standards are
    // loaded from them, the ticket is built before it is attached, and the checker comes last
    // because it is handed the context, state, boxes and settings prepared above it.
    AlternateRun(const std::string& inChecks, const std::string& inTicketFields,
                 std::vector<PageBoxRecord> inPages, const std::string& inContext = "{}")
        : CheckerParts(enginetest::CommittedDescriptions()) {
        // The name is the one the job looks for, the bytes are those of default_cmyk.icc. Checks
        // that go by file name and checks that go by profile content therefore see different
        // things here.
        resources.file("Required/Profiles/CMYK/USWebCoatedSWOP.icc", FileText(kCMYKProfile));
        resources.file("Required/Profiles/CMYK/ps_cmyk.icc", FileText(kOtherCMYKProfile));
        resources.file("Required/Profiles/Gray/20 Dot Gain.icc", FileText(kGrayProfile));
        resources.file("Required/Settings/Standards/GWGICCProfiles.json",
                       R"({"TestAds": ["ps_cmyk.icc"]})");
        standards.load(resources.locator());
        settings.setTables(&descriptions, &standards);
        settings.setResourceLocator(resources.locator());
        context = Record(inContext);
        // The ticket fields are spliced in ahead of the identifier, so a non-empty inTicketFields
        // must end with a comma. With kSizedDestination the text becomes
        // {"destinations":[...],"identifier":"t","mvs":{"checks":...}}; with an empty string the
        // identifier comes first.
        ticket = WTicketT(std::make_shared<umessage>(Record(
            "{" + inTicketFields + R"("identifier":"t","mvs":{"checks":)" + inChecks + "}}")));
        settings.attach(ticket);
        settings.setUpDestinationColour();
        // The count has to be read here, since the next line moves the vector away.
        state.pageCount = int32_t(inPages.size());
        boxes = std::make_unique<FBI>(std::move(inPages), boxSettings);
        checker = std::make_unique<enginetest::FamilyChecker>(context, file, true, state, *boxes,
                                                              settings);
    }
    // The checker was built on the settings and the boxes, so it is destroyed before the ticket is
    // detached. Left to the member destructors it would go only after detach, and so outlive the
    // ticket it was made for.
    ~AlternateRun() {
        checker.reset();
        settings.detach();
    }
};

// Sets the media box alone. All other boxes keep the defaults of PageBoxRecord, which the case for
// missing trim and bleed boxes relies on.
PageBoxRecord Page(const Rect2D& inMedia) {
    PageBoxRecord page;
    page.MediaBox = inMedia;
    return page;
}

// Media 200 x 100 with a trim box of 180 x 80 and a bleed box of 190 x 90.
PageBoxRecord BoxedPage() {
    // The boxes nest evenly: the trim box lies 10 inside the media on every side (10 + 180 = 190
    // of 200), the bleed box 5 inside it (5 + 190 = 195), which leaves a bleed of 5 around the
    // trim.
    PageBoxRecord page = Page(Rect2D(0, 0, 200, 100));
    page.TrimBox = Rect2D(10, 10, 180, 80);
    page.BleedBox = Rect2D(5, 5, 190, 90);
    return page;
}

// Every image gets the same name and placement whatever page is asked for; only pageIndex follows
// the argument.
std::shared_ptr<BImageItem> Image(int32_t inPage) {
    auto image = std::make_shared<BImageItem>(1, ustring("pages[0]/Resources/XObject/Im1"));
    image->kind = kItemImage;
    image->pageIndex = inPage;
    // Scales the unit square of an image to 50 x 50 with its corner at (100, 100), so it ends at
    // (150, 150), well inside the 595 x 842 page of the case that uses it.
    const tsu::Matrix2D placement(50, 0, 0, 50, 100, 100);
    image->SetMatrix(&placement);
    return image;
}

// Takes only the file ID from the profile, not its data. An unreadable profile is reported as a
// failure, but the intent is still returned.
std::shared_ptr<BOutputIntent> PdfxIntent(const char* inProfile) {
    auto intent = std::make_shared<BOutputIntent>();
    intent->subtype = "GTS_PDFX";
    intent->hasProfile = true;
    EXPECT_TRUE(UICCUtils::GetProfileFileID(inProfile, intent->profile.id)) << inProfile;
    return intent;
}

// Hands every part back unchanged, so a placeholder that was never filled stays in the string,
// where the test looks for it.
std::string Rendered(const ucomposed_string& inText) {
    return inText.render([](const ustring& inPart) { return inPart; }).str();
}

// One scenario: the middle four fields are the constructor arguments of AlternateRun, drive then
// provokes the findings, and alternates lists what must turn up.
struct Case {
    const char* what;
    std::string checks;
    std::string ticketFields; // each followed by a comma
    std::vector<PageBoxRecord> pages;
    std::string context;
    std::function<void(AlternateRun&)> drive;
    // The key and alternate-text number each record must come with.
    std::set<std::pair<std::string, int>> alternates;
};

// Larger than the media (200 x 100) and the trim box (180 x 80) of BoxedPage in both directions,
// so those count as too small or incorrect. The trailing comma is needed by the ticket text.
const std::string kSizedDestination =
    R"("destinations":[{"width":300,"depth":200,"bleed":[3,3,3,3]}],)";

} // namespace

TEST(AlternateTexts, EveryCheckThatAsksForOneGetsARealSentence) {
    const auto boxChecks = [](AlternateRun& r) { r.checker->CheckSize(false); };
    // Builds the driver for cases that need no preparation beyond their ticket and context. The
    // family is captured by value because the returned lambda outlives this call.
    const auto family = [](CheckFamily inFamily) {
        return [inFamily](AlternateRun& r) { r.checker->Run(inFamily); };
    };
    const Case cases[] = {
        {"boxes the fix removes",
         R"({"ArtBoxDetected":{"sev":"warn","fix":1},"BleedBoxDetected":{"sev":"warn","fix":1},
             "CropBoxDetected":{"sev":"warn","fix":1},"TrimBoxDetected":{"sev":"warn","fix":1}})",
         "",
         {[] {
             PageBoxRecord page = BoxedPage();
             page.ArtBox = Rect2D(20, 20, 50, 50);
             // Equal to the media box on purpose or not, it is still a box of its own, and the
             // case expects it to be reported.
             page.CropBox = Rect2D(0, 0, 200, 100);
             return page;
         }()},
         "{}",
         boxChecks,
         {{"ArtBoxDetected", 1},
          {"BleedBoxDetected", 1},
          {"CropBoxDetected", 1},
          {"TrimBoxDetected", 1}}},
        {"boxes the fix adds",
         R"({"MissingTrimBox":{"sev":"warn","fix":1},"MissingBleedBox":{"sev":"warn","fix":1}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         "{}",
         boxChecks,
         {{"MissingTrimBox", 1}, {"MissingBleedBox", 1}}},
        {"boxes and media the fix sets to the destination's size",
         R"({"IncorrectTrimBox":{"sev":"warn","fix":1},"IncorrectBleedBox":{"sev":"warn","fix":1},
             "MediaSmallerThanRequired":{"sev":"warn","fix":1}})",
         kSizedDestination,
         {BoxedPage()},
         "{}",
         boxChecks,
         {{"IncorrectTrimBox", 1}, {"IncorrectBleedBox", 1}, {"MediaSmallerThanRequired", 1}}},
        {"media too small",
         R"({"MediaSmallerThanRequired":{"sev":"warn"},"MediaTooSmall":{"sev":"warn","fix":1}})",
         kSizedDestination,
         {BoxedPage()},
         "{}",
         boxChecks,
         {{"MediaTooSmall", 1}}},
        {"media and crop box larger than the destination",
         R"({"MediaLargerThanRequired":{"sev":"warn","fix":1},
             "CropBoxIncorrect":{"sev":"warn","fix":1}})",
         R"("destinations":[{"width":100,"depth":50}],)",
         {[] {
             PageBoxRecord page = Page(Rect2D(0, 0, 200, 100));
             // Smaller than the media but still larger than the destination of 100 x 50, so media
             // and crop box each give their own finding.
             page.CropBox = Rect2D(10, 10, 150, 80);
             return page;
         }()},
         "{}",
         boxChecks,
         {{"MediaLargerThanRequired", 1}, {"CropBoxIncorrect", 1}}},
        {"rotation the fix removes",
         R"({"PDFRotated":{"sev":"warn","fix":1}})",
         "",
         {[] {
             PageBoxRecord page = Page(Rect2D(0, 0, 200, 100));
             page.Rotate = 90;
             return page;
         }()},
         "{}",
         boxChecks,
         {{"PDFRotated", 1}}},
        {"pages the fix splits, versions no limit accepts",
         R"({"PDFMultiPage":{"sev":"warn","fix":1},
             "PDFVersionTooHigh":{"sev":"warn","warn":1.6,"fault":0}})",
         "",
         {Page(Rect2D(0, 0, 200, 100)), Page(Rect2D(0, 0, 200, 100))},
         "{}",
         [](AlternateRun& r) {
             // 1.7 lies above both the warn limit of 1.6 and the fault limit of 0. The state is
             // changed after the checker was built but must be set before Run.
             r.state.pdfVersion = 1.7;
             r.checker->Run(CheckFamily::kDocumentLevel);
         },
         {{"PDFMultiPage", 1}, {"PDFVersionTooHigh", 1}}},
        {"a version below a fault limit of 0",
         R"({"PDFVersionTooLow":{"sev":"warn","warn":1.4,"fault":0}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         "{}",
         [](AlternateRun& r) {
             // 1.3 is below the warn limit of 1.4 but not below the fault limit of 0, so only the
             // warn limit can be the cause.
             r.state.pdfVersion = 1.3;
             r.checker->Run(CheckFamily::kDocumentLevel);
         },
         {{"PDFVersionTooLow", 1}}},
        {"the profile a fix would write is not the standard's",
         R"({"Setting_Standard":{"sev":"parameter","P":["TestAds"]},
             "PDFXOutputIntentNotRecommendedICCProfile":{"sev":"warn"},
             "Setting_ProcessProfile":{"sev":"parameter","P":["USWebCoatedSWOP.icc"]}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         "{}",
         [](AlternateRun& r) {
             // The intent in the file uses the one profile "TestAds" lists, while the job's
             // process profile, USWebCoatedSWOP.icc, is not on that list. The finding is thus
             // about the job's profile, not the file's.
             r.state.outputIntents = {PdfxIntent(kOtherCMYKProfile)};
             r.checker->Run(CheckFamily::kOutputIntent);
         },
         {{"PDFXOutputIntentNotRecommendedICCProfile", 1}}},
        {"images above a fault limit",
         R"({"TooManyImages":{"sev":"fault","fault":1}})",
         "",
         {Page(Rect2D(0, 0, 595, 842))},
         "{}",
         [](AlternateRun& r) {
             // Two images on the same page against a limit of 1.
             r.state.pageItems = {Image(0), Image(0)};
             r.checker->Run(CheckFamily::kPageItems);
         },
         {{"TooManyImages", 1}}},
        {"plate counts beyond fault limits",
         R"({"MaxPlates":{"sev":"fault","fault":2},"MinNonBlackPlates":{"sev":"fault","fault":3},
             "MaxSpotsUsed":{"sev":"fault","fault":0.5}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         "{}",
         [](AlternateRun& r) {
             // The inks are entered directly in the checker, so no page content is needed. The
             // next case enters the same ones and differs in its limits only.
             for (int flag : {0, 3, 15})
                 r.checker->InksUsedSummary()[size_t(flag)] = true;
             // One spot colour is above the limit of 0.5 set for MaxSpotsUsed.
             r.checker->NoteSpotName(ustring("Gold"));
             r.checker->Run(CheckFamily::kPlates);
         },
         {{"MaxPlates", 1}, {"MinNonBlackPlates", 1}, {"MaxSpotsUsed", 1}}},
        {"plate counts below fault limits",
         R"({"MinPlates":{"sev":"fault","fault":4},"MaxNonBlackPlates":{"sev":"fault","fault":0.5},
             "MinSpotsUsed":{"sev":"fault","fault":2}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         "{}",
         [](AlternateRun& r) {
             for (int flag : {0, 3, 15})
                 r.checker->InksUsedSummary()[size_t(flag)] = true;
             // The same single spot is now short of the 2 that MinSpotsUsed asks for.
             r.checker->NoteSpotName(ustring("Gold"));
             r.checker->Run(CheckFamily::kPlates);
         },
         {{"MinPlates", 1}, {"MaxNonBlackPlates", 1}, {"MinSpotsUsed", 1}}},
        {"local profile in place of the destinations'",
         R"({"ProfileNotSpecified":{"sev":"warn"},
             "Setting_OverrideDestinationProfiles":{"sev":"parameter","note":1}})",
         R"("destinations":[{}],)",
         {Page(Rect2D(0, 0, 200, 100))},
         "{}",
         family(CheckFamily::kProfiles),
         {{"ProfileNotSpecified", 1}}},
        {"a file name that is replaced",
         R"({"IllegalFilename":{"sev":"warn"}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         R"({"acceptName":"ad<1>?.pdf"})",
         family(CheckFamily::kStandardsBoxesFiles),
         {{"IllegalFilename", 1}}},
        {"a file name the user must change",
         R"({"IllegalFilename":{"sev":"warn"}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         R"({"acceptName":"ad<1>?.pdf","auto":false,"AllowAnyCharacter":true})",
         family(CheckFamily::kStandardsBoxesFiles),
         {{"IllegalFilename", 2}}},
        {"a layout font of a type that is not checked",
         R"({"UnknownFontTypeUsedInLayout":{"sev":"warn"}})",
         "",
         {Page(Rect2D(0, 0, 200, 100))},
         "{}",
         [](AlternateRun& r) {
             auto font = std::make_shared<BFont>(0);
             font->name = ustring("Sample Sans");
             r.state.fonts.push_back(font);
             // Reports the problem directly instead of running a family, passing the
             // alternate-text number itself. The case covers the wording of the record, not the
             // detection of such a font.
             r.checker->ReportFontProblem("UnknownFontTypeUsedInLayout", *font, font->name,
                                          PlacedGraphicsChecks::kUnknownFontTypeOverride);
         },
         {{"UnknownFontTypeUsedInLayout", PlacedGraphicsChecks::kUnknownFontTypeOverride}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh run for each case keeps records and state from leaking into the next one. The
        // pages are copied here, since the constructor moves from its own parameter.
        AlternateRun run(c.checks, c.ticketFields, c.pages, c.context);
        c.drive(run);
        std::set<std::pair<std::string, int>> found;
        for (const auto& record : run.checker->Problems().records()) {
            const int n = record->details().alternateText;
            // Zero means the record uses its ordinary text, which is outside this test.
            if (n == 0)
                continue;
            // A set, so several records with the same key and number count as one.
            found.insert({record->key().str(), n});
            const std::string sentence = Rendered(record->FormatItem());
            SCOPED_TRACE(record->key().str() + " " + std::to_string(n) + ": " + sentence);
            EXPECT_EQ(sentence.find("CANNOT GET PROBLEM TEXT"), std::string::npos);
            // Any percent sign is taken for an unfilled placeholder, so an alternate text that
            // prints a literal one would fail here as well.
            EXPECT_EQ(sentence.find('%'), std::string::npos);
            // Guards against a record that carries a number but still prints the description's
            // ordinary text.
            EXPECT_NE(record->ProblemText().text,
                      run.descriptions.find(record->key()).singleText());
            EXPECT_EQ(sentence.back(), '.');
        }
        // Checks in one direction only: each expected pair must have been found, while additional
        // pairs pass as long as their sentences met the checks above.
        for (const auto& expected : c.alternates)
            EXPECT_EQ(found.count(expected), 1u)
                << expected.first << " with alternate text " << expected.second;
    }
}
