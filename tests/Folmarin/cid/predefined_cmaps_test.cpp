// Every predefined CMap of the resource folder (from poppler-data) reads
// with its header: the name and writing mode its program declares (found
// here by a plain text search), a CIDSystemInfo, and code-space ranges
// along its chain.
#include "Document/LPdfPDFDoc.h"
#include "Resource/Font/CMap/LPdfCIDSystemInfo.h"
#include "Resource/Font/CMap/LPdfCMap.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"
#include "cid_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// The value of "/<key> <value> def" in the program's text, or "".
std::string Declared(const std::string& inText, const std::string& inKey) {
    std::smatch match;
    if (std::regex_search(inText, match, std::regex("/" + inKey + " +/?([^ \\n]+) +def")))
        return match[1];
    return "";
}

TEST(PredefinedCMaps, EveryFileReadsWithItsHeader) {
    cidtest::Docs docs;
    const std::string folder = GetCMapFolder().native_path();
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A document per CMap, so that each chain is read from its files.
        LPdfCMapManager& manager = *docs.Load({}).GetCMapManager();
        std::shared_ptr<LPdfCMap> cmap;
        ASSERT_NO_THROW(ASSERT_TRUE(manager.FetchCMap(ustring(name.c_str()), cmap))) << name;
        ++count;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        EXPECT_EQ(cmap->GetName().str(), Declared(text.str(), "CMapName")) << name;
        const std::string mode = Declared(text.str(), "WMode");
        EXPECT_EQ(std::to_string(cmap->GetWMode()), mode.empty() ? "0" : mode) << name;
        EXPECT_FALSE(cmap->GetCIDSystemInfo()->GetEntries().at(0).mRegistry.empty()) << name;
        bool ranges = false;
        for (const LPdfCMap* c = cmap.get(); c != nullptr; c = c->GetUseCMap().get())
            for (const auto& byLength : c->GetCodeSpaceRanges())
                ranges = ranges || !byLength.empty();
        EXPECT_TRUE(ranges) << name;
    }
    EXPECT_GT(count, 200u);
}

} // namespace
