// UTSpdfLumpFont: the code-to-glyph tables of composite, TrueType and Type 1
// fonts, and the glyphs of shown strings.
#include "Outlining/UTSpdfLumpFont.h"

#include "Base/LPdfException.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Outlining/GlyphNameToUnicode.h"
#include "Resource/Font/Common/LPdfFont.h"
#include "Resource/Font/Encoding/LPdfEncoding.h"
#include "Resource/Font/Encoding/UPdfPredefinedEncodings.h"
#include "Resource/Font/Type0/LPdfCIDFont.h"
#include "Resource/Font/Type0/LPdfType0Font.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace {

// A usable glyph name of an encoding: neither empty nor ".notdef".
bool IsGlyphName(const std::string& inName) {
    return !inName.empty() && inName != ".notdef";
}

// The code of each glyph name in MacRomanEncoding.
const std::unordered_map<std::string, uint8_t>& MacRomanCodes() {
    // Built on the first call and shared afterwards. Only fonts with an Encoding that go through
    // the Mac Roman charmap need it.
    static const std::unordered_map<std::string, uint8_t> codes = [] {
        std::unordered_map<std::string, uint8_t> made;
        // Counting down lets a lower code overwrite a higher one: a name found at 202 and again at
        // 32 ends as 32.
        for (int code = 255; code >= 0; --code) {
            const std::string name =
                UPdfPredefinedEncodings::GlyphName(eEncoding_MacRoman, uint8_t(code));
            if (IsGlyphName(name))
                made[name] = uint8_t(code); // the lowest code wins
        }
        return made;
    }();
    return codes;
}

// The glyph names the font's Encoding gives codes 0 to 255; empty names
// when the font has no Encoding or it cannot be read.
std::vector<std::string> EncodingNames(const LPdfEncodedFont* inFont) {
    // The size stays 256 on every return, so callers index it by byte code without a bounds check.
    std::vector<std::string> names(256);
    if (inFont == nullptr || inFont->GetEncodingElement().IsEmpty())
        return names;
    try {
        StPdfThrowRefused refuse;
        std::shared_ptr<LPdfEncoding> encoding =
            LPdfEncoding::NewEncoding(inFont->GetEncodingElement(), eEncoding_Standard);
        // An exception inside the loop leaves the names read so far and the rest empty, which
        // later steps treat as no name.
        if (encoding)
            for (int code = 0; code < 256; ++code)
                names[size_t(code)] = encoding->GetGlyphName(uint16_t(code));
    } catch (const std::exception&) {
    }
    return names;
}

FT_UInt NameIndex(FT_Face inFace, const std::string& inName) {
    // FT_Get_Name_Index takes a C string: a name with a NUL names nothing.
    if (inName.find('\0') != std::string::npos)
        return 0;
    // FreeType answers 0 for a name the program does not have, and also when it has no glyph
    // names, so 0 reads as missing in both cases.
    return FT_Get_Name_Index(inFace, inName.c_str());
}

} // namespace

// The base class opens the face first, since the table builders read it through GetFace.
// Descriptor flags must be set before this call to have an effect, because the charmap choice uses
// them only while the TrueType table is built.
bool UTSpdfLumpFont::InitFont() {
    if (!mFont || !UTSPdfFont::InitFont()) {
        TS_LOG_ERROR("UTSpdfLumpFont::InitFont") << "LPdfFontToFreetypeFont failed";
        TS_LOG_ERROR("UTSpdfLumpFont::InitFont") << "UTSPdfFont::InitFont() failed";
        return false;
    }
    // An empty table has a meaning of its own for Type 0 fonts: GlyphIndexOf then goes by the CID,
    // so entries of an earlier call must not stay.
    mGlyphTable.clear();
    switch (mFont->GetFontType()) {
    case LPdfFont::eFont_Type0:
        return InitTableForCompositeFont();
    case LPdfFont::eFont_Type1:
    case LPdfFont::eFont_MMType1:
        return InitTableForType1Font();
    case LPdfFont::eFont_TrueType:
        return InitTableForTrueTypeFont();
    default:
        return false;
    }
}

bool UTSpdfLumpFont::InitTableForCompositeFont() {
    auto* type0 = dynamic_cast<LPdfType0Font*>(mFont.get());
    const std::shared_ptr<LPdfCIDFont> cidFont = type0 ? type0->GetDescendantFont() : nullptr;
    if (!cidFont)
        TS_LOG_WARN("UTSpdfLumpFont::InitTableForCompositeFont") << "cidFont == 0";
    // Without a descendant this casts a null pointer, which gives null, so the font takes the same
    // branch as a descendant that is not a CIDFontType2.
    auto* type2 = dynamic_cast<LPdfType2CIDFont*>(cidFont.get());
    if (type2 == nullptr) {
        // A CID-keyed program has no charmap: FreeType takes the CID as the
        // glyph index and finds the glyph through the program's charset.
        mUseCharIndexForCID = !FT_IS_CID_KEYED(GetFace());
        // The table stays empty here, and GlyphIndexOf chooses between the charmap and the bare
        // CID by the flag just set.
        return true;
    }
    TPdfElement<LPdfDict> map = type2->GetCIDToGIDMap();
    std::shared_ptr<LPdfPDFStream> stream;
    // Without a map stream the table stays empty and GlyphIndexOf returns the CID itself as the
    // glyph index.
    if (map.IsEmpty() || !map->GetStreamPtr(stream) || !stream)
        return true;
    try {
        StPdfThrowRefused refuse;
        // Two bytes per CID; entries past the last CID are never asked for,
        // so no more of the stream is decoded than they take.
        const std::string bytes = stream->GetDecodedPrefix(int64_t(2 * kMaxCIDs));
        const size_t read = bytes.size() / 2; // a trailing odd byte is ignored
        // A full map of 131072 bytes gives 65536 entries. A shorter one gives a shorter table, and
        // CIDs past its end answer 0, not themselves.
        mGlyphTable.resize(read);
        // Entries are big-endian: bytes 0x01 0x2C at offset 10 give CID 5 the glyph 300. The
        // uint8_t casts keep bytes above 0x7F from being sign-extended.
        for (size_t i = 0; i < read; ++i)
            mGlyphTable[i] =
                (uint32_t(uint8_t(bytes[2 * i])) << 8) | uint32_t(uint8_t(bytes[2 * i + 1]));
    } catch (const std::exception&) {
        // After a read error the font behaves as if it had no map.
        mGlyphTable.clear();
    }
    return true;
}

// Fills the table in passes: through one charmap of the program, then by glyph name if the font
// has an Encoding, last with the code itself. The later passes touch only entries that are still
// 0, so their order is the order of preference.
bool UTSpdfLumpFont::InitTableForTrueTypeFont() {
    FT_Face face = GetFace();
    mGlyphTable.assign(256, 0);
    FT_CharMap unicode = nullptr, symbol = nullptr, macRoman = nullptr;
    // Platform 3 with encoding 1 is the Microsoft Unicode map, 3 with 0 its symbol map, and 1 with
    // 0 Macintosh Roman. When several maps fit one kind, the last in the program's list is taken.
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        if ((map->platform_id == 3 && map->encoding_id == 1) || map->platform_id == 0)
            unicode = map;
        else if (map->platform_id == 3 && map->encoding_id == 0)
            symbol = map;
        else if (map->platform_id == 1 && map->encoding_id == 0)
            macRoman = map;
    }
    FT_CharMap first = face->num_charmaps > 0 ? face->charmaps[0] : nullptr;

    auto* encoded = dynamic_cast<LPdfEncodedFont*>(mFont.get());
    const bool hasEncoding = encoded != nullptr && !encoded->GetEncodingElement().IsEmpty();
    const bool symbolic = (mDescriptorFlags & kSymbolicFlag) != 0;
    FT_CharMap chosen = nullptr;
    // The symbol map is the choice only for a symbolic font without a Unicode map. If the program
    // has just symbol and Mac Roman maps and the base is not MacRomanEncoding, a symbolic font
    // gets the symbol map and a nonsymbolic one Mac Roman.
    if (hasEncoding) {
        std::string baseName;
        LPdfEncoding::ReadBaseEncodingName(encoded->GetEncodingElement(), baseName);
        if (baseName == "MacRomanEncoding" && macRoman)
            chosen = macRoman;
        else if (unicode)
            chosen = unicode;
        else if (!symbolic || !symbol)
            chosen = macRoman ? macRoman : first;
        else
            chosen = symbol;
    } else {
        // Without an Encoding there are no names to translate, so Unicode is not preferred; it is
        // used only when it happens to be the first map.
        chosen = macRoman ? macRoman : symbol ? symbol : first;
    }
    // FT_Get_Char_Index searches the charmap selected on the face, so this must come before the
    // lookups below.
    if (chosen != nullptr && FT_Set_Charmap(face, chosen) != 0)
        TS_LOG_ERROR("UTSpdfLumpFont::InitTableForTrueTypeFont") << "error FT_Set_Charmap";

    const std::vector<std::string> names = EncodingNames(encoded);
    if (chosen != nullptr && chosen == macRoman) {
        if (!hasEncoding) {
            for (uint32_t code = 0; code < 256; ++code)
                mGlyphTable[code] = FT_Get_Char_Index(face, code);
        } else {
            const auto& macCodes = MacRomanCodes();
            for (uint32_t code = 0; code < 256; ++code) {
                if (!IsGlyphName(names[code]))
                    continue;
                // The name leads to its Mac Roman code, which may differ from the shown code: if
                // the Encoding names code 65 Adieresis, the glyph is looked up at 128.
                auto found = macCodes.find(names[code]);
                if (found != macCodes.end())
                    mGlyphTable[code] = FT_Get_Char_Index(face, found->second);
            }
        }
    } else if (chosen != nullptr && chosen == unicode) {
        // Without an Encoding the code itself serves as the Unicode value. With one the name is
        // translated first, so a code 128 named Euro is looked up at 0x20AC.
        for (uint32_t code = 0; code < 256; ++code) {
            if (!hasEncoding) {
                mGlyphTable[code] = FT_Get_Char_Index(face, code);
            } else if (IsGlyphName(names[code])) {
                uint16_t value = 0;
                mGlyphTable[code] = UTSGlyphNames::GlyphNameToUnicode(names[code], value)
                                        ? FT_Get_Char_Index(face, value)
                                        : 0;
            }
        }
    } else {
        // Symbolic programs put their glyphs at 0xF000 plus the code.
        for (uint32_t code = 0; code < 256; ++code) {
            // The plain code goes first; code 65, if not found, is tried again at 0xF041. This
            // branch also serves a program without charmaps, where both lookups give 0 and the
            // later passes fill the table.
            mGlyphTable[code] = FT_Get_Char_Index(face, code);
            if (mGlyphTable[code] == 0)
                mGlyphTable[code] = FT_Get_Char_Index(face, 0xF000 + code);
        }
    }
    // Reaches glyphs the program names but its charmap does not map, such as names without a
    // Unicode value.
    if (hasEncoding)
        for (uint32_t code = 0; code < 256; ++code)
            if (mGlyphTable[code] == 0 && IsGlyphName(names[code]))
                mGlyphTable[code] = NameIndex(face, names[code]);
    // What no charmap and no name gives is taken as a glyph index.
    for (uint32_t code = 0; code < 256; ++code)
        if (mGlyphTable[code] == 0)
            mGlyphTable[code] = code;
    // Apart from code 0, no entry is 0 now, so for a TrueType font a nonzero index does not prove
    // that the program has the glyph.
    return true;
}

// A base encoding or the program's charmap fills the table, then the Differences go on top. Unlike
// in the TrueType table, codes that lead to no glyph stay 0.
bool UTSpdfLumpFont::InitTableForType1Font() {
    FT_Face face = GetFace();
    mGlyphTable.assign(256, 0);
    FT_CharMap chosen = nullptr;
    // With the encodings in the outer loop, a custom map wins over a standard one wherever the two
    // stand in the program's list. A Unicode map and then the first map are tried only if neither
    // exists.
    for (FT_Encoding wanted : {FT_ENCODING_ADOBE_CUSTOM, FT_ENCODING_ADOBE_STANDARD})
        for (int i = 0; i < face->num_charmaps && chosen == nullptr; ++i)
            if (face->charmaps[i]->encoding == wanted)
                chosen = face->charmaps[i];
    for (int i = 0; i < face->num_charmaps && chosen == nullptr; ++i) {
        FT_CharMap map = face->charmaps[i];
        if ((map->platform_id == 3 && map->encoding_id == 1) || map->platform_id == 0)
            chosen = map;
    }
    if (chosen == nullptr && face->num_charmaps > 0)
        chosen = face->charmaps[0];
    if (chosen != nullptr && FT_Set_Charmap(face, chosen) != 0)
        TS_LOG_ERROR("UTSpdfLumpFont::InitTableForType1Font") << "error FT_Set_Charmap";

    auto* encoded = dynamic_cast<LPdfEncodedFont*>(mFont.get());
    std::string baseName;
    LPdfEncoding::DifferencesRuns differences;
    int32_t base = eEncoding_Custom;
    if (encoded != nullptr && !encoded->GetEncodingElement().IsEmpty()) {
        LPdfEncoding::ReadBaseEncodingName(encoded->GetEncodingElement(), baseName);
        LPdfEncoding::ReadDifferences(encoded->GetEncodingElement(), differences);
        if (!baseName.empty()) {
            try {
                StPdfThrowRefused refuse;
                base = UPdfPredefinedEncodings::GetBaseEncodingFromName(baseName,
                                                                        mFont->GetBaseFont());
            } catch (const std::exception&) {
                // A base encoding name that raises counts as no name at all; the Differences still
                // apply.
                base = eEncoding_Custom;
            }
        }
    }
    // A known base encoding goes by glyph name and ignores the charmap chosen above, which matters
    // only in the other branch.
    if (base >= 0 && base < UPdfPredefinedEncodings::kBaseEncodingCount) {
        for (uint32_t code = 0; code < 256; ++code) {
            const std::string name = UPdfPredefinedEncodings::GlyphName(base, uint8_t(code));
            mGlyphTable[code] = IsGlyphName(name) ? NameIndex(face, name) : 0;
        }
    } else {
        for (uint32_t code = 0; code < 256; ++code)
            mGlyphTable[code] = FT_Get_Char_Index(face, code);
    }
    // Runs apply in order, so a code named twice keeps its last name. A name the program lacks
    // sets the entry to 0 even where the base gave a glyph. A run of ten names from 250 fills 250
    // to 255 and stops at 256.
    for (const auto& [first, runNames] : differences) {
        for (size_t i = 0; i < runNames.size(); ++i) {
            const int64_t code = int64_t(first) + int64_t(i);
            if (code < 0 || code > 255)
                break;
            mGlyphTable[size_t(code)] = NameIndex(face, runNames[i]);
        }
    }
    return true;
}

// Type 0 fonts have three routes in fixed order: the CIDToGIDMap table, the charmap, the CID
// itself. The first one set up by InitTableForCompositeFont decides, and a miss in it is not
// retried in the next.
uint32_t UTSpdfLumpFont::GlyphIndexOf(uint32_t inCode) const {
    if (!mFont)
        return 0;
    if (mFont->GetFontType() == LPdfFont::eFont_Type0) {
        // GetGlyphs passes kMaxCIDs for a CID that does not fit 32 bits, and this test turns it
        // into a missing glyph.
        if (inCode >= kMaxCIDs)
            return 0;
        if (!mGlyphTable.empty())
            return inCode < mGlyphTable.size() ? mGlyphTable[inCode] : 0;
        if (mUseCharIndexForCID)
            return GetFace() ? FT_Get_Char_Index(GetFace(), inCode) : 0;
        return inCode;
    }
    return inCode < mGlyphTable.size() ? mGlyphTable[inCode] : 0;
}

// The result is true on every path; without a font, or for a kind such as Type 3, the list is
// simply empty.
bool UTSpdfLumpFont::GetGlyphs(const std::string& inBytes,
                               std::vector<GlyphRecord>& outGlyphs) const {
    outGlyphs.clear();
    if (!mFont)
        return true;
    const int32_t type = mFont->GetFontType();
    if (type == LPdfFont::eFont_Type0) {
        const auto* type0 = dynamic_cast<const LPdfType0Font*>(mFont.get());
        for (size_t pos = 0; type0 != nullptr && pos < inBytes.size();) {
            size_t length = 1;
            int64_t cid = 0;
            type0->ReadCode(inBytes, pos, length, cid);
            // A negative CID becomes 65536, so it still yields a record, with glyph 0, and the
            // string keeps one record per code.
            const uint32_t code =
                cid < 0 || cid > int64_t(UINT32_MAX) ? uint32_t(kMaxCIDs) : uint32_t(cid);
            // Only a one-byte code can be a space: CID 32 reached through a two-byte code gets no
            // word spacing.
            outGlyphs.push_back(GlyphRecord{length == 1 && cid == 32, GlyphIndexOf(code),
                                            mFont->GetGlyphWidth(code)});
            // Moving on by at least one byte keeps a reported length of 0 from looping forever.
            pos += std::max<size_t>(length, 1);
        }
    } else if (type == LPdfFont::eFont_Type1 || type == LPdfFont::eFont_TrueType ||
               type == LPdfFont::eFont_MMType1) {
        // Read as unsigned char, bytes 128 to 255 stay valid table indexes; a signed char would
        // turn them into huge codes that find nothing.
        for (unsigned char byte : inBytes)
            outGlyphs.push_back(
                GlyphRecord{byte == 32, GlyphIndexOf(byte), mFont->GetGlyphWidth(byte)});
    }
    return true;
}
