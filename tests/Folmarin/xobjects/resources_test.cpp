// Resource dictionaries: lookups with the device names and Default spaces,
// fresh names that never collide, get-or-create of direct and indirect
// sub-dictionaries, damaged entries, and inheritance through the page tree.
#include "Base/LPdfException.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "log_sink_guard.h"
#include "xobject_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using namespace xobjtest;

namespace {

std::string NameOf(const std::shared_ptr<LPdfColorSpace>& inSpace) {
    return inSpace ? PdfColorFamilyName(inSpace->GetCSType()) : "none";
}

} // namespace

TEST(Resources, EmptyOrAbsentAnswersOnlyDeviceNamesAndPattern) {
    XDoc x(WithTree({"<< >>"}));
    for (auto resources : {x.Resources(3), LPdfResources::NewResources(&x.Doc(), {}, {})}) {
        std::shared_ptr<LPdfColorSpace> space;
        const std::vector<std::pair<const char*, const char*>> cases = {
            {"DeviceGray", "DeviceGray"},
            {"G", "DeviceGray"},
            {"DeviceRGB", "DeviceRGB"},
            {"RGB", "DeviceRGB"},
            {"CMYK", "DeviceCMYK"},
            {"Pattern", "Pattern"},
            {"Cs1", "none"}};
        for (const auto& [name, family] : cases) {
            resources->FetchColorSpace(name, space);
            EXPECT_EQ(NameOf(space), family) << name;
        }
        for (PdfColorFamily f :
             {kColorSpace_DeviceGray, kColorSpace_DeviceRGB, kColorSpace_DeviceCMYK})
            EXPECT_FALSE(resources->HasDefaultColorSpace(f));
        TPdfElement<LPdfDict> dict;
        EXPECT_FALSE(resources->FetchXObject("Im0", dict));
        std::shared_ptr<LPdfFont> font;
        EXPECT_FALSE(resources->FetchFont("F1", font));
    }
}

TEST(Resources, ColourSpacesDefaultsAndDamagedEntries) {
    XDoc x(WithTree({"<< /ColorSpace << /Cs1 4 0 R /Cs3 [/ICCBased 5 0 R] /DefaultGray /DeviceGray"
                     " /DeviceRGB [/Indexed /DeviceRGB 1 9 0 R] /Bad [/Separation] >>"
                     " /ProcSet [/PDF 7 /ImageC /Text] >>",
                     "[/Separation /Spot /DeviceCMYK 6 0 R]", Stream("/N 1", ""),
                     "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>",
                     "<< >>", "<< >>", "null"}));
    // The damaged entries (a bad Separation; an Indexed lookup given by a
    // null; a ProcSet item that is no name) do not make the resources
    // unreadable. The ProcSet entry is read only when asked for (resources
    // are made for every form drawn with them), so its damage is reported
    // then.
    std::ostringstream log;
    testsupport::LogSinkGuard logSink(&log);
    auto resources = x.Resources(3);
    logSink.restore();
    EXPECT_EQ(log.str().find("procSetArray"), std::string::npos) << log.str();
    EXPECT_EQ(resources->GetProcSets(), LPdfResources::kProcSetPDF | LPdfResources::kProcSetImageC |
                                            LPdfResources::kProcSetText);
    std::shared_ptr<LPdfColorSpace> space;
    EXPECT_TRUE(resources->FetchColorSpace("Cs1", space));
    EXPECT_EQ(NameOf(space), "Separation");
    EXPECT_FALSE(resources->FetchColorSpace("Bad", space));
    EXPECT_TRUE(resources->HasDefaultColorSpace(kColorSpace_DeviceGray));
    EXPECT_TRUE(resources->FetchDefaultColorSpace(kColorSpace_DeviceGray, space));
    EXPECT_FALSE(resources->FetchDefaultColorSpace(kColorSpace_DeviceRGB, space));
    EXPECT_FALSE(resources->FetchDefaultColorSpace(kColorSpace_ICCBased, space));

    // A ColorSpace entry named DeviceRGB shadows the device space, also
    // when it cannot be built.
    EXPECT_FALSE(resources->FetchColorSpace("DeviceRGB", space) && NameOf(space) == "DeviceRGB");

    // The same object by reference: found, nothing added.
    std::shared_ptr<LPdfColorSpace> byRef;
    EXPECT_TRUE(resources->AddColorSpace(SPdfObjRef(4, 0), byRef));
    std::string name;
    EXPECT_TRUE(resources->FetchColorSpaceName(byRef, name));
    EXPECT_EQ(name, "Cs1");
    const int64_t count = resources->GetColorSpaceCount();
    // A new one takes the first free number.
    StPdfElement direct;
    ASSERT_TRUE(x.Dict(3)->GetDictWithKey("ColorSpace")->FetchElementWithKey("Cs3", direct, false));
    EXPECT_TRUE(resources->AddColorSpaceElement(direct, space));
    EXPECT_TRUE(resources->FetchColorSpaceName(space, name));
    EXPECT_EQ(name, "Cs2");
    EXPECT_EQ(resources->GetColorSpaceCount(), count + 1);
    EXPECT_TRUE(resources->GetPdfElementHandle()->GetDictWithKey("ColorSpace")->HasKey("Cs2"));

    resources->RemoveColorSpace("DefaultGray");
    EXPECT_FALSE(resources->HasDefaultColorSpace(kColorSpace_DeviceGray));
}

TEST(Resources, ColourSpacesByReferenceUseOneIndex) {
    const std::string indexed = "[/Indexed /DeviceRGB 1 <000000FFFFFF>]";
    XDoc x(WithTree({"<< /ColorSpace << /B 4 0 R /A 4 0 R /C 5 0 R /D 6 0 R /E /DeviceRGB >> >>",
                     indexed, indexed, indexed}));
    auto resources = x.Resources(3);
    std::shared_ptr<LPdfColorSpace> space;
    // Many lookups, one index.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(resources->FetchColorSpaceByRef(SPdfObjRef(4 + i % 3, 0), space));
        EXPECT_FALSE(resources->FetchColorSpaceByRef(SPdfObjRef(9, 0), space));
    }
    EXPECT_EQ(resources->GetRefIndexBuildCount(), 1);

    // Changes made beside the resources object are seen: an entry given
    // another reference, and an entry removed.
    TPdfElement<LPdfDict> spaces = x.Dict(3)->GetDictWithKey("ColorSpace");
    spaces->SetRefWithKey("C", SPdfObjRef(6, 0));
    EXPECT_FALSE(resources->FetchColorSpaceByRef(SPdfObjRef(5, 0), space));
    EXPECT_TRUE(resources->FetchColorSpaceByRef(SPdfObjRef(6, 0), space));
    resources->RemoveColorSpace("D");
    EXPECT_TRUE(resources->FetchColorSpaceByRef(SPdfObjRef(6, 0), space));
    resources->RemoveColorSpace("C");
    EXPECT_FALSE(resources->FetchColorSpaceByRef(SPdfObjRef(6, 0), space));
    // Added by reference once; asked again, found under the name given.
    ASSERT_TRUE(resources->AddColorSpace(SPdfObjRef(5, 0), space));
    std::string name;
    EXPECT_TRUE(resources->FetchColorSpaceName(space, name));
    std::shared_ptr<LPdfColorSpace> again;
    EXPECT_TRUE(resources->AddColorSpace(SPdfObjRef(5, 0), again));
    EXPECT_EQ(again, space);
    EXPECT_EQ(resources->GetColorSpaceCount(), 4);
    EXPECT_TRUE(spaces->HasKey(name));
}

TEST(Resources, NewNamesAndGetOrCreateOfDictionaries) {
    XDoc x(WithTree({
        // 3: a form without Resources; 4: resources whose Font and
        // ColorSpace are indirect; 5, 6: those dictionaries; 7: a font.
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""),
        "<< /Font 5 0 R /ColorSpace 6 0 R >>",
        "<< /F1 7 0 R /F2 7 0 R >>",
        "<< /Cs1 /DeviceRGB /Cs3 /DeviceCMYK >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "[/CalGray << /WhitePoint [1 1 1] >>]",
    }));
    auto resources = x.Resources(4);
    std::string name;
    EXPECT_TRUE(resources->AddFontName(x.Obj(7), name));
    EXPECT_EQ(name, "F3");
    EXPECT_TRUE(x.Dict(5)->HasKey("F3")); // written into the indirect dictionary
    std::shared_ptr<LPdfColorSpace> space;
    StPdfElement gray(LPdfSimpleElement::NewName(&x.Doc(), "DeviceGray"));
    EXPECT_TRUE(resources->AddColorSpaceElement(gray, space));
    EXPECT_TRUE(x.Dict(6)->HasKey("Cs2"));
    // Names go on from the last one given; each added space is found by
    // its name, and a removed name no longer answers for its space.
    const StPdfElement cal(x.Obj(8)->NewClone(&x.Doc(), nullptr, nullptr, nullptr));
    std::vector<std::shared_ptr<LPdfColorSpace>> added(3);
    for (auto& each : added)
        EXPECT_TRUE(resources->AddColorSpaceElement(cal, each));
    for (size_t i = 0; i < added.size(); ++i) {
        EXPECT_TRUE(resources->FetchColorSpaceName(added[i], name));
        EXPECT_EQ(name, "Cs" + std::to_string(4 + i));
    }
    resources->RemoveColorSpace("Cs5");
    EXPECT_FALSE(resources->FetchColorSpaceName(added[1], name));
    std::shared_ptr<LPdfColorSpace> again;
    EXPECT_TRUE(resources->AddColorSpaceElement(cal, again));
    EXPECT_TRUE(resources->FetchColorSpaceName(again, name));
    EXPECT_EQ(name, "Cs7");

    // A form without Resources: the dictionary is made in the form.
    auto form = LPdfForm::NewForm(x.Dict(3));
    EXPECT_FALSE(form->HasResources());
    EXPECT_TRUE(form->GetResources()->AddFontName(x.Obj(7), name));
    EXPECT_EQ(name, "F1");
    TPdfElement<LPdfDict> made;
    ASSERT_TRUE(x.Dict(3)->FetchDictWithKey("Resources", made));
    EXPECT_EQ(made->GetDictWithKey("Font")->GetCount(), 1);
}

TEST(Resources, FontsDirectAreNewIndirectAreShared) {
    // The standard fonts take their widths from the AFM metrics.
    InitFontFolders();
    XDoc x(WithTree(
        {"<< /Font << /F1 4 0 R /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    auto resources = x.Resources(3);
    std::shared_ptr<LPdfFont> a, b;
    ASSERT_TRUE(resources->FetchFont("F1", a));
    ASSERT_TRUE(resources->FetchFont("F1", b));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(resources->FetchFont("F2", a));
    ASSERT_TRUE(resources->FetchFont("F2", b));
    EXPECT_NE(a, b);
    std::string name;
    EXPECT_TRUE(resources->FetchNthFontName(1, name));
    EXPECT_EQ(name, "F2");
    EXPECT_FALSE(resources->FetchNthFontName(2, name));
}

TEST(Resources, PagesInheritFromThePageTree) {
    pagetest::PageTreeTest t(
        {"<< /Type /Catalog /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 9 9] /Resources << /XObject << "
         "/Im0 4 0 R >> >> >>",
         "<< /Type /Page /Parent 2 0 R >>",
         Stream("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                "x")});
    auto resources = t.Page(0).GetResources();
    ASSERT_TRUE(resources);
    TPdfElement<LPdfDict> image;
    EXPECT_TRUE(resources->FetchXObject("Im0", image));
    EXPECT_EQ(resources->GetOwner().get(), t.Dict(2).get());
}
