// Output managers and the special-colour manager: which space a source is
// assigned to, and converted special spaces written once and shared.
#include "Resource/Color/Color_Utility/UPdfICCProfileManager.h"
#include "convert_fixture.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

using colourtest::ColourDoc;
using namespace converttest;

namespace {

// The strings become objects 3, 4, 5 and so on in the order listed, and the tests fetch them by
// number with t.Space(n). A new entry belongs at the end: inserted earlier, it would shift the
// later numbers and break the reference 8 0 R in the DeviceN space.
std::vector<std::string> Objects() {
    return {
        /*3*/ "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",
        /*4*/ "[/Indexed /DeviceRGB 1 <FFFFFF000000>]",
        /*5*/ "[/Pattern /DeviceRGB]",
        /*6*/ "[/Pattern /DeviceRGB]",
        /*7*/ "[/DeviceN [/A /B] /DeviceRGB 8 0 R]",
        /*8*/
        colourtest::Stream("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                           "{ pop dup dup }"),
    };
}

} // namespace

TEST(OutputManager, GreyManagerAssignments) {
    ColourDoc t(Objects());
    auto cmyk = LPdfColorSpace::NewDeviceCMYK(&t.Doc());
    auto profile = LoadProfile(kCMYKProfile);
    // The manager gets the one space and profile that the checks below expect back as the same
    // pointers, since comparing shared pointers compares identity and not content.
    LPdfICCGrayColorOutputManager manager(&t.Doc(), cmyk, profile);
    std::shared_ptr<LPdfColorSpace> out;
    UICCUtils::ProfilePtr extra;
    // A CalGray source is assigned plain DeviceGray and no profile, although the manager itself
    // holds a CMYK one.
    ASSERT_TRUE(manager.FetchColorSpaceForAssignment(t.Space(3), nullptr, out, &extra));
    EXPECT_EQ(out->GetCSType(), kColorSpace_DeviceGray);
    EXPECT_FALSE(extra);
    ASSERT_TRUE(manager.FetchColorSpaceForAssignment(LPdfColorSpace::NewDeviceCMYK(&t.Doc()),
                                                     nullptr, out, &extra));
    EXPECT_EQ(out, cmyk);
    EXPECT_EQ(extra, profile);
    // The Indexed space is assigned by its base, DeviceRGB. Because extra still holds the CMYK
    // profile from the call before, the null check shows that the manager clears it.
    ASSERT_TRUE(manager.FetchColorSpaceForAssignment(t.Space(4), nullptr, out, &extra));
    EXPECT_EQ(out->GetCSType(), kColorSpace_DeviceRGB);
    EXPECT_FALSE(extra);
    // Assignment needs a source and fails on null, whereas output below succeeds without one
    // because its answer does not depend on the source.
    EXPECT_FALSE(manager.FetchColorSpaceForAssignment(nullptr, nullptr, out, &extra));
    // Output and conversion: the same space and profile for every source.
    ASSERT_TRUE(manager.FetchColorSpaceForOutput(nullptr, nullptr, out, &extra));
    EXPECT_EQ(out, cmyk);
    ASSERT_TRUE(manager.FetchColorSpaceForConversion(t.Space(3), nullptr, out, nullptr));
    EXPECT_EQ(out, cmyk);
    // Without a space of its own the manager has nothing to hand out, so even a valid source
    // fails.
    LPdfICCGrayColorOutputManager empty(&t.Doc(), nullptr, nullptr);
    EXPECT_FALSE(empty.FetchColorSpaceForOutput(t.Space(3), nullptr, out, nullptr));
}

TEST(OutputManager, SpecialSpacesAreWrittenOnceAndShared) {
    ColourDoc t(Objects());
    auto converter = CMYKConverter(t.Doc());
    std::shared_ptr<LPdfColorSpace> input, output, desired, again, other;
    // Taken before the first conversion, so that the difference counts just the objects which that
    // conversion adds to the document.
    const int32_t before = t.Doc().GetObjectCount();
    ASSERT_TRUE(
        converter->FetchColorSpaceForConversion(t.Space(5), nullptr, input, output, desired));
    // Three spaces come back. The one to write is still a Pattern space, now based on CMYK, while
    // the output space is the plain process space that colour values are converted to.
    EXPECT_EQ(desired->GetCSType(), kColorSpace_Pattern);
    EXPECT_EQ(desired->GetBaseCSType(), kColorSpace_DeviceCMYK);
    EXPECT_EQ(output->GetCSType(), kColorSpace_DeviceCMYK);
    EXPECT_EQ(t.Doc().GetObjectCount(), before + 1);
    ASSERT_TRUE(converter->FetchColorSpaceForConversion(t.Space(5), nullptr, input, output, again));
    // The second request must return the very same object; an equal copy would fail here.
    EXPECT_EQ(again, desired);
    // The source space is untouched.
    EXPECT_EQ(t.Space(5)->GetBaseCSType(), kColorSpace_DeviceRGB);
    // A DeviceN space keeps its colorants, its alternate becomes CMYK; with
    // DeviceN to process it resolves through its alternate instead.
    ASSERT_TRUE(converter->FetchColorSpaceForOutput(t.Space(7), nullptr, input, output, other));
    EXPECT_EQ(other->GetCSType(), kColorSpace_DeviceN);
    EXPECT_EQ(other->GetBaseCSType(), kColorSpace_DeviceCMYK);
    // The same DeviceN source was converted just before, so this also shows that the switch wins
    // over an earlier result.
    converter->SetDeviceNToProcess(true);
    ASSERT_TRUE(converter->FetchColorSpaceForOutput(t.Space(7), nullptr, input, output, other));
    EXPECT_EQ(other->GetCSType(), kColorSpace_DeviceCMYK);
}

TEST(ConverterHelpers, SoftMaskAndJPEGEligibility) {
    // Object 5 is an empty dictionary and serves two checks: as the target of the /SMask in object
    // 4, where its mere presence counts as a mask, and as a dictionary without that entry.
    ColourDoc t({"<< /SMask /None >>", "<< /SMask 5 0 R >>", "<< >>"});
    EXPECT_FALSE(HasSoftMask(t.Obj(3).getDict()));
    EXPECT_TRUE(HasSoftMask(t.Obj(4).getDict()));
    EXPECT_FALSE(HasSoftMask(t.Obj(5).getDict()));
    EXPECT_TRUE(IsJPEGEligible(kColorSpace_DeviceCMYK, 4, 8));
    // Indexed samples are table positions, which lossy coding would turn into unrelated colours,
    // so they are refused even at 8 bits.
    EXPECT_FALSE(IsJPEGEligible(kColorSpace_Indexed, 1, 8));
    EXPECT_FALSE(IsJPEGEligible(kColorSpace_DeviceRGB, 3, 16));
    EXPECT_FALSE(IsJPEGEligible(kColorSpace_DeviceN, 5, 8));
}

TEST(ICCProfileManager, EntriesMayCallTheRegistryWhileTheyAreTold) {
    // Entry "test a" removes itself and "test b" when told, and counts the
    // entries left; "test b", removed meanwhile, is still told, and only
    // then destroyed. Its destructor calls the registry too.
    struct Log {
        std::string text;
    };
    struct Remover : UPdfICCProfileEntry {
        explicit Remover(Log& ioLog) : log(ioLog) {}
        void DocumentClosed(LPdfPDFDoc*) override {
            auto& manager = UPdfICCProfileManager::GetInstance();
            // Adding a null entry under a name removes it. This call takes out the entry that is
            // running, so the registry has to keep the object alive until the method returns: log
            // is still used below.
            manager.AddEntry(ustring("test a"), nullptr);
            manager.AddEntry(ustring("test b"), nullptr);
            log.text += "a(" + std::to_string(manager.GetEntryCount()) + ")";
        }
        Log& log;
    };
    struct Removed : UPdfICCProfileEntry {
        explicit Removed(Log& ioLog) : log(ioLog) {}
        ~Removed() override {
            // Logging the count from the destructor puts the moment of destruction into the text
            // and calls the registry once more at that moment.
            log.text +=
                "~b(" + std::to_string(UPdfICCProfileManager::GetInstance().GetEntryCount()) + ")";
        }
        void DocumentClosed(LPdfPDFDoc*) override { log.text += "b"; }
        Log& log;
    };
    // Shared with the thread, because the entries hold references to this log and a stuck thread
    // would outlive the test body.
    auto log = std::make_shared<Log>();
    auto& manager = UPdfICCProfileManager::GetInstance();
    manager.AddEntry(ustring("test a"), std::make_unique<Remover>(*log));
    manager.AddEntry(ustring("test b"), std::make_unique<Removed>(*log));
    // On a thread of its own, so that a registry that calls its entries
    // under its lock fails the test instead of hanging it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // Detached, since joining a blocked thread would hang the test as well. The promise is
    // fulfilled only after the notification has returned, by which time the removed entries must
    // be destroyed.
    std::thread([done, log] {
        UPdfICCProfileManager::GetInstance().NotifyDocumentClosed(nullptr);
        done->set_value();
    }).detach();
    // On a timeout the assertion leaves the test before the log is read, so it never reads text
    // that the thread may still be writing.
    ASSERT_EQ(finished.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "an entry that calls the registry waits for it forever";
    EXPECT_EQ(log->text, "a(0)b~b(0)");
    // The registry is shared by the whole process, so this and the zeros in the log hold only if
    // other tests remove their entries too.
    EXPECT_EQ(manager.GetEntryCount(), 0u);
}

TEST(ICCProfileManager, EntriesHearOfClosedDocumentsInNameOrder) {
    struct Entry : UPdfICCProfileEntry {
        Entry(std::string& ioLog, std::string inName) : log(ioLog), name(std::move(inName)) {}
        void DocumentClosed(LPdfPDFDoc*) override { log += name; }
        std::string& log;
        std::string name;
    };
    std::string log;
    auto& manager = UPdfICCProfileManager::GetInstance();
    // Added in the order b, a, so that the expected "ab" cannot come from the order of insertion.
    manager.AddEntry(ustring("test b"), std::make_unique<Entry>(log, "b"));
    manager.AddEntry(ustring("test a"), std::make_unique<Entry>(log, "a"));
    manager.NotifyDocumentClosed(nullptr);
    EXPECT_EQ(log, "ab");
    EXPECT_EQ(&UPdfICCProfileManager::GetInstance(), &manager);
    // The entries refer to the local log and must leave the registry before the test returns, or a
    // later notification would write to a destroyed string.
    manager.AddEntry(ustring("test a"), nullptr);
    manager.AddEntry(ustring("test b"), nullptr);
    EXPECT_EQ(manager.GetEntryCount(), 0u);
}
