// The font sweep on its own: a group of contents met again under the
// resources it was walked under costs nothing, under other resources its
// names count there once, and the sweep removes from every Font dictionary
// of outlined content what no content names.
#include "Outlining/UnusedFontSweep.h"
#include "glyph_fixture.h"

#include "Element/PdfElements.h"
#include "Resource/Resources/LPdfResources.h"

using namespace glyphtest;

TEST(UnusedFontSweep, AGroupMetAgainCountsItsNamesOncePerFontDictionary) {
    Document file(PageFile(
        "BT /A 10 Tf (x) Tj ET", "/Font << /A 5 0 R /B 5 0 R >>",
        {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         analysetest::StreamObject(
             "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /Font << /C 5 0 R "
             "/D 5 0 R >> >>",
             "")}));
    ASSERT_TRUE(file.doc);
    LPdfPage* page = file.doc->GetCatalog()->GetPageAt(0);
    ASSERT_NE(page, nullptr);
    FM::GraphicState tracker;
    tracker.PushResources(page->GetResources());
    FM::PDFCommandStream commands;
    FM::GetPageCommandStream(*page, commands);

    // A group (the key may be any dictionary) whose one content names /A
    // and was outlined.
    UnusedFontSweep sweep;
    sweep.NotePage(page->GetPageDict(), tracker);
    const TPdfElement<LPdfDict> group = page->GetPageDict();
    sweep.BeginGroup(group, tracker);
    sweep.NoteContent(tracker, commands, true);
    sweep.EndGroup(true);
    for (int i = 0; i < 1000; ++i)
        sweep.RepeatGroup(group, tracker);
    EXPECT_EQ(sweep.RepeatWork(), 0);

    // Met under a form's resources: /A counts for its Font dictionary too,
    // once however often.
    StPdfElement form;
    ASSERT_TRUE(file.doc->FetchElement(SPdfObjRef(6, 0), form) && form.isStream());
    tracker.PushResources(FM::ResourcesOfContent(form.getStream()));
    for (int i = 0; i < 1000; ++i)
        sweep.RepeatGroup(group, tracker);
    EXPECT_EQ(sweep.RepeatWork(), 1);
    tracker.PopResources();
    tracker.PopResources();

    EXPECT_EQ(sweep.Sweep(*file.doc), 3);
    EXPECT_EQ(sweep.Removed(), (std::vector<std::string>{"B", "D", "C"}));
}
