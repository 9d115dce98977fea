// ICC profile identities taken from files named from outside.
#include "Analyse/ICCProfileIdentity.h"
#include "colour_fixtures.h"
#include "utils/file/UFileSpecCore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

TEST(ICCProfileIdentity, FromARegularProfileFile) {
    analysetest::ColourFixtures& fixtures = analysetest::ColourFixtures::Get();
    ASSERT_TRUE(fixtures.Ready());
    ASSERT_TRUE(std::filesystem::exists(kProfile)) << "libgs-common is not installed";
    const ICCProfileIdentity identity = ICCProfileIdentity::FromFile(UFileSpecCore(kProfile));
    EXPECT_EQ(identity.IDText().str(), fixtures.ExpectedID("icc4"));
    EXPECT_EQ(identity.name.str(), "ps_cmyk.icc");
    EXPECT_EQ(identity.path.str(), kProfile);
    EXPECT_FALSE(identity.IsEmpty());
}

TEST(ICCProfileIdentity, FoldersAndMissingFilesGiveTheEmptyIdentity) {
    EXPECT_TRUE(ICCProfileIdentity::FromFile(UFileSpecCore("/usr/share/color/icc")).IsEmpty());
    EXPECT_TRUE(ICCProfileIdentity::FromFile(UFileSpecCore("/nonexistent/x.icc")).IsEmpty());
    EXPECT_TRUE(ICCProfileIdentity::FromFile(UFileSpecCore("/dev/null")).IsEmpty());
}

// A FIFO named as a profile must not block the run: it is no regular file.
TEST(ICCProfileIdentity, AFifoIsNeverOpenedForReading) {
    std::string folder = (std::filesystem::temp_directory_path() / "tessarin-fifo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string fifo = folder + "/profile.icc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto answer = std::async(std::launch::async, [&] {
        return ICCProfileIdentity::FromFile(UFileSpecCore(fifo.c_str()));
    });
    const bool done = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!done) {
        // Release the blocked reader so the test can end: a writer opens and
        // closes the FIFO, which gives the reader end of file.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    const ICCProfileIdentity identity = answer.get();
    EXPECT_TRUE(done) << "reading the FIFO blocked";
    EXPECT_TRUE(identity.IsEmpty());
    std::filesystem::remove_all(folder);
}

} // namespace
