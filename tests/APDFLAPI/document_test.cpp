// Opening with a password and saving by full rewrite.
#include "APDFLAPI/APdfLibrary.h"
#include "APDFLAPI/RenderProcess.h"
#include "render_fixtures.h"

#include <gtest/gtest.h>

using adaptertest::Scratch;

// Runs one file through the whole chain: qpdf encrypts a two-page PDF, the library opens and saves
// it, and both qpdf and the library read the result again.
TEST(AdapterDocument, OpenWithPasswordAndSaveRewrite) {
    Scratch scratch;
    const std::string plain = scratch.pdf("pages", adaptertest::ProcessPages());
    ASSERT_FALSE(plain.empty());
    const std::string locked = scratch.file("gesperrt-äöü.pdf");
    ASSERT_TRUE(APDFLAPI::RunChild({"/usr/bin/qpdf", "--encrypt", "user", "owner", "128",
                                    "--use-aes=y", "--", plain, locked},
                                   APDFLAPI::RenderLimits{})
                    .ok());
    {
        // A wrong password does not throw from the constructor; the failure shows only through
        // isOpen, so callers have to ask before using the document.
        apdfl::document wrong(locked.c_str(), "guess");
        EXPECT_FALSE(wrong.isOpen());
    }
    apdfl::document doc(locked.c_str(), "user");
    ASSERT_TRUE(doc.isOpen());
    EXPECT_EQ(doc.pageCount(), 2);
    const std::string saved = scratch.file("saved.pdf");
    ASSERT_TRUE(doc.save(saved.c_str()));
    const auto check = APDFLAPI::RunChild({"/usr/bin/qpdf", "--check", "--password=user", saved},
                                          APDFLAPI::RenderLimits{});
    EXPECT_TRUE(check.ok()) << check.output;
    apdfl::document again(saved.c_str(), "user");
    EXPECT_EQ(again.pageCount(), 2);

    apdfl::document missing(scratch.file("none.pdf").c_str(), "");
    EXPECT_FALSE(missing.isOpen());
    // Saving a document that never opened has to report false, not crash or throw.
    EXPECT_FALSE(missing.save(scratch.file("never.pdf").c_str()));
}
