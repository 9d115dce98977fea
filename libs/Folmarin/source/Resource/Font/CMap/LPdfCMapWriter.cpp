// LPdfCMap::WriteCMap: the CMap as a CMap resource program, which the reader
// (and a PostScript interpreter) reads back with the same mappings.
#include "Element/PdfElements.h"
#include "Parsing/LPdfLexer.h"
#include "Resource/Font/CMap/LPdfCIDSystemInfo.h"
#include "Resource/Font/CMap/LPdfCMap.h"

#include <vector>

namespace {

// Program text as it is (the lexer's PutString escapes like a keyword).
void PutCMapText(LPdfLexer& ioLexer, std::string_view inText) {
    ioLexer.WriteBlock(inText.data(), inText.size());
}

// Entries per begin/end block.
constexpr size_t kBlockSize = 100;

// Writes the entries in blocks of at most kBlockSize: "<n> <begin>" LF, the
// entries, "<end>" LF LF.
template <class T, class W>
void WriteBlocks(LPdfLexer& ioLexer, const std::vector<const T*>& inEntries, const char* inBegin,
                 const char* inEnd, W&& inWriteEntry) {
    // An empty list writes nothing at all, not even a block with the count 0. With 250 entries the
    // passes start at 0, 100 and 200 and give blocks of 100, 100 and 50.
    for (size_t start = 0; start < inEntries.size(); start += kBlockSize) {
        const size_t count = std::min(kBlockSize, inEntries.size() - start);
        // The count stands before the begin keyword and must equal the number of entry lines that
        // follow, so both come from the same variable.
        ioLexer.PutInt(int32_t(count));
        PutCMapText(ioLexer, " ");
        PutCMapText(ioLexer, inBegin);
        PutCMapText(ioLexer, "\n");
        for (size_t i = start; i < start + count; ++i)
            inWriteEntry(*inEntries[i]);
        PutCMapText(ioLexer, inEnd);
        PutCMapText(ioLexer, "\n\n");
    }
}

// The entries of all lengths, by length then low code, split into one-code
// entries and ranges.
template <class T>
void Split(const LPdfCMap::CodeMaps<T>& inMaps, std::vector<const T*>& outChars,
           std::vector<const T*>& outRanges, std::vector<size_t>& outCharSizes,
           std::vector<size_t>& outRangeSizes) {
    // Index n holds the codes that are n + 1 bytes long. That length goes into a size list running
    // parallel to the entry list, and the writers need it to give a code its leading zeros. The
    // pointers lead into inMaps, so the maps must not change until the blocks are written.
    for (size_t n = 0; n < inMaps.size(); ++n) {
        for (const auto& [low, entry] : inMaps[n]) {
            // A range that covers a single code is written in the shorter char form, which has no
            // high code.
            if (entry.mCodeLo == entry.mCodeHi) {
                outChars.push_back(&entry);
                outCharSizes.push_back(n + 1);
            } else {
                outRanges.push_back(&entry);
                outRangeSizes.push_back(n + 1);
            }
        }
    }
}

void PutHexBytes(LPdfLexer& ioLexer, const std::string& inBytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "<";
    for (const char c : inBytes) {
        // The cast keeps a byte from 0x80 up from becoming a negative index where char is signed.
        // The byte 0xE9 gives "E9", and an empty string gives "<>".
        text += kHex[uint8_t(c) >> 4];
        text += kHex[uint8_t(c) & 15];
    }
    text += '>';
    PutCMapText(ioLexer, text);
}

} // namespace

// Writes the low inCodeSize bytes of the code, highest byte first. The size has to be passed in
// because the length is part of a code in a CMap: 0x41 is <41> with size 1 but <0041> with size 2,
// and these are different codes.
void LPdfCMap::WriteCode(LPdfLexer& ioLexer, uint64_t inCode, size_t inCodeSize) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "<";
    // The test comes before the decrement, so the unsigned index ends cleanly at 0. For size 2 the
    // shifts are 8 and then 0. A size above 8 would shift past the width of the code.
    for (size_t i = inCodeSize; i-- > 0;) {
        const auto byte = uint8_t(inCode >> (8 * i));
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    text += '>';
    PutCMapText(ioLexer, text);
}

// Flattens the ranges of all lengths into one list, shortest first, so that one block may hold
// ranges of different lengths. Each line gets its length from the parallel list.
void LPdfCMap::WriteCodeSpaceRanges(LPdfLexer& ioLexer) const {
    std::vector<const SPdfCodeSpaceRange*> entries;
    std::vector<size_t> sizes;
    for (size_t n = 0; n < mCodeSpaceRanges.size(); ++n)
        for (const auto& [low, range] : mCodeSpaceRanges[n]) {
            entries.push_back(&range);
            sizes.push_back(n + 1);
        }
    // Counts across all blocks, since WriteBlocks hands over only the entry and not its position.
    // It must advance once per entry, or the codes get the length of a neighbour.
    size_t i = 0;
    WriteBlocks(ioLexer, entries, "begincodespacerange", "endcodespacerange",
                [&](const SPdfCodeSpaceRange& inRange) {
                    PutCMapText(ioLexer, "  ");
                    WriteCode(ioLexer, inRange.mCodeLo, sizes[i]);
                    PutCMapText(ioLexer, " ");
                    WriteCode(ioLexer, inRange.mCodeHi, sizes[i]);
                    PutCMapText(ioLexer, "\n");
                    ++i;
                });
}

// Serves two kinds of mapping that differ only in the keyword: "cid" gives begincidchar and
// begincidrange, "notdef" gives beginnotdefchar and beginnotdefrange. Single codes are written
// before ranges.
void LPdfCMap::WriteCIDMappings(LPdfLexer& ioLexer, const char* inKeyword,
                                const CodeMaps<SPdfCIDMapping>& inMaps) const {
    std::vector<const SPdfCIDMapping*> chars, ranges;
    std::vector<size_t> charSizes, rangeSizes;
    Split(inMaps, chars, ranges, charSizes, rangeSizes);
    const std::string keyword(inKeyword);
    size_t i = 0;
    // The joined keywords are temporaries that live until the WriteBlocks call returns, so their
    // pointers may be used inside it but not kept.
    WriteBlocks(ioLexer, chars, ("begin" + keyword + "char").c_str(),
                ("end" + keyword + "char").c_str(), [&](const SPdfCIDMapping& inEntry) {
                    WriteCode(ioLexer, inEntry.mCodeLo, charSizes[i++]);
                    PutCMapText(ioLexer, " " + std::to_string(inEntry.mCID) + "\n");
                });
    // The ranges have their own size list, so the counter starts over.
    i = 0;
    WriteBlocks(ioLexer, ranges, ("begin" + keyword + "range").c_str(),
                ("end" + keyword + "range").c_str(), [&](const SPdfCIDMapping& inEntry) {
                    WriteCode(ioLexer, inEntry.mCodeLo, rangeSizes[i]);
                    PutCMapText(ioLexer, " ");
                    // Both ends of a range share one size; the counter moves on only at the second
                    // use.
                    WriteCode(ioLexer, inEntry.mCodeHi, rangeSizes[i++]);
                    // In a cid range this number belongs to the low code and the reader counts up
                    // from it: with <20> <7E> 1 the code <21> has CID 2. In a notdef range every
                    // code gets the same CID.
                    PutCMapText(ioLexer, " " + std::to_string(inEntry.mCID) + "\n");
                });
}

// Works like WriteCIDMappings, but the target is a byte string instead of a number. The bytes of
// mDestination go out in hex without conversion, so they must already be in the form the reader
// expects.
void LPdfCMap::WriteGlyphMappings(LPdfLexer& ioLexer) const {
    std::vector<const SPdfGlyphMapping*> chars, ranges;
    std::vector<size_t> charSizes, rangeSizes;
    Split(mGlyphMappings, chars, ranges, charSizes, rangeSizes);
    size_t i = 0;
    WriteBlocks(ioLexer, chars, "beginbfchar", "endbfchar", [&](const SPdfGlyphMapping& inEntry) {
        WriteCode(ioLexer, inEntry.mCodeLo, charSizes[i++]);
        PutCMapText(ioLexer, " ");
        PutHexBytes(ioLexer, inEntry.mDestination);
        PutCMapText(ioLexer, "\n");
    });
    i = 0;
    WriteBlocks(ioLexer, ranges, "beginbfrange", "endbfrange",
                [&](const SPdfGlyphMapping& inEntry) {
                    WriteCode(ioLexer, inEntry.mCodeLo, rangeSizes[i]);
                    PutCMapText(ioLexer, " ");
                    WriteCode(ioLexer, inEntry.mCodeHi, rangeSizes[i++]);
                    PutCMapText(ioLexer, " ");
                    PutHexBytes(ioLexer, inEntry.mDestination);
                    PutCMapText(ioLexer, "\n");
                });
}

void LPdfCMap::WriteCMap(LPdfLexer& ioLexer) const {
    const std::string name(mCMapName.c_str(), mCMapName.size());
    PutCMapText(ioLexer, "%!PS-Adobe-3.0 Resource-CMap\n"
                         "%%DocumentNeededResources: ProcSet (CIDInit)\n"
                         "%%IncludeResource: ProcSet (CIDInit)\n"
                         "%%BeginResource: CMap ");
    ioLexer.PutPdfString(std::string_view(name), false);
    PutCMapText(ioLexer, "\n%%Title: ");
    // A copy, since the system info appends to it and the CMap's own name must stay as it is.
    // Without system info the title is the bare name.
    ustring title = mCMapName;
    if (mCIDSystemInfo)
        mCIDSystemInfo->AppendTitleString(title);
    ioLexer.PutPdfString(title, false);
    // Two dictionaries are opened here, CIDInit and the new one of 12 entries. The two "end" lines
    // at the bottom of the program close them, so the numbers must stay equal.
    PutCMapText(ioLexer, "\n%%EndComments\n\n"
                         "/CIDInit /ProcSet findresource begin\n\n"
                         "12 dict begin\n\n"
                         "begincmap\n\n");
    // The base CMap is only named, and its mappings are not copied into this program. A reader has
    // to find it under that name.
    if (mUseCMap) {
        const ustring& used = mUseCMap->GetName();
        ioLexer.PutName(std::string_view(used.c_str(), used.size()));
        PutCMapText(ioLexer, " usecmap\n\n");
    }
    if (mCIDSystemInfo) {
        mCIDSystemInfo->WriteCIDSystemInfo(ioLexer);
        PutCMapText(ioLexer, "\n\n");
    }
    ioLexer.PutName("CMapName");
    PutCMapText(ioLexer, " ");
    ioLexer.PutName(std::string_view(name));
    PutCMapText(ioLexer, " def\n\n");
    // Version 0 counts as not set and its line is left out, whereas CMapType and WMode are written
    // even when they are 0.
    if (mCMapVersion != 0) {
        ioLexer.PutName("CMapVersion");
        PutCMapText(ioLexer, " ");
        ioLexer.PutDouble(mCMapVersion);
        PutCMapText(ioLexer, " def\n");
    }
    ioLexer.PutName("CMapType");
    PutCMapText(ioLexer, " ");
    ioLexer.PutInt(mCMapType);
    PutCMapText(ioLexer, " def\n\n");
    if (mUIDOffset > 0) {
        ioLexer.PutName("UIDOffset");
        PutCMapText(ioLexer, " ");
        ioLexer.PutInt(mUIDOffset);
        PutCMapText(ioLexer, " def\n");
    }
    // The identifiers 1, 10 and 25 come out as "/XUID [1 10 25] def".
    if (!mXUID.empty()) {
        ioLexer.PutName("XUID");
        std::string numbers = " [";
        for (size_t i = 0; i < mXUID.size(); ++i)
            numbers += (i ? " " : "") + std::to_string(mXUID[i]);
        PutCMapText(ioLexer, numbers + "] def\n\n");
    }
    ioLexer.PutName("WMode");
    PutCMapText(ioLexer, " ");
    ioLexer.PutInt(mWMode);
    PutCMapText(ioLexer, " def\n\n");
    // The code space goes first because it tells a reader how many bytes a code has, which the
    // mappings below rely on.
    WriteCodeSpaceRanges(ioLexer);
    WriteCIDMappings(ioLexer, "notdef", mNotDefMappings);
    WriteCIDMappings(ioLexer, "cid", mCIDMappings);
    WriteGlyphMappings(ioLexer);
    // The resource is defined while its dictionary is still the current one, so this has to come
    // before both "end" lines. The "pop" drops the value that defineresource leaves on the stack.
    PutCMapText(ioLexer, "endcmap\n"
                         "CMapName currentdict /CMap defineresource pop\n"
                         "end\n"
                         "end\n\n"
                         "%%EndResource\n"
                         "%%EOF\n");
}
