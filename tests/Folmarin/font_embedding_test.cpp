// Printer marks: the Type 1 program's three parts, the embedded font, the
// registration space, and marks added to and removed from a page, checked
// with qpdf and Ghostscript.
#include "Document/LPdfCatalog.h"
#include "Gfx/FMContentAccess.h"
#include "Gfx/FMContentStreamWriter.h"
#include "Gfx/FMPDFObject.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Font/Common/LPdfFontEmbedding.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "Resource/Font/Simple/LPdfType1Font.h"
#include "Resource/Resources/LPdfResources.h"
#include "page_tree_fixture.h"
#include "run_program.h"
#include "utils/file/ResourceFolders.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using pagetest::PageTreeTest;

std::string Text(FM::PDFCommandStream& ioCommands) {
    std::ostringstream out;
    FM::writeCommandStream(out, ioCommands);
    return out.str();
}

TEST(PrinterMarkFont, ProgramSplitsIntoItsThreeParts) {
    const std::string clear = "%!PS-AdobeFont-1.0: X\ncurrentfile eexec\r\n";
    const std::string encrypted = "0123abcd\n";
    const std::string trailer = std::string(64, '0') + "\ncleartomark\n";
    const struct {
        std::string file;
        int32_t lengths[3];
    } cases[] = {
        {clear + encrypted + trailer,
         {int32_t(clear.size()), int32_t(encrypted.size()), int32_t(trailer.size())}},
        {"%!PS no eexec here at all", {25, 0, 0}},
        {clear + encrypted, {int32_t(clear.size()), int32_t(encrypted.size()), 0}},
        {clear + "12", {int32_t(clear.size()), 2, 0}},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.file);
        auto stream = LPdfPDFStream::NewEmpty(nullptr, nullptr);
        int32_t lengths[3] = {-1, -1, -1};
        ASSERT_TRUE(LPdfFontEmbedding::CopyFontFile(in, *stream, true, lengths));
        EXPECT_EQ(std::vector<int32_t>(lengths, lengths + 3),
                  std::vector<int32_t>(c.lengths, c.lengths + 3))
            << c.file;
        EXPECT_EQ(stream->GetDecodedBytes(), c.file);
    }
    std::istringstream empty("");
    int32_t lengths[3];
    EXPECT_THROW(LPdfFontEmbedding::CopyFontFile(empty, *LPdfPDFStream::NewEmpty(nullptr, nullptr),
                                                 true, lengths),
                 LPdfException);
}

TEST(PrinterMarkFont, SectionsAreLeftOutWithWhatTheyHold) {
    FM::PDFCommandStream in, out;
    // A BDC...EMC inside a section does not end it; marked content outside
    // sections stays.
    const std::string content = "/P <</MCID 0>> BDC 0 0 m EMC /MaravelPrinterMarks BMC "
                                "/Span <</A 1>> BDC 1 1 m EMC /X BMC EMC 2 2 m EMC 3 3 m";
    PageTreeTest pdf({"<< /Type /Catalog /Pages 2 0 R >>",
                      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>",
                      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream"});
    FM::GetPageCommandStream(pdf.Page(0), in);
    LPdfFontEmbedding::CopyWithoutPrinterMarks(in, out);
    EXPECT_EQ(Text(out), "/P <</MCID 0 >> BDC\n0 0 m\nEMC\n3 3 m\n");
}

class PrinterMarks : public ::testing::Test {
  protected:
    PrinterMarks()
        : mPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
                "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /BleedBox [10 10 190 190]"
                " /Resources << /ColorSpace << /Reg [/Separation /All /DeviceCMYK"
                " << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [1 1 1 1] /N 1 >>] >> >> >>",
                "<< /Length 30 >>\nstream\nq q 0 0 1 rg 20 20 50 50 re f\nendstream"}) {
        InitFontFolders();
    }
    std::string PageContent() {
        FM::PDFCommandStream commands;
        FM::GetPageCommandStream(mPdf.Page(0), commands);
        return Text(commands);
    }
    PageTreeTest mPdf;
    doctest::TempFolder mFolder;
};

TEST_F(PrinterMarks, AddedTwiceReplacedThenRemoved) {
    const UFileSpecCore fontFile =
        find_localised_resource("Required/Font/PrinterMarks/PrinterMarks.pfa");
    ASSERT_TRUE(fontFile.exists());
    LPdfPDFDoc& doc = mPdf.Doc();
    LPdfFontEmbedding embedding(&doc);
    TPdfElement<LPdfDict> font;
    embedding.CreateType1FontDictionary(fontFile, font);
    ASSERT_FALSE(font.IsEmpty());
    font->SetRealWithKey(kPrinterMarkFontKey, 1.0);
    TPdfElement<LPdfArray> registration;
    embedding.CreateRegistrationSpaceDictionary(registration);

    // The font reads back as a Type 1 font with its own metrics.
    auto made = std::dynamic_pointer_cast<LPdfType1Font>(
        doc.GetFontManager()->FetchCreateFont(font->GetObjectRef()));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetBaseFont(), "SUBSET+NimbusSans-Regular");
    EXPECT_EQ(made->GetGlyphWidth('A'), 667);
    EXPECT_EQ(made->GetGlyphWidth(0x8E), 556); // eacute in MacRomanEncoding
    EXPECT_TRUE(made->CanOpenFontProgram());
    const LPdfFontDescriptor* descriptor = made->GetFontDescriptor();
    EXPECT_NEAR(descriptor->GetCapHeight(), 729, 1); // the top of H, not the line height
    EXPECT_GT(descriptor->GetStemV(), 50);
    EXPECT_LT(descriptor->GetStemV(), 120);

    for (int round = 0; round < 2; ++round) {
        FM::PDFCommandStream marks;
        marks.AddCommand("BT");
        marks.AddCommandWithTwoObjects("Tf", FM::PDFName::New("Any"), FM::PDFNumber::NewInteger(8));
        marks.AddCommandWithTwoNumbers("Td", 12, 2);
        marks.AddCommandWithObject("Tj", FM::PDFString::New("(Mark)"));
        marks.AddCommand("ET");
        embedding.AddPrinterMarks(0, font, marks, registration);
    }
    // The second round dropped the first marks and wrapped the page again;
    // the two unmatched q of the page are closed before the marks.
    const std::string page =
        "q\n10 10 180 180 re\nW\nn\nq\n10 10 180 180 re\nW\nn\nq\nq\n0 0 1 rg\n"
        "20 20 50 50 re\nf\nQ\nQ\nQ\nQ\n";
    const std::string content = PageContent();
    EXPECT_EQ(content,
              page + "/MaravelPrinterMarks BMC\nq\n/Reg cs\n1 scn\n/Reg CS\n1 SCN\nBT\n/F1 8 Tf\n"
                     "12 2 Td\n(Mark) Tj\nET\nQ\nEMC\n");
    TPdfElement<LPdfDict> fonts;
    ASSERT_TRUE(
        mPdf.Page(0).GetResources()->GetPdfElementHandle()->FetchDictWithKey("Font", fonts));
    EXPECT_EQ(fonts->GetCount(), 1);

    const std::string marked = mFolder.Path("marked.pdf");
    ASSERT_TRUE(doc.SavePDFDocAs(UFileSpecCore(marked.c_str())));
    auto check = pdfroundtrip::RunProgram({"qpdf", "--check", marked});
    EXPECT_EQ(check.exitCode, 0) << check.output;
    auto text = pdfroundtrip::RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER",
                                          "-sDEVICE=txtwrite", "-sOutputFile=-", marked});
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_NE(text.output.find("Mark"), std::string::npos) << text.output;

    embedding.RemovePrinterMarksFromPage(0);
    EXPECT_EQ(PageContent(), page);
}

TEST_F(PrinterMarks, BlackWithoutRegistrationSpace) {
    LPdfFontEmbedding embedding(&mPdf.Doc());
    TPdfElement<LPdfDict> font;
    embedding.CreateType1FontDictionary(
        find_localised_resource("Required/Font/PrinterMarks/PrinterMarks.pfa"), font);
    FM::PDFCommandStream marks;
    marks.AddCommandWithFourNumbers("re", 0, 0, 5, 5);
    marks.AddCommand("f");
    embedding.AddPrinterMarks(0, font, marks, {});
    const std::string content = PageContent();
    EXPECT_NE(
        content.find("/MaravelPrinterMarks BMC\nq\n/DeviceGray cs\n0 sc\n/DeviceGray CS\n0 SC\n"
                     "0 0 5 5 re\nf\nQ\nEMC\n"),
        std::string::npos)
        << content;
    EXPECT_THROW(embedding.CreateType1FontDictionary(UFileSpecCore("/nonexistent/font.pfa"), font),
                 LPdfException);
}

} // namespace
