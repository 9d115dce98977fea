// The adapter layer of pdf-walk on small documents: what it edits, what it
// refuses, and that the temporary file it saves is always removed.
#include "pdf_walk_adapter.h"

#include "APDFLAPI/APdfLibrary.h"
#include "render_fixtures.h"
#include "utils/file/RunFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace walk_adapter_test {

using adaptertest::Scratch;
using adaptertest::Stream;

namespace {

// Points $TMPDIR at a folder for the life of the object.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& inFolder) {
        if (const char* old = std::getenv("TMPDIR"))
            mOld = old, mHadOld = true;
        std::filesystem::create_directories(inFolder);
        setenv("TMPDIR", inFolder.c_str(), 1);
    }
    ~TemporaryFolder() {
        if (mHadOld)
            setenv("TMPDIR", mOld.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

  private:
    std::string mOld;
    bool mHadOld = false;
};

// A document of one page per entry string, added to that page's dictionary
// (MediaBox, Contents...); object 3 is a content stream the pages can name.
std::string Pages(const std::vector<std::string>& inPageEntries) {
    const int first = 4;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        Stream("", "0 0 1 rg 0 0 50 50 re f")};
    std::string kids;
    for (size_t i = 0; i < inPageEntries.size(); ++i) {
        kids += std::to_string(first + int(i)) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /Resources << >> " + inPageEntries[i] +
                          " >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " +
                 std::to_string(inPageEntries.size()) + " >>";
    return adaptertest::BuildPdf(objects);
}

std::vector<std::string> Repeat(const std::string& inEntries, int inCount) {
    return std::vector<std::string>(size_t(inCount), inEntries);
}

// The files left in a folder and its subfolders (the renderer's folders of
// the process stay until it ends, and so does the lock file of the process's
// temporary folder; other files must not).
std::vector<std::string> FilesIn(const std::string& inFolder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(inFolder)) {
        if (!entry.is_directory() && entry.path().filename() != tsu::file::kRunLockName)
            files.push_back(entry.path().string());
    }
    return files;
}

const std::string kPlain = "/MediaBox [0 0 200 100] /Contents 3 0 R";

} // namespace

TEST(AdapterWalkLayer, EditsSavesAndReadsBack) {
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::map<std::string, int64_t> seen;
        std::map<std::string, int64_t> failed;
    };
    const Case cases[] = {
        {"two plain pages, one with a crop box inside the media box",
         {kPlain, kPlain + " /CropBox [10 10 150 90]"},
         {{"adapter forms", 2}, {"adapter marks", 2}, {"adapter saves", 1}, {"adapter reopens", 1}},
         {}},
        {"only the first eight of twelve pages are edited",
         Repeat(kPlain, 12),
         {{"adapter forms", 8}, {"adapter marks", 8}, {"adapter saves", 1}, {"adapter reopens", 1}},
         {}},
        {"a page without contents is not placed; the marks still go on",
         {kPlain, "/MediaBox [0 0 200 100]"},
         {{"adapter forms", 1}, {"adapter marks", 2}, {"adapter saves", 1}, {"adapter reopens", 1}},
         {{"adapter: page as form", 1}}},
        // 16.16 fixed point ends at 32767 pt; an empty box has no corners.
        {"crop boxes that fixed point cannot hold, or empty, are refused",
         {"/MediaBox [0 0 40000 100] /Contents 3 0 R", "/MediaBox [-40000 0 0 100] /Contents 3 0 R",
          "/MediaBox [0 0 200 100] /CropBox [5 5 5 90] /Contents 3 0 R", kPlain},
         {{"adapter forms", 1}, {"adapter marks", 1}, {"adapter saves", 1}, {"adapter reopens", 1}},
         {{"adapter: crop box empty or beyond fixed point", 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        scratch.write("in.pdf", Pages(c.pages));
        const std::string temporary = scratch.file("tmp");
        pdfwalk::Tally tally;
        {
            TemporaryFolder folder(temporary);
            apdfl::document doc(scratch.file("in.pdf").c_str(), "");
            ASSERT_TRUE(doc.isOpen());
            pdfwalk::WalkAdapterLayer(*doc.get(), tally, pdfwalk::AdapterOptions{});
        }
        EXPECT_EQ(tally.seen, c.seen);
        EXPECT_EQ(tally.failed, c.failed);
        EXPECT_EQ(FilesIn(temporary), std::vector<std::string>{});
    }
}

// --render draws page 0 of the saved file, before that file is removed.
TEST(AdapterWalkLayer, RendersTheSavedFile) {
    Scratch scratch;
    scratch.write("in.pdf", Pages({kPlain}));
    const std::string temporary = scratch.file("tmp");
    pdfwalk::Tally tally;
    {
        TemporaryFolder folder(temporary);
        apdfl::document doc(scratch.file("in.pdf").c_str(), "");
        ASSERT_TRUE(doc.isOpen());
        pdfwalk::AdapterOptions options;
        options.render = true;
        pdfwalk::WalkAdapterLayer(*doc.get(), tally, options);
    }
    for (const char* kind : {"adapter renders", "adapter overprint renders", "adapter soft proofs",
                             "adapter separations"})
        EXPECT_EQ(tally.seen[kind], 1) << kind;
    for (const auto& [kind, count] : tally.failed)
        ADD_FAILURE() << kind << " failed " << count;
    EXPECT_EQ(FilesIn(temporary), std::vector<std::string>{});
}

} // namespace walk_adapter_test
