// The records layer of pdf-walk: colour spaces reached through images,
// shadings, forms and patterns, and fonts, counted per page; output intents
// read once; what it counts matches the records it made.
#include "../Folmarin/document_fixture.h"
#include "Analyse/BColourFamily.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/BFont.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "colour_fixtures.h"
#include "pdf_file_fixture.h"
#include "pdf_walk_records.h"

#include <gtest/gtest.h>

namespace {

// Two pages share one resource dictionary: a Separation space, an image in
// a DeviceN space, a form whose resources hold an axial shading in a Lab
// space and a Separation space, a tiling pattern whose resources name a
// font, and a font. A third page has its own resources with a DefaultCMYK
// and draws the same form.
std::string SharedResourcesFile() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 13 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 5 0 R >>",
        "<< /ColorSpace << /CS0 [/Separation /Gold /DeviceCMYK 6 0 R] >> /Font << /F1 7 0 R >>"
        " /XObject << /Im0 8 0 R /Fm0 9 0 R >> /Pattern << /P0 11 0 R >> >>",
        "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.2 0.9 0.1] /N 1 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8"
        " /ColorSpace [/DeviceN [/Cyan /Varnish] /DeviceCMYK 6 0 R] /Length 2 >>\nstream\n"
        "\x10\x20\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Shading << /Sh0"
        " 10 0 R >> /ColorSpace << /CSF [/Separation /Silver /DeviceCMYK 6 0 R] >> >>"
        " /Length 0 >>\nstream\n\nendstream",
        "<< /ShadingType 2 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>]"
        " /Coords [0 0 10 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0]"
        " /C1 [100 20 -30] /N 1 >> >>",
        "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5]"
        " /XStep 5 /YStep 5 /Resources << /Font << /F2 12 0 R >> >> /Length 0 >>\nstream\n"
        "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Times-Roman >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources << /ColorSpace"
        " << /DefaultCMYK [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] /CS1 /DeviceCMYK"
        " /CS0 [/Separation /Gold /DeviceCMYK 6 0 R] >> /XObject << /Fm0 9 0 R >> >> >>",
    };
    return analysetest::BuildPdf(objects);
}

const BColourSpace* Named(const BDocumentStructure& inStructure, const char* inName) {
    for (const auto& record : inStructure.colourSpaces)
        if (record->family == BFamily::Separation && record->colourantName.view() == inName)
            return record.get();
    return nullptr;
}

TEST(RecordsLayer, EveryPageCountsItsUsesOfSharedResources) {
    InitPdfLibrary();
    doctest::TempFolder folder;
    const std::string path = folder.Write("shared.pdf", SharedResourcesFile());
    std::shared_ptr<LPdfPDFDoc> doc = doctest::Open(path);
    ASSERT_TRUE(doc);
    BDocumentStructure structure;
    pdfwalk::Tally tally;
    pdfwalk::RecordDocument(*doc, structure, tally);
    EXPECT_TRUE(tally.failed.empty()) << tally.failed.begin()->first;

    // Gold: pages 0 and 1 through the shared dictionary; page 2 names it in
    // its own, where DefaultCMYK makes its alternate another record.
    std::vector<const BColourSpace*> golds;
    for (const auto& record : structure.colourSpaces)
        if (record->family == BFamily::Separation && record->colourantName.view() == "Gold")
            golds.push_back(record.get());
    ASSERT_EQ(golds.size(), 2u);
    EXPECT_EQ(golds[0]->useCount, 2);
    EXPECT_EQ(golds[1]->useCount, 1);
    EXPECT_NE(golds[0]->alternate, golds[1]->alternate);
    // Silver, in the form that all three pages draw: the form's entry met
    // again under page 2's DefaultCMYK is not the record met without it.
    std::vector<const BColourSpace*> silvers;
    for (const auto& record : structure.colourSpaces)
        if (record->family == BFamily::Separation && record->colourantName.view() == "Silver")
            silvers.push_back(record.get());
    ASSERT_EQ(silvers.size(), 2u);
    EXPECT_EQ(silvers[0]->useCount, 2);
    EXPECT_EQ(silvers[1]->useCount, 1);
    // Varnish comes from the DeviceN image, merged from the pending spots.
    EXPECT_NE(Named(structure, "Varnish"), nullptr);
    EXPECT_TRUE(structure.pendingSpotColourSpaces.Empty());
    size_t lab = 0, deviceN = 0;
    for (const auto& record : structure.colourSpaces) {
        lab += record->family == BFamily::Lab;
        deviceN += record->family == BFamily::DeviceN;
    }
    EXPECT_EQ(lab, 1u);     // the shading in the form
    EXPECT_EQ(deviceN, 1u); // the image
    // DeviceCMYK on page 2 has its Default space.
    bool cmykWithDefault = false;
    for (const auto& record : structure.colourSpaces)
        cmykWithDefault |= record->family == BFamily::DeviceCMYK && record->defaultSpace &&
                           record->defaultSpace->family == BFamily::CalRGB;
    EXPECT_TRUE(cmykWithDefault);
    // Fonts: the page's and the pattern's, one record each.
    ASSERT_EQ(structure.fonts.size(), 2u);
    // Pages 0 and 1: CS0, Im0, the form's Sh0 and CSF; page 2: DefaultCMYK,
    // CS1, CS0, the form's Sh0 and CSF.
    EXPECT_EQ(tally.seen["records: colour space uses"], 4 * 2 + 5);
}

TEST(RecordsLayer, CountsWhatItRecorded) {
    analysetest::ColourFixtures& fixtures = analysetest::ColourFixtures::Get();
    ASSERT_TRUE(fixtures.Ready());
    for (const char* name : {"colour_spaces.pdf", "intents.pdf", "pdfx_gs.pdf"}) {
        std::shared_ptr<LPdfPDFDoc> doc = fixtures.Open(name);
        ASSERT_TRUE(doc) << name;
        pdfwalk::Tally tally;
        pdfwalk::WalkRecordsLayer(*doc, tally);
        BDocumentStructure structure;
        pdfwalk::Tally again;
        std::shared_ptr<LPdfPDFDoc> second = fixtures.Open(name);
        pdfwalk::RecordDocument(*second, structure, again);
        EXPECT_EQ(tally.seen["records: fonts"], int64_t(structure.fonts.size())) << name;
        EXPECT_EQ(tally.seen["records: output intents"], int64_t(structure.outputIntents.size()))
            << name;
        int64_t spaces = 0;
        for (const auto& [kind, count] : tally.seen)
            if (kind.rfind("records: colour spaces ", 0) == 0)
                spaces += count;
        EXPECT_EQ(spaces, int64_t(structure.colourSpaces.Size())) << name;
    }
}

} // namespace
