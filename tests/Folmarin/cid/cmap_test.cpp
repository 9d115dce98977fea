// CMaps: splitting byte strings into codes (full and partial matches), codes
// to CIDs along used CMaps, the predefined CMaps of the resource folder, and
// the refusal of unsafe names, cycles and over-long chains.
#include "Document/LPdfPDFDoc.h"
#include "Resource/Font/CMap/LPdfCIDSystemInfo.h"
#include "Resource/Font/CMap/LPdfCMap.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"
#include "cid_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/stat.h>

namespace {

using cidtest::CMapStream;

class CMaps : public ::testing::Test {
  protected:
    // The embedded CMap of object 3 (a CMap stream), read through the
    // document's manager.
    std::shared_ptr<LPdfCMap> Embedded(std::vector<std::string> inObjects) {
        LPdfPDFDoc& doc = mDocs.Load(std::move(inObjects));
        std::shared_ptr<LPdfCMap> cmap;
        EXPECT_TRUE(doc.GetCMapManager()->CreateCMap(doctest::Fetch(doc, 3), cmap));
        return cmap;
    }
    LPdfCMapManager& Manager() { return *mDocs.Load({}).GetCMapManager(); }

    cidtest::Docs mDocs;
};

struct Split {
    std::string bytes;
    uint64_t code;
    size_t size;
};

uint64_t Next(const LPdfCMap& inCMap, const std::string& inBytes, size_t& outSize) {
    return inCMap.ReadNextCode(reinterpret_cast<const uint8_t*>(inBytes.data()), inBytes.size(),
                               outSize);
}

TEST_F(CMaps, CodesAreSplitByTheCodeSpaceRanges) {
    auto cmap = Embedded({CMapStream("2 begincodespacerange <00> <80> <8140> <9FFC> "
                                     "endcodespacerange\n"
                                     "1 begincidrange <20> <7E> 1 endcidrange\n"
                                     "1 begincidchar <8140> 633 endcidchar")});
    const Split cases[] = {
        {"\x41", 0x41, 1},
        {"\x81\x40", 0x8140, 2},
        {"\x41\x81", 0x41, 1},
        // No range holds the bytes: the length of the range whose low code
        // shares the longest start with them.
        {"\x81\x20", 0x8120, 2},
        {"\xA0\x41", 0xA0, 1},
        // Fewer bytes than the code needs: only the lengths up to them.
        {"\x81", 0x81, 1},
    };
    for (const Split& c : cases) {
        size_t size = 0;
        EXPECT_EQ(Next(*cmap, c.bytes, size), c.code) << c.bytes;
        EXPECT_EQ(size, c.size) << c.bytes;
    }
    EXPECT_EQ(cmap->CodeToCID(0x41, 1), 34);
    EXPECT_EQ(cmap->CodeToCID(0x8140, 2), 633);
    EXPECT_EQ(cmap->CodeToCID(0x8141, 2), 0);
    // Codes of different lengths never meet: 0041 is not 41.
    EXPECT_EQ(cmap->CodeToCID(0x41, 2), 0);
}

// The partial match as the CMap format's readers define it: a walk of every
// range of each length in ascending order of low code, skipping the low code
// equal to the bytes, stopping once the longest match is one less than the
// length.
size_t WalkedPartialLength(const LPdfCMap& inCMap, const uint8_t* inBytes, size_t inLength) {
    size_t size = 0, longest = 0;
    const auto& ranges = inCMap.GetCodeSpaceRanges();
    for (size_t n = 1; n <= std::min<size_t>(inLength, 4); ++n) {
        if (ranges[n - 1].empty())
            continue;
        if (size == 0)
            size = n;
        for (const auto& entry : ranges[n - 1]) {
            size_t j = 0;
            while (j < n && inBytes[j] == uint8_t(entry.first >> (8 * (n - 1 - j))))
                ++j;
            if (j == n)
                continue;
            if (j + 1 > longest) {
                longest = j + 1;
                size = n;
            }
            if (longest + 1 == n)
                break;
        }
    }
    return size;
}

TEST_F(CMaps, PartialMatchesAgreeWithAWalkOfEveryRange) {
    // Random code-space ranges and bytes over a few byte values, so that
    // codes share their leading bytes often; only bytes in no range count.
    std::mt19937 random(7);
    const uint8_t values[] = {0x00, 0x01, 0x80, 0xFF};
    auto byte = [&](int inValues) { return values[random() % inValues]; };
    int compared = 0;
    for (int round = 0; round < 80; ++round) {
        const int kinds = 1 + int(random() % 4);
        const int count = 1 + int(random() % 12);
        std::string ranges;
        char hex[3];
        for (int i = 0; i < count; ++i) {
            const size_t n = 1 + random() % 4;
            for (int end = 0; end < 2; ++end) {
                ranges += end == 0 ? "<" : " <";
                for (size_t k = 0; k < n; ++k) {
                    std::snprintf(hex, sizeof hex, "%02X", byte(kinds));
                    ranges += hex;
                }
                ranges += end == 0 ? ">" : "> ";
            }
        }
        auto cmap = Embedded({CMapStream(std::to_string(count) + " begincodespacerange " + ranges +
                                         "endcodespacerange")});
        for (int t = 0; t < 200; ++t) {
            uint8_t bytes[4] = {byte(kinds), byte(kinds), byte(kinds), byte(kinds)};
            const size_t length = 1 + random() % 4;
            const size_t walked = WalkedPartialLength(*cmap, bytes, length);
            if (walked == 0)
                continue; // no range of a usable length
            size_t size = 0;
            cmap->ReadNextCode(bytes, length, size);
            bool inRange = false;
            for (size_t n = 1; n <= length && !inRange; ++n) {
                const auto& map = cmap->GetCodeSpaceRanges()[n - 1];
                uint64_t value = 0;
                for (size_t k = 0; k < n; ++k)
                    value = (value << 8) | bytes[k];
                auto it = map.upper_bound(value);
                inRange = it != map.begin() && value <= std::prev(it)->second.mCodeHi;
            }
            if (inRange)
                continue;
            ++compared;
            ASSERT_EQ(size, walked) << ranges << " / " << length << " bytes from " << int(bytes[0])
                                    << " " << int(bytes[1]);
        }
    }
    EXPECT_GT(compared, 2000);
}

TEST_F(CMaps, UsedCMapsMapBeforeNotdefs) {
    auto cmap = Embedded({CMapStream("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                     "1 beginnotdefrange <00> <1F> 1 endnotdefrange\n"
                                     "0 begincidrange <00> <FF> 7 endcidrange\n"
                                     "/Other usecmap",
                                     "/UseCMap 4 0 R"),
                          CMapStream("1 begincidrange <10> <7F> 100 endcidrange\n"
                                     "2 begincidchar <C0> 5 <C0> 6 endcidchar")});
    ASSERT_TRUE(cmap->GetUseCMap());
    EXPECT_EQ(cmap->CodeToCID(0x05, 1), 1);   // the notdef range
    EXPECT_EQ(cmap->CodeToCID(0x0F, 1), 1);   // one CID for the whole range
    EXPECT_EQ(cmap->CodeToCID(0x1F, 1), 115); // the used cidrange wins
    EXPECT_EQ(cmap->CodeToCID(0x90, 1), 0);   // nothing maps it
    EXPECT_EQ(cmap->CodeToCID(0xC0, 1), 6);   // a later entry replaces
    // A section of count 0 stores nothing; the program's usecmap is ignored
    // where the dictionary names a used CMap.
    EXPECT_TRUE(cmap->GetCIDMappings()[0].empty());
    EXPECT_EQ(cmap->GetUseCMap()->GetName().str(), "Test");
    // Without a UseCMap entry the program's usecmap is followed.
    auto operatorOnly = Embedded({CMapStream("/Identity-H usecmap")});
    ASSERT_TRUE(operatorOnly->GetUseCMap());
    EXPECT_EQ(operatorOnly->CodeToCID(0x1234, 2), 0x1234);
    // The used CMap's code-space ranges split codes too.
    auto used = Embedded({CMapStream("", "/UseCMap 4 0 R"),
                          CMapStream("1 begincodespacerange <0000> <FFFF> endcodespacerange")});
    size_t size = 0;
    EXPECT_EQ(Next(*used, "\x12\x34", size), 0x1234u);
    EXPECT_EQ(size, 2u);
}

TEST_F(CMaps, EmbeddedStreamsAreReadOncePerObject) {
    // Objects 3 and 4 both use object 5; 3 is asked for twice.
    LPdfPDFDoc& doc =
        mDocs.Load({CMapStream("", "/UseCMap 5 0 R"), CMapStream("", "/UseCMap 5 0 R"),
                    CMapStream("1 begincodespacerange <0000> <FFFF> endcodespacerange")});
    LPdfCMapManager& manager = *doc.GetCMapManager();
    std::shared_ptr<LPdfCMap> first, again, other;
    ASSERT_TRUE(manager.CreateCMap(doctest::Fetch(doc, 3), first));
    ASSERT_TRUE(manager.CreateCMap(doctest::Fetch(doc, 3), again));
    ASSERT_TRUE(manager.CreateCMap(doctest::Fetch(doc, 4), other));
    EXPECT_EQ(first, again);
    ASSERT_TRUE(first->GetUseCMap());
    EXPECT_EQ(first->GetUseCMap(), other->GetUseCMap());
    EXPECT_EQ(manager.GetEmbeddedReadTotal(), 3);
    size_t size = 0;
    EXPECT_EQ(Next(*other, "\x12\x34", size), 0x1234u);
    EXPECT_EQ(size, 2u);

    // A CMap read inside a refused cycle is not kept: asked for on its own,
    // it is read again and keeps its used CMap.
    LPdfPDFDoc& cyclic =
        mDocs.Load({CMapStream("", "/UseCMap 4 0 R"), CMapStream("", "/UseCMap 3 0 R")});
    LPdfCMapManager& cycles = *cyclic.GetCMapManager();
    StPdfThrowRefused refuse;
    std::shared_ptr<LPdfCMap> outer, inner;
    ASSERT_TRUE(cycles.CreateCMap(doctest::Fetch(cyclic, 3), outer));
    const int64_t readForOuter = cycles.GetEmbeddedReadTotal();
    ASSERT_TRUE(cycles.CreateCMap(doctest::Fetch(cyclic, 4), inner));
    EXPECT_GT(cycles.GetEmbeddedReadTotal(), readForOuter);
    ASSERT_TRUE(inner->GetUseCMap());
    EXPECT_NE(inner, outer->GetUseCMap());
}

TEST_F(CMaps, BfRangesKeepTheirDestinations) {
    auto cmap = Embedded({CMapStream("1 begincodespacerange <00> <FF> endcodespacerange\n"
                                     "2 beginbfrange <01> <03> [<0041> <0042> <0043>]\n"
                                     "<10> <1F> <0061> endbfrange\n"
                                     "1 beginbfchar <20> <00200020> endbfchar")});
    const auto& bf = cmap->GetGlyphMappings()[0];
    ASSERT_EQ(bf.size(), 5u);
    EXPECT_EQ(bf.at(2).mDestination, std::string("\x00\x42", 2));
    EXPECT_EQ(bf.at(2).mCodeHi, 2u);
    EXPECT_EQ(bf.at(0x10).mCodeHi, 0x1Fu);
    EXPECT_EQ(bf.at(0x20).mDestination, std::string("\x00\x20\x00\x20", 4));
}

TEST_F(CMaps, DamagedProgramsFailWithTheirCheck) {
    LPdfPDFDoc& doc = mDocs.Load({});
    const struct {
        const char* sections;
        const char* error;
    } cases[] = {
        {"2 begincodespacerange <00> <FF> endcodespacerange", "!( theToken.isHexString() )"},
        {"1 begincodespacerange <00> <FF> <00> endcodespacerange",
         "!( theToken.isCmd( \"endcodespacerange\" ) )"},
        {"1 begincodespacerange <0000000000> <FF> endcodespacerange",
         "!( ( theByteSize >= 1 ) && ( theByteSize <= 4 ) )"},
        {"1 begincidrange <00> <FFFF> 1 endcidrange",
         "ReadCode( inLexer, outRange.mCodeHi ) != theByteSize"},
        {"1 begincidchar <00> /x endcidchar", "!( theToken.isInt() )"},
        {"1 beginbfrange <00> <01> [<00> /x] endbfrange", "!( theToken.isCmd( \"]\" ) )"},
        // A huge count at the end of the input stops there.
        {"2147483647 begincidchar", "!( theToken.isHexString() )"},
    };
    for (const auto& c : cases) {
        LPdfPDFDoc& d = mDocs.Load({CMapStream(c.sections)});
        EXPECT_EQ(cidtest::Failure([&] {
                      std::shared_ptr<LPdfCMap> cmap;
                      d.GetCMapManager()->CreateCMap(doctest::Fetch(d, 3), cmap);
                  }),
                  std::string("Invalid CMap (error: ") + c.error + ")")
            << c.sections;
    }
    // No code-space range at all: no code length can be found.
    LPdfPDFDoc& empty = mDocs.Load({CMapStream("")});
    std::shared_ptr<LPdfCMap> cmap;
    ASSERT_TRUE(empty.GetCMapManager()->CreateCMap(doctest::Fetch(empty, 3), cmap));
    size_t size = 9;
    EXPECT_EQ(
        cidtest::Failure([&] { Next(*cmap, "AB", size); }),
        "!( MatchPartialCode( inString, inStringLength, outCodeSize, theLongestMatchSize ) )");
    {
        StPdfThrowRefused refuse;
        EXPECT_EQ(Next(*cmap, "AB", size), 0u);
        EXPECT_EQ(size, 0u);
    }
    (void)doc;
}

TEST_F(CMaps, PredefinedCMapsComeFromTheResourceFolder) {
    LPdfCMapManager& manager = Manager();
    std::shared_ptr<LPdfCMap> vertical, again, identity;
    ASSERT_TRUE(manager.FetchCMap("90ms-RKSJ-V", vertical));
    EXPECT_EQ(vertical->GetWMode(), 1);
    ASSERT_TRUE(vertical->GetUseCMap());
    EXPECT_EQ(vertical->GetUseCMap()->GetName().str(), "90ms-RKSJ-H");
    const SPdfCIDSystemInfoEntry& info = vertical->GetCIDSystemInfo()->GetEntries().at(0);
    EXPECT_EQ(info.mRegistry + " " + info.mOrdering, "Adobe Japan1");
    size_t size = 0;
    // Shift-JIS: one byte below 0x81, two from a lead byte on.
    EXPECT_EQ(Next(*vertical, "A\x81\x40", size), 0x41u);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(vertical->CodeToCID(0x41, 1), 264);
    EXPECT_EQ(vertical->CodeToCID(0x8140, 2), 633);
    // Named CMaps are shared; the used one is cached too.
    ASSERT_TRUE(manager.FetchCMap("90ms-RKSJ-V", again));
    EXPECT_EQ(again, vertical);
    ASSERT_TRUE(manager.FetchCMap("90ms-RKSJ-H", again));
    EXPECT_EQ(again, vertical->GetUseCMap());
    ASSERT_TRUE(manager.FetchCMap("Identity-H", identity));
    EXPECT_EQ(identity->CodeToCID(0x1234, 2), 0x1234);
    EXPECT_FALSE(manager.FetchCMap("No-Such-CMap", again));
    EXPECT_EQ(again, vertical->GetUseCMap()); // left as it was
    // A reopened document starts with an empty cache.
    EXPECT_NE(Manager().GetDoc(), manager.GetDoc());
}

// A CMap folder of the test's own, put back to the program's afterwards.
class OwnCMapFolder : public CMaps {
  protected:
    OwnCMapFolder() {
        std::filesystem::create_directory(mFolder.Path("CMap"));
        SetCMapFolder(UFileSpecCore(mFolder.Path("CMap").c_str()));
    }
    void Write(const std::string& inName, const std::string& inProgram) {
        mFolder.Write("CMap/" + inName, inProgram);
    }
    static std::string Program(const std::string& inName, const std::string& inUsed) {
        return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n" +
               (inUsed.empty() ? "" : "/" + inUsed + " usecmap\n") + "/CMapName /" + inName +
               " def\n1 begincodespacerange <00> <FF> endcodespacerange\n"
               "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    }
    std::string FetchFailure(const std::string& inName) {
        LPdfCMapManager& manager = Manager();
        return cidtest::Failure([&] {
            std::shared_ptr<LPdfCMap> cmap;
            manager.FetchCMap(ustring(inName.data(), inName.size()), cmap);
        });
    }

    doctest::TempFolder mFolder;
};

TEST_F(OwnCMapFolder, NamesReachOnlyFilesOfTheFolder) {
    mFolder.Write("outside", Program("outside", ""));
    Write("Good", Program("Good", ""));
    std::filesystem::create_symlink(mFolder.Path("outside"), mFolder.Path("CMap/Link"));
    ::mkfifo(mFolder.Path("CMap/Fifo").c_str(), 0600);
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"../outside", "Invalid CMap name (../outside)"},
        {"sub/x", "Invalid CMap name (sub/x)"},
        {"a\\b", "Invalid CMap name (a\\b)"},
        {"..", "Invalid CMap name (..)"},
        {std::string("Good\0x", 6), "Invalid CMap name (Good#00x)"},
        {"Link", "Invalid CMap name (Link)"},
        {"", "Invalid CMap name ()"},
        // Not a regular file (a read that would never end).
        {"Fifo", "Invalid CMap name (Fifo)"},
        {"Good", "no failure"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FetchFailure(c.name), c.error) << c.name;
    // Through a font's Encoding the name is refused the same way.
    LPdfPDFDoc& doc = mDocs.Load({"/..#2Foutside"});
    EXPECT_EQ(cidtest::Failure([&] {
                  std::shared_ptr<LPdfCMap> cmap;
                  doc.GetCMapManager()->CreateCMap(doctest::Fetch(doc, 3), cmap);
              }),
              "Invalid CMap name (../outside)");
}

TEST_F(OwnCMapFolder, UsedCMapChainsAreBoundedAndCyclesRefused) {
    Write("A", Program("A", "B"));
    Write("B", Program("B", "A"));
    EXPECT_EQ(FetchFailure("A"), "CMap used by itself (A)");
    for (int i = 0; i < 20; ++i)
        Write("C" + std::to_string(i),
              Program("C" + std::to_string(i), "C" + std::to_string(i + 1)));
    Write("C20", Program("C20", ""));
    EXPECT_EQ(FetchFailure("C0"), "Chain of used CMaps too long (C16)");
    EXPECT_EQ(FetchFailure("C10"), "no failure");
    // Embedded CMaps whose UseCMap streams name each other.
    LPdfPDFDoc& doc =
        mDocs.Load({CMapStream("", "/UseCMap 4 0 R"), CMapStream("", "/UseCMap 3 0 R")});
    EXPECT_EQ(cidtest::Failure([&] {
                  std::shared_ptr<LPdfCMap> cmap;
                  doc.GetCMapManager()->CreateCMap(doctest::Fetch(doc, 3), cmap);
              }),
              "Invalid CMap (error: Invalid CMap (error: Invalid CMap (error: CMap used by itself "
              "(embedded))))");
}

TEST(CIDSystemInfo, ReadFromADictionaryOrAnArray) {
    cidtest::Docs docs;
    LPdfPDFDoc& doc = docs.Load({"[<< /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >>"
                                 " << /Registry (X) /Ordering (Y) /Supplement 1 >>]",
                                 "<< /Registry (Adobe) /Ordering (GB1) >>"});
    LPdfCIDSystemInfo two(doctest::Fetch(doc, 3));
    ASSERT_EQ(two.GetEntries().size(), 2u);
    ustring title;
    two.AppendTitleString(title);
    EXPECT_EQ(title.str(), "Adobe Japan1 6");
    title = "UniJIS-UCS2-H";
    two.AppendTitleString(title);
    EXPECT_EQ(title.str(), "UniJIS-UCS2-H Adobe Japan1 6");
    EXPECT_EQ(cidtest::Failure([&] { LPdfCIDSystemInfo info(doctest::Fetch(doc, 4)); }),
              "!( inDict->FetchIntWithKey( \"Supplement\", outCIDSystemInfo.mSupplement ) )");
}

} // namespace
