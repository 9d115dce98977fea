// Free numbered names beside an existing file.
#include "Resource/Font/Common/PdfNumberedFileName.h"
#include "document_fixture.h"

#include <gtest/gtest.h>

TEST(NumberedFileName, CountsUpBesideTheFile) {
    doctest::TempFolder folder;
    folder.Write("ad.pdf", "x");
    folder.Write("ad1.pdf", "x");
    folder.Write("v1.2.pdf", "x");
    folder.Write("README", "x");

    // Both ad.pdf and ad1.pdf exist, so counting goes on to 2. The number goes before the last
    // dot, which turns v1.2 into v1.21. A name without an extension gains a trailing dot, and a
    // missing file keeps its name.
    const struct {
        std::string mName;
        std::string mExpected;
    } cases[] = {
        {"ad.pdf", "ad2.pdf"},
        {"v1.2.pdf", "v1.21.pdf"},
        {"README", "README1."},
        {"missing.pdf", "missing.pdf"},
    };
    for (const auto& c : cases) {
        UFileSpecCore file(folder.Path(c.mName).c_str());
        MakeNumberedFileName(file);
        EXPECT_EQ(file.path_text().str(), folder.Path(c.mExpected)) << c.mName;
    }
}
