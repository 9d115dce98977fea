// Annotations of a page read from a file: subtype, rectangle, flags, actions
// and the signed-signature test, and the failures of damaged dictionaries.
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Annotations/LPdfAnnotation.h"
#include "colour_fixture.h"

using colourtest::FailureOf;

// Object numbers follow the list, so the page is object 3 and entry i of its Annots is object 4 +
// i. Objects 6 and 7 are alike except for V, a signature dictionary in one and a string in the
// other, which is what the signed-field checks rest on.
TEST(Annotation, ReadsTheAnnotationsOfAPage) {
    pagetest::PageTreeTest t({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]"
        " /Annots [4 0 R 5 0 R 6 0 R 7 0 R] >>",
        "<< /Type /Annot /Subtype /Link /Rect [100 200 50 150] /A << /S /URI /URI (x) >> >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 10.5 20] /F 4 /AA << >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [1 1 2 2] /V 8 0 R >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [1 1 2 2] /V (text) >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /Contents <00> >>",
    });
    TPdfElement<LPdfArray> annots;
    ASSERT_TRUE(t.Dict(3)->FetchArrayWithKey("Annots", annots));
    std::vector<std::shared_ptr<LPdfAnnotation>> read;
    for (int64_t i = 0; i < annots->GetCount(); ++i)
        read.push_back(LPdfAnnotation::NewAnnotation(annots->GetDictAt(i)));
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[0]->GetSubtype(), "Link");
    // Rect [100 200 50 150] names its upper right corner first. The smaller of each pair becomes
    // the origin, x = min(100, 50) = 50 and y = min(200, 150) = 150, and the differences give the
    // size, 50 by 50.
    EXPECT_EQ(read[0]->GetRect().x, 50);
    EXPECT_EQ(read[0]->GetRect().y, 150);
    EXPECT_EQ(read[0]->GetRect().width, 50);
    EXPECT_EQ(read[0]->GetRect().height, 50);
    EXPECT_EQ(read[0]->GetFlags(), 0);
    EXPECT_TRUE(read[0]->HasAction());
    EXPECT_FALSE(read[0]->HasAdditionalActions());
    EXPECT_EQ(read[1]->GetFlags(), 4);
    EXPECT_EQ(read[1]->GetRect().width, 10.5);
    // An AA dictionary with nothing in it still counts as having additional actions.
    EXPECT_TRUE(read[1]->HasAdditionalActions());
    EXPECT_TRUE(read[2]->IsSignedSignatureField());
    EXPECT_FALSE(read[3]->IsSignedSignatureField());
    EXPECT_FALSE(read[0]->IsSignedSignatureField());
}

TEST(Annotation, DamagedDictionariesFail) {
    pagetest::PageTreeTest t({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [] /Count 0 >>",
        "<< /Type /Annot /Rect [0 0 1 1] >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 1] >>",
        "<< /Type /Annot /Subtype /Square /Rect [0 0 (a) 1] >>",
        "<< /Type /Annot /Subtype /Square >>",
    });
    // The missing Subtype is reported by its bare check, without the wrapping text that the
    // rectangle failures below carry.
    EXPECT_EQ(FailureOf([&] { LPdfAnnotation::NewAnnotation(t.Dict(3)); }).text,
              "!( inAnnotationDict->FetchNameWithKey( \"Subtype\", theAnnotationType ) )");
    const auto three = FailureOf([&] { LPdfAnnotation::NewAnnotation(t.Dict(4)); });
    EXPECT_EQ(PdfFourCCText(three.code), "parm");
    // Coordinates are counted from 0: with three numbers present the missing one is number 3, and
    // the string in object 5 stands at number 2.
    EXPECT_EQ(three.text, "Invalid Annotation Dictionary (error: Invalid Rect Coord 3)");
    EXPECT_EQ(FailureOf([&] { LPdfAnnotation::NewAnnotation(t.Dict(5)); }).text,
              "Invalid Annotation Dictionary (error: Invalid Rect Coord 2)");
    EXPECT_EQ(FailureOf([&] { LPdfAnnotation::NewAnnotation(t.Dict(6)); }).text,
              "Invalid Annotation Dictionary (error: !( mAnnotationDict->FetchArrayWithKey( "
              "\"Rect\", theAnnotationRectArray ) ))");
    // Until the end of the scope a failure does not throw, so the same damaged dictionary yields a
    // null pointer instead.
    StPdfThrowRefused refuse;
    EXPECT_EQ(LPdfAnnotation::NewAnnotation(t.Dict(4)), nullptr);
}
