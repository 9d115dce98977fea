// The hard proof's header page: keys between "<|" and "|>" replaced by the
// document's values, escaped as HTML text.
#include "documentWindow/ProofHeader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

using docwindow::expandProofHeader;

namespace {

// Each key answers "[key]"; "raw" answers markup that must come out inert.
std::string valueOf(const std::string& key) {
    if (key == "raw")
        return "<b>Finn & \"Moira's\"</b>";
    if (key == "marker")
        return "<|typeid_filename|>";
    return "[" + key + "]";
}

} // namespace

TEST(ProofHeader, TemplatesExpand) {
    struct Case {
        std::string templ;
        std::string expected;
    };
    const Case cases[] = {
        {"A<|typeid_filename|>B", "A[typeid_filename]B"},
        {"<|a|><|b|>", "[a][b]"},
        // An open key at the end goes with its marker.
        {"A<|typeid_filename", "A"},
        {"A<|", "A"},
        // A '|' not followed by '>' belongs to the key.
        {"<|a|b|>", "[a|b]"},
        {"<|a||>", "[a|]"},
        // An opening marker inside a key is part of it.
        {"<|a<|b|>", "[a&lt;|b]"},
        // NUL bytes are dropped, also inside markers and keys.
        {std::string("A\0<\0|k\0ey|\0>B", 13), "A[key]B"},
        // Text that only looks like a marker stays.
        {"a<b|>c < | <<|k|>", "a<b|>c < | <[k]"},
        {"<", "<"},
        {"", ""},
        // Values are escaped; the template's own markup is not.
        {"<td><|raw|></td>", "<td>&lt;b&gt;Finn &amp; &quot;Moira&#39;s&quot;&lt;/b&gt;</td>"},
        // A value that holds a key is not expanded again.
        {"<|marker|>", "&lt;|typeid_filename|&gt;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandProofHeader(c.templ, valueOf), c.expected) << "template: " << c.templ;
}

// The header page the program ships names every proof value and label:
// each key known, none left open, the scaling label followed by '%'.
TEST(ProofHeader, ShippedTemplateNamesEveryField) {
    const std::string path = std::string(TS_SOURCE_DIR) + "/resources/TSProofHeader.html";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    const std::string templ{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::set<std::string> keys;
    const std::string page = expandProofHeader(templ, [&keys](const std::string& key) {
        keys.insert(key);
        return key == "label_scaling" ? std::string("##") : std::string();
    });
    std::set<std::string> expected;
    for (const char* value : {"namedSize", "filesize", "filename", "publisher", "operator",
                              "publication", "style", "section", "width", "height", "BkNo", "RnDt"})
        expected.insert(std::string("typeid_") + value);
    for (const char* label : {"proofdate", "scaling", "publisher", "operator", "publication",
                              "style", "section", "version", "BkNo", "RnDt"})
        expected.insert(std::string("label_") + label);
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(page.find("<|"), std::string::npos);
    EXPECT_NE(page.find("##%"), std::string::npos);
}

// The page is on disk whole, or writing it fails: a full disk (/dev/full
// takes the open and refuses the data, which the stream only writes when
// it closes) and a folder that does not exist both throw, naming the path.
TEST(ProofHeader, APageThatIsNotAllOnDiskIsAnError) {
    const std::string page = "<html>" + std::string(300, 'x') + "</html>";
    const std::string folder = testing::TempDir();
    const std::string written = folder + "/proof-header-page.html";
    docwindow::writeProofHeaderPage(written, page);
    std::ifstream in(written, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              page);
    std::remove(written.c_str());

    for (const std::string& path : {std::string("/dev/full"), folder + "/missing/page.html"}) {
        SCOPED_TRACE(path);
        try {
            docwindow::writeProofHeaderPage(path, page);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}
