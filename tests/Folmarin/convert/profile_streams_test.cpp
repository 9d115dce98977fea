// Profiles written into a document: ICCBased spaces (made in place or
// reused), the Lab space, and the GTS_PDFX output intent; the result
// passes qpdf --check and renders in Ghostscript.
#include "../page_tree_fixture.h"
#include "Document/LPdfCatalog.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileStreams.h"
#include "convert_fixture.h"
#include "run_program.h"

namespace profile_streams_test {

using colourtest::FailureOf;
using colourtest::Stream;
using namespace converttest;

namespace {

// Entry i of the list becomes object i + 1, so objects[6] is object 7. The extra text goes into
// the catalog dictionary, which lets a test start with an OutputIntents array.
std::vector<std::string> Objects(const std::string& inCatalogExtra = "") {
    // The page sets three components in CS0 and four in CS1. Object 5 must therefore stay a
    // three-component space and object 6 a four-component one, or the page no longer renders
    // correctly.
    const std::string content =
        "/CS0 cs 1 0 0 sc 0 0 50 50 re f /CS1 cs 0 0 0 1 sc 50 50 50 50 re f";
    return {
        /*1*/ "<< /Type /Catalog /Pages 2 0 R " + inCatalogExtra + " >>",
        /*2*/ "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        /*3*/
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /ColorSpace << /CS0 5 0 R /CS1 6 0 R >> >> >>",
        /*4*/ Stream("", content),
        /*5*/ "/DeviceRGB",
        /*6*/ "[/ICCBased 7 0 R /Extra]",
        /*7*/ Stream("/N 4", "not a profile"),
        /*8*/ "[/Lab << /WhitePoint [0.9 1 1] /Range [-10 10 -10 10] >>]",
        /*9*/ "<< /Type /OutputIntent /S /GTS_PDFX /RegistryName (http://example.org) >>",
    };
}

// Equal apart from the creation date, which is stored repaired.
bool SameProfile(const UICCUtils::ProfilePtr& inProfile, const std::string& inStored) {
    // Bytes 24 to 35 are left out of the comparison. The size is compared first, so an empty
    // result from a failed read gives false before substr(36) could throw on it.
    const std::string& bytes = UICCUtils::GetProfileData(inProfile);
    return bytes.size() == inStored.size() && bytes.substr(0, 24) == inStored.substr(0, 24) &&
           bytes.substr(36) == inStored.substr(36);
}

std::string Data(const TPdfElement<LPdfDict>& inStream) {
    std::shared_ptr<LPdfPDFStream> stream;
    // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    // After a failure the caller gets an empty string.
    EXPECT_TRUE(inStream->GetStreamPtr(stream));
    return stream ? stream->GetDecodedBytes() : std::string();
}

} // namespace

TEST(ProfileStreams, ICCBasedSpacesInPlaceAndReused) {
    pagetest::PageTreeTest pdf(Objects());
    LPdfPDFDoc& doc = pdf.Doc();
    auto rgb = LoadProfile(kRGBProfile);
    auto cmyk = LoadProfile(kCMYKProfile);

    StPdfElement name = doctest::Fetch(doc, 5);
    UICCUtils::CreateICCBasedColorSpace(&doc, rgb, name);
    // Fetched again by number, which shows that object 5 itself changed from a name to an array
    // and not just the local handle.
    StPdfElement made = doctest::Fetch(doc, 5);
    ASSERT_TRUE(made.isArray());
    TPdfElement<LPdfDict> stream;
    // Item 0 is the family name, and the profile stream is item 1.
    ASSERT_TRUE(made.getArray()->FetchStreamAt(1, stream));
    int32_t n = 0;
    std::string alternate;
    EXPECT_TRUE(stream->FetchIntWithKey("N", n));
    EXPECT_EQ(n, 3);
    EXPECT_TRUE(stream->FetchNameWithKey("Alternate", alternate));
    EXPECT_EQ(alternate, "DeviceRGB");
    EXPECT_TRUE(SameProfile(rgb, Data(stream)));

    StPdfElement existing = doctest::Fetch(doc, 6);
    // Object 7 holds text that is no profile, so the data has to be replaced while the array and
    // its reference stay.
    UICCUtils::CreateICCBasedColorSpace(&doc, cmyk, existing);
    TPdfElement<LPdfArray> array = doctest::Fetch(doc, 6).getArray();
    EXPECT_EQ(array->GetCount(), 3); // the third item stays
    SPdfObjRef ref;
    ASSERT_TRUE(array->FetchRefAt(1, ref));
    EXPECT_EQ(ref, SPdfObjRef(7, 0)); // the stream is reused
    const std::string stored = Data(doctest::Fetch(doc, 7).getStream());
    EXPECT_TRUE(SameProfile(cmyk, stored));
    // Written again: nothing changes, not even with other header flags.
    doctest::Fetch(doc, 7)->SetModified(false);
    TPdfElement<LPdfDict> again = doctest::Fetch(doc, 7).getStream();
    UICCUtils::CreateICCProfileStreamDict(&doc, cmyk, again);
    EXPECT_FALSE(doctest::Fetch(doc, 7)->IsModified());
    EXPECT_EQ(Data(again), stored);

    // Starts empty and must still be empty after the exception, so a refused profile leaves no
    // half-built space behind.
    StPdfElement labElement;
    EXPECT_EQ(FailureOf([&] {
                  UICCUtils::CreateICCBasedColorSpace(&doc, UICCUtils::CreateNewLabProfile(),
                                                      labElement);
              }).text,
              "Unknown ICC color space");
    EXPECT_TRUE(labElement.IsEmpty());
}

// A profile written over a longer stream replaces all of its data: the
// stream then holds the profile alone, and writing the same profile again
// finds it there and changes nothing.
TEST(ProfileStreams, ProfileReplacesALongerStream) {
    std::vector<std::string> objects = Objects();
    // 600 * 1024 gives 614400 bytes of filler in object 7, meant to be longer than the profile so
    // that a leftover tail would be noticed.
    objects[6] = Stream("/N 3", std::string(600 * 1024, 'x'));
    pagetest::PageTreeTest pdf(objects);
    LPdfPDFDoc& doc = pdf.Doc();
    auto rgb = LoadProfile(kRGBProfile);
    TPdfElement<LPdfDict> stream = doctest::Fetch(doc, 7).getStream();
    UICCUtils::CreateICCProfileStreamDict(&doc, rgb, stream);
    const std::string stored = Data(stream);
    // Bytes left over from the old data would make the stored size larger than that of the
    // profile.
    EXPECT_EQ(stored.size(), UICCUtils::GetProfileData(rgb).size());
    EXPECT_TRUE(SameProfile(rgb, stored));
    stream->SetModified(false);
    UICCUtils::CreateICCProfileStreamDict(&doc, rgb, stream);
    EXPECT_FALSE(stream->IsModified());
}

TEST(ProfileStreams, HeaderDateIsStoredRepaired) {
    pagetest::PageTreeTest pdf(Objects());
    std::string bytes = UICCUtils::GetProfileData(LoadProfile(kGrayProfile));
    // Each pair of 16-bit values is swapped: 0, 5, 0x07, 0xD7 here is expected back as 0x07, 0xD7,
    // 0, 5, and the other two pairs likewise.
    const uint8_t exchanged[12] = {0, 5, 0x07, 0xD7, 0, 14, 0, 9, 0, 30, 0, 12};
    std::copy(exchanged, exchanged + 12, bytes.begin() + 24);
    auto profile = UICCUtils::CreateProfileFromData(bytes);
    ASSERT_TRUE(profile);
    // An empty handle makes the call create a new stream and return it here, unlike the tests that
    // pass an existing one.
    TPdfElement<LPdfDict> stream;
    UICCUtils::CreateICCProfileStreamDict(&pdf.Doc(), profile, stream);
    const std::string stored = Data(stream);
    ASSERT_EQ(stored.size(), bytes.size());
    const uint8_t repaired[12] = {0x07, 0xD7, 0, 5, 0, 9, 0, 14, 0, 12, 0, 30};
    EXPECT_EQ(stored.substr(24, 12), std::string(repaired, repaired + 12));
    // The comparison resumes at byte 84, so bytes 36 to 83 of the header are not checked by this
    // test.
    EXPECT_EQ(stored.substr(84), bytes.substr(84));
}

// A profile without a creation date (all zero, as many free profiles have
// it) is stored byte for byte, so the document's output intent keeps the
// identifier of the profile it was given.
TEST(ProfileStreams, UnsetHeaderDateIsStoredAsItIs) {
    pagetest::PageTreeTest pdf(Objects());
    std::string bytes = UICCUtils::GetProfileData(LoadProfile(kCMYKProfile));
    // Clears the same twelve bytes, 24 to 35, that hold the date in the test above.
    std::fill(bytes.begin() + 24, bytes.begin() + 36, '\0');
    auto profile = UICCUtils::CreateProfileFromData(bytes);
    ASSERT_TRUE(profile);
    UICCUtils::SaveOutputIntent(&pdf.Doc(), profile);
    TPdfElement<LPdfArray> intents;
    TPdfElement<LPdfDict> intent, stream;
    ASSERT_TRUE(
        pdf.Doc().GetCatalog()->GetCatalogDict()->FetchArrayWithKey("OutputIntents", intents));
    ASSERT_TRUE(intents->FetchDictAt(0, intent));
    ASSERT_TRUE(intent->FetchStreamWithKey("DestOutputProfile", stream));
    const std::string stored = Data(stream);
    // Compared in full and not with SameProfile, which would skip the very bytes this test is
    // about.
    EXPECT_EQ(stored, bytes);
    // The identifier is computed from the bytes read back, so it also covers the way through the
    // document.
    EXPECT_EQ(UICCUtils::ComputeProfileID(stored), UICCUtils::GetProfileID(profile));
}

TEST(ProfileStreams, LabSpaceKeepsNothingHalfDone) {
    pagetest::PageTreeTest pdf(Objects());
    // The old space has a white point of 0.9 1 1 and a Range, so the values checked below can only
    // come from the new one.
    StPdfElement lab = doctest::Fetch(pdf.Doc(), 8);
    UICCUtils::CreateLabColorSpace(&pdf.Doc(), UICCUtils::CreateNewLabProfile(), lab);
    TPdfElement<LPdfArray> array = doctest::Fetch(pdf.Doc(), 8).getArray();
    // The family name and one attribute dictionary, with nothing appended to the old array.
    ASSERT_EQ(array->GetCount(), 2);
    TPdfElement<LPdfDict> attributes;
    ASSERT_TRUE(array->FetchDictAt(1, attributes));
    double x = 0, y = 0, z = 0;
    ASSERT_TRUE(UICCUtils::FetchCSDictXYZ(attributes, "WhitePoint", x, y, z));
    // The tolerance of 0.001 is far smaller than the distance to the old 0.9, so a white point
    // left as it was would fail.
    EXPECT_NEAR(x, 0.9642, 1e-3); // D50
    EXPECT_EQ(y, 1.0);
    EXPECT_NEAR(z, 0.8249, 1e-3);
    // Overwrites x, y and z, but only the presence of the entry is tested.
    EXPECT_TRUE(UICCUtils::FetchCSDictXYZ(attributes, "BlackPoint", x, y, z));
    // The space reads back as a Lab space.
    EXPECT_EQ(LPdfColorSpace::NewColorSpace(doctest::Fetch(pdf.Doc(), 8))->GetCSType(),
              kColorSpace_Lab);
}

// Each block opens a document of its own, because saving an intent changes the catalog that the
// next case starts from.
TEST(ProfileStreams, OutputIntents) {
    // Without OutputIntents: a direct array with one new intent.
    {
        pagetest::PageTreeTest pdf(Objects());
        UICCUtils::SaveOutputIntent(&pdf.Doc(), LoadProfile(kCMYKProfile));
        TPdfElement<LPdfArray> intents;
        ASSERT_TRUE(pdf.Catalog().GetCatalogDict()->FetchArrayWithKey("OutputIntents", intents));
        ASSERT_EQ(intents->GetCount(), 1);
        TPdfElement<LPdfDict> intent;
        ASSERT_TRUE(intents->FetchDictAt(0, intent));
        std::string text;
        EXPECT_TRUE(intent->FetchNameWithKey("S", text));
        EXPECT_EQ(text, "GTS_PDFX");
        EXPECT_TRUE(intent->FetchStringWithKey("OutputConditionIdentifier", text));
        EXPECT_EQ(text, "Custom");
        EXPECT_TRUE(intent->FetchStringWithKey("OutputCondition", text));
        // The condition text is the profile's own name, while the identifier above is the fixed
        // word Custom.
        EXPECT_EQ(text, UICCUtils::GetICCProfileName(LoadProfile(kCMYKProfile)));
        TPdfElement<LPdfDict> profile;
        ASSERT_TRUE(intent->FetchStreamWithKey("DestOutputProfile", profile));
        int32_t n = 0;
        EXPECT_TRUE(profile->FetchIntWithKey("N", n));
        EXPECT_EQ(n, 4);
    }
    // An older indirect intent is replaced in its place; a direct one is
    // updated and keeps its other entries.
    {
        pagetest::PageTreeTest pdf(Objects("/OutputIntents [9 0 R]"));
        UICCUtils::SaveOutputIntent(&pdf.Doc(), LoadProfile(kCMYKProfile));
        TPdfElement<LPdfArray> intents;
        ASSERT_TRUE(pdf.Catalog().GetCatalogDict()->FetchArrayWithKey("OutputIntents", intents));
        ASSERT_EQ(intents->GetCount(), 1);
        SPdfObjRef ref;
        // Succeeds only if the item is still a reference, so the replacement is an indirect object
        // too. With the count still at 1, it took the place of 9 0 R and was not added beside it.
        ASSERT_TRUE(intents->FetchRefAt(0, ref));
        EXPECT_NE(ref, SPdfObjRef(9, 0));
    }
    {
        // This intent is written inside the array and has no Type, so the Type found below was
        // added by the update, while RegistryName was there before.
        pagetest::PageTreeTest pdf(
            Objects("/OutputIntents [<< /S /GTS_PDFX /RegistryName (http://example.org) >>]"));
        UICCUtils::SaveOutputIntent(&pdf.Doc(), LoadProfile(kCMYKProfile));
        TPdfElement<LPdfArray> intents;
        ASSERT_TRUE(pdf.Catalog().GetCatalogDict()->FetchArrayWithKey("OutputIntents", intents));
        TPdfElement<LPdfDict> intent;
        ASSERT_TRUE(intents->FetchDictAt(0, intent));
        std::string text;
        EXPECT_TRUE(intent->FetchStringWithKey("RegistryName", text));
        EXPECT_TRUE(intent->FetchNameWithKey("Type", text));
        EXPECT_EQ(intents->GetCount(), 1);
    }
}

TEST(ProfileStreams, DocumentPassesCheckersAndRenders) {
    pagetest::PageTreeTest pdf(Objects());
    LPdfPDFDoc& doc = pdf.Doc();
    // Both spaces are rewritten before saving because the page content paints with both, so the
    // renderer has to read both embedded profiles.
    StPdfElement rgbSpace = doctest::Fetch(doc, 5);
    UICCUtils::CreateICCBasedColorSpace(&doc, LoadProfile(kRGBProfile), rgbSpace);
    StPdfElement cmykSpace = doctest::Fetch(doc, 6);
    UICCUtils::CreateICCBasedColorSpace(&doc, LoadProfile(kCMYKProfile), cmykSpace);
    UICCUtils::SaveOutputIntent(&doc, LoadProfile(kCMYKProfile));
    doctest::TempFolder folder;
    const std::string path = folder.Path("intent.pdf");
    // Must succeed before going on, since both programs below read this file.
    ASSERT_TRUE(doc.SavePDFDocAs(UFileSpecCore(path.c_str())));
    auto check = pdfroundtrip::RunProgram({"qpdf", "--check", path});
    // qpdf also exits with a nonzero code for mere warnings, so this demands a file without any.
    EXPECT_EQ(check.exitCode, 0) << check.output;
    // Batch mode without pauses keeps Ghostscript from waiting for input. At 10 dpi the page of
    // 100 points is about 14 pixels wide, which is enough to run the colour code quickly.
    auto render =
        pdfroundtrip::RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw",
                                  "-r10", "-sOutputFile=" + folder.Path("page.ppm"), path});
    EXPECT_EQ(render.exitCode, 0) << render.output;
    // Ghostscript can report an error, carry on and still exit with 0, so its output is searched
    // as well. The missing first letter lets the text match both Error and error.
    EXPECT_EQ(render.output.find("rror"), std::string::npos) << render.output;
}

} // namespace profile_streams_test
