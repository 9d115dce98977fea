// Form XObjects: defaults and failures of the dictionary, PieceInfo without
// LastModified, reference XObjects in the element map, the bounding box,
// the content as a command stream; the chain that refuses a form invoking
// itself; the form and image content contexts; one form reached from two
// pages.
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Gfx/FMGraphicState.h"
#include "Gfx/FMPDFCommandStream.h"
#include "Gfx/Gfx_Core/LPdfGfxAccessor.h"
#include "Gfx/Gfx_Core/SPdfFormContext.h"
#include "Gfx/Gfx_Core/SPdfImageContext.h"
#include "Gfx/Gfx_Core/SPdfPageContext.h"
#include "Resource/XObjects/LPdfElementMap.h"
#include "Resource/XObjects/LPdfFormChain.h"
#include "xobject_fixture.h"

#include <gtest/gtest.h>

using namespace xobjtest;

namespace {

// Builds the source of a form's stream object; the content may be left out for tests that look at
// the dictionary alone.
std::string Form(const std::string& inEntries, const std::string& inContent = "") {
    return Stream("/Type /XObject /Subtype /Form " + inEntries, inContent);
}

} // namespace

// The objects given to WithTree are numbered from 3, so Dict(3) is the first one listed and
// Dict(7) the last.
TEST(Form, DictionaryDefaultsAndFailures) {
    XDoc x(WithTree({
        Form(""),
        Form("/FormType 2"),
        Form("/Matrix [1 0 0]"),
        Form("/BBox [0 0 10 20] /Matrix [2 0 0 2 5 5] /XUID [1 2] /Resources << /XObject << >> >>"),
        Form("/PieceInfo << /App << /Private 1 >> >>"),
    }));
    auto plain = LPdfForm::NewForm(x.Dict(3));
    EXPECT_EQ(plain->GetFormType(), 1);
    EXPECT_TRUE(plain->GetMatrix() == tsu::Matrix2D());
    // A missing BBox is no failure at this point: it reads as a rectangle with all edges at zero.
    EXPECT_EQ(pagetest::Edges(plain->GetBBox()), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_FALSE(plain->HasResources());
    std::shared_ptr<LPdfColorSpace> space;
    // GetResources gives a usable object even when the form has none. A device space is found by
    // its name alone, while an XObject needs an entry and is not found.
    EXPECT_TRUE(plain->GetResources()->FetchColorSpace("DeviceCMYK", space));
    TPdfElement<LPdfDict> none;
    EXPECT_FALSE(plain->GetResources()->FetchXObject("X", none));

    // FormType 2 and a Matrix of three numbers both fail while the form is being made. The inner
    // error is wrapped in a parameter error, and rfind with position 0 tests that the text starts
    // with the common prefix.
    for (int n : {4, 5}) {
        const Failure failure = FailureOf([&] { LPdfForm::NewForm(x.Dict(n)); });
        EXPECT_EQ(failure.code, kPdfErrParam);
        EXPECT_EQ(failure.text.rfind("Invalid Form Dictionary (error: ", 0), 0u) << failure.text;
    }
    EXPECT_EQ(FailureOf([&] { LPdfForm::NewForm(x.Dict(4)); }).text,
              "Invalid Form Dictionary (error: mFormType != 1)");

    auto full = LPdfForm::NewForm(x.Dict(6));
    EXPECT_TRUE(full->HasResources());
    EXPECT_TRUE(full->GetMatrix() == tsu::Matrix2D(2, 0, 0, 2, 5, 5));
    EXPECT_EQ(pagetest::Edges(full->GetBBox()), (std::vector<double>{0, 0, 10, 20}));
    EXPECT_EQ(full->GetXUID()->GetCount(), 2);

    // Real files carry PieceInfo without LastModified: read, with a warning.
    elemtest::LogCapture log;
    // Declared outside the lambda so that the form outlives FailureOf and can be looked at below;
    // code 0 stands for no failure.
    std::shared_ptr<LPdfForm> piece;
    EXPECT_EQ(FailureOf([&] { piece = LPdfForm::NewForm(x.Dict(7)); }).code, 0);
    ASSERT_TRUE(piece);
    EXPECT_FALSE(piece->GetPieceInfo().IsEmpty());
    EXPECT_TRUE(piece->GetLastModified().IsEmpty());
    EXPECT_NE(log.Text().find("form has PieceInfo without LastModified"), std::string::npos)
        << log.Text();
}

TEST(Form, ReferenceXObjectsRegisterTheirFileOnce) {
    XDoc x(WithTree({Form("/Ref << /F (ad.pdf) /Page 0 >>"), Form("/Ref << /F 6 0 R >>"),
                     Form("/Ref << /F 6 0 R >>"), "<< /Type /Filespec /F (b.pdf) >>"}));
    LPdfElementMap* map = x.Doc().GetElementMap();
    ASSERT_NE(map, nullptr);
    // Starts the count at zero, so that the figure below comes from the four forms made here.
    map->Clear();
    LPdfForm::NewForm(x.Dict(3));
    LPdfForm::NewForm(x.Dict(3));
    LPdfForm::NewForm(x.Dict(4));
    LPdfForm::NewForm(x.Dict(5));
    // Object 3 names its file directly and is read twice, which gives one entry. Objects 4 and 5
    // both point to the file specification in object 6 and share the second.
    EXPECT_EQ(map->GetCount(), 2u);
}

TEST(Form, BoundingBoxAndContent) {
    XDoc x(WithTree({Form(""), Form("/BBox [1 1 2 2 9]", "0 0 1 1 re f")}));
    auto form = LPdfForm::NewForm(x.Dict(3));
    // The rectangle is given as origin and size but stored as edges: x 1 and width 3 give the
    // right edge 4, y 2 and height 4 the top edge 6.
    form->SetBBox(Rect2D(1, 2, 3, 4));
    std::vector<double> values;
    // Read from the dictionary rather than from the form, which shows that SetBBox creates the
    // missing array and writes through to the file's object.
    TPdfElement<LPdfArray> bbox = x.Dict(3)->GetArrayWithKey("BBox");
    for (int64_t i = 0; i < bbox->GetCount(); ++i) {
        double v = 0;
        bbox->FetchNumberAt(i, v);
        values.push_back(v);
    }
    EXPECT_EQ(values, (std::vector<double>{1, 2, 4, 6}));
    auto other = LPdfForm::NewForm(x.Dict(4));
    other->SetBBox(Rect2D(0, 0, 5, 5));
    EXPECT_EQ(x.Dict(4)->GetArrayWithKey("BBox")->GetCount(), 5); // items 0 to 3 replaced

    FM::PDFCommandStream commands;
    // The content "0 0 1 1 re f" is two commands, re with its four operands and f with none.
    // Removing index 1 leaves re.
    other->GetCommandStream(commands);
    EXPECT_EQ(commands.GetCount(), 2u);
    commands.RemoveCommandAt(1);
    other->SetCommandStream(commands);
    FM::PDFCommandStream again;
    // A second form made from the same dictionary reads the shortened content, so SetCommandStream
    // has changed the stream object itself and not just a copy held by the first form.
    LPdfForm::NewForm(x.Dict(4))->GetCommandStream(again);
    EXPECT_EQ(again.GetCount(), 1u);
}

// Object 3 invokes object 4 and object 4 invokes object 3. The visits are entered by hand in the
// order in which a walk over the contents would meet them.
TEST(Form, TheChainRefusesAFormThatInvokesItself) {
    XDoc x(WithTree({Form("/Resources << /XObject << /B 4 0 R >> >>", "/B Do"),
                     Form("/Resources << /XObject << /A 3 0 R >> >>", "/A Do")}));
    LPdfFormChain chain;
    // The visit enters the form when it is constructed and leaves it at the end of its scope, so
    // its lifetime must cover the walk through that form's content.
    StPdfFormVisit a(chain, x.Dict(3));
    ASSERT_TRUE(a.Entered());
    {
        StPdfFormVisit b(chain, x.Dict(4));
        ASSERT_TRUE(b.Entered());
        // Form 3 is still being visited by the outer guard, so this one is refused. A refused
        // visit adds nothing to the depth, which stays at 2.
        StPdfFormVisit backToA(chain, x.Dict(3));
        EXPECT_EQ(backToA.Result(), LPdfFormChain::EEnter::kCycle);
        EXPECT_EQ(chain.GetDepth(), 2u);
    }
    // Left: the same form may be walked again (from another page).
    StPdfFormVisit b(chain, x.Dict(4));
    EXPECT_TRUE(b.Entered());

    LPdfFormChain deep;
    std::vector<std::string> forms;
    // One form more than the limit, and all of them distinct objects, so that the last refusal is
    // due to depth and not to a cycle.
    for (size_t i = 0; i <= LPdfFormChain::kMaxDepth; ++i)
        forms.push_back(Form(""));
    XDoc many(WithTree(forms));
    // Enter is called without a guard here, so nothing is left again and the chain fills up to its
    // limit.
    for (size_t i = 0; i < LPdfFormChain::kMaxDepth; ++i)
        EXPECT_EQ(deep.Enter(many.Dict(int(i) + 3)), LPdfFormChain::EEnter::kEntered);
    EXPECT_EQ(deep.Enter(many.Dict(int(LPdfFormChain::kMaxDepth) + 3)),
              LPdfFormChain::EEnter::kTooDeep);
}

TEST(Form, ContextsOfFormsAndImages) {
    // This fixture lists the whole file, so its objects count from 1: the pages are 3 and 4, their
    // shared resources 5, the forms 6 and 7, the image 8.
    pagetest::PageTreeTest t({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 9 9] >>",
        "<< /Type /Page /Parent 2 0 R /Resources 5 0 R /StructParents 7 >>",
        "<< /Type /Page /Parent 2 0 R /Resources 5 0 R >>",
        "<< /XObject << /Fm0 6 0 R /Fm1 7 0 R /Im0 8 0 R >> >>",
        Form("/Matrix [2 0 0 2 10 0] /StructParents 3 /Resources << /ColorSpace << /Cs1 /DeviceRGB "
             ">> >>"),
        Form("/Matrix [1 0 0 1 5 5]"),
        Stream("/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
               "a"),
    });
    FM::GraphicState state;
    // XObject names are looked up in the resources pushed here; before that the state has no
    // dictionary of this page to search. A name that is not there gives an empty pointer, as
    // "Nope" shows.
    state.PushResources(t.Page(0).GetResources());
    auto form = std::dynamic_pointer_cast<LPdfForm>(state.FetchXObject("Fm0"));
    auto bare = std::dynamic_pointer_cast<LPdfForm>(state.FetchXObject("Fm1"));
    auto image = std::dynamic_pointer_cast<LPdfImage>(state.FetchXObject("Im0"));
    ASSERT_TRUE(form && bare && image);
    EXPECT_FALSE(state.FetchXObject("Nope"));

    // The outermost context has no parent. The later ones receive the address of the one before,
    // so they are declared from the outside in and are destroyed before their parents.
    SPdfPageContext page(&t.Page(0), nullptr);
    SPdfFormContext formContext(form, &page);
    SPdfFormContext bareContext(bare, &formContext);
    EXPECT_EQ(formContext.GetResources(), form->GetResources());
    EXPECT_EQ(bareContext.GetResources(), form->GetResources()); // no Resources: the parent's
    EXPECT_EQ(formContext.GetStructParents(), 3);
    // StructParents is not handed down as the resources are: the parent form has 3 and the page 7,
    // yet a form without the entry answers -1.
    EXPECT_EQ(bareContext.GetStructParents(), -1);
    tsu::Matrix2D full;
    bareContext.GetFullMatrix(full);
    EXPECT_TRUE(full == tsu::Matrix2D(2, 0, 0, 2, 15, 5)); // the parent's, then own
    auto clone = bareContext.Clone();
    EXPECT_EQ(clone->GetContextType(), SPdfFormContext::kContextForm);
    // IsContextType also accepts the more general kind, so a form context counts as a page
    // context, while GetContextType names the exact kind.
    EXPECT_TRUE(clone->IsContextType(SPdfPageContext::kContextPage));

    SPdfImageContext imageContext(image, &bareContext);
    EXPECT_EQ(imageContext.GetImage(), image.get());
    // The lookup climbs more than one step: the parent of the image context has no resources of
    // its own and answers with those of its parent.
    EXPECT_EQ(imageContext.GetResources(), form->GetResources());
    EXPECT_EQ(imageContext.Clone()->GetImage(), image.get());
    EXPECT_EQ(bareContext.GetImage(), nullptr);

    // An accessor over the form's content keeps a form context under the
    // given parent.
    std::unique_ptr<LPdfGfxAccessor> accessor = form->NewGfxAccessor(&page);
    ASSERT_TRUE(accessor && accessor->GetParentContext());
    // The page context that was passed in is not used as the direct parent; a form context stands
    // in between, so that names in the content are looked up in the form's own resources.
    EXPECT_EQ(accessor->GetParentContext()->GetContextType(), SPdfFormContext::kContextForm);
    EXPECT_EQ(accessor->GetParentContext()->GetResources(), form->GetResources());

    // The form of both pages is one object of the file.
    FM::GraphicState second;
    second.PushResources(t.Page(1).GetResources());
    // The two states were filled from different pages but reach the same element, so a change made
    // to the form through one page shows on the other.
    EXPECT_EQ(second.FetchXObject("Fm0")->GetElement().get(), form->GetElement().get());
}
