// LPdfCMap: reading CMap programs, splitting codes and mapping them to CIDs.
#include "Resource/Font/CMap/LPdfCMap.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Parsing/LPdfTokenizer.h"
#include "Resource/Font/CMap/LPdfCIDSystemInfo.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <streambuf>

namespace {

bool IsNumber(const LPdfToken& inToken) {
    return inToken.isInt() || inToken.isNum();
}

// The token has to have passed IsNumber, since anything that is not an integer is read as a real.
double NumberOf(const LPdfToken& inToken) {
    return inToken.isInt() ? double(inToken.getInt64()) : inToken.getReal();
}

// A count truncated toward zero, held within 32 bits.
int64_t CountOf(const LPdfToken& inToken) {
    // Clamping comes before the cast because converting a double outside the integer's range is
    // undefined. 100.9 gives 100, and infinity or NaN gives 0, which the main loop treats as no
    // count.
    const double value = NumberOf(inToken);
    if (!std::isfinite(value))
        return 0;
    return int64_t(std::clamp(value, -2147483648.0, 2147483647.0));
}

bool IsName(const LPdfToken& inToken, std::string_view inName) {
    return inToken.isName() && inToken.getTextView() == inName;
}

// Reads the bytes high byte first: 81 40 becomes 0x8140. The length is lost in the result, so 41
// and 00 41 both give 0x41, and callers keep the code size beside the value.
uint64_t ValueOf(const uint8_t* inBytes, size_t inLength) {
    uint64_t value = 0;
    for (size_t i = 0; i < inLength; ++i)
        value = (value << 8) | inBytes[i];
    return value;
}

// The entry of the map with the greatest low code <= inCode, or null.
template <class T> const T* Nearest(const std::map<uint64_t, T>& inMap, uint64_t inCode) {
    // upper_bound finds the first low code above inCode, so the entry before it is the wanted one.
    // Only the low end is checked here; callers still have to compare inCode with the entry's high
    // code.
    auto it = inMap.upper_bound(inCode);
    if (it == inMap.begin())
        return nullptr;
    return &std::prev(it)->second;
}

// How many leading bytes two n-byte codes share.
size_t SharedLeadingBytes(uint64_t inA, uint64_t inB, size_t inSize) {
    // Equal bytes cancel to zero in the XOR, so the loop counts zero bytes from the top. 0x8140
    // and 0x81FC as two-byte codes differ by 0x00BC and share 1 byte; equal codes share inSize.
    const uint64_t differ = inA ^ inB;
    size_t j = 0;
    while (j < inSize && ((differ >> (8 * (inSize - 1 - j))) & 0xFF) == 0)
        ++j;
    return j;
}

// The partial match of the n-byte value inValue against the ranges of that
// length, which hold at least one range. Its answer is that of a walk of the
// ranges in ascending order of low code that skips a range whose low code is
// the value, takes each range's shared leading bytes plus one as a candidate
// longest match (the length n wins when a candidate beats the longest so
// far) and stops once the longest match is n - 1. The ranges sharing at
// least t leading bytes with the value lie together in that order, so a few
// ordered look-ups give the walk's answer without visiting every range.
void MatchPartialLength(const std::map<uint64_t, SPdfCodeSpaceRange>& inRanges, uint64_t inValue,
                        size_t inSize, size_t& ioCodeSize, size_t& ioLongest) {
    const size_t longest = ioLongest;
    auto candidate = [&](std::map<uint64_t, SPdfCodeSpaceRange>::const_iterator it) {
        return SharedLeadingBytes(it->first, inValue, inSize) + 1;
    };
    // The comparison is strict, so on a tie the length found earlier, which is the shorter one,
    // stays chosen.
    auto take = [&](size_t inMatch) {
        if (inMatch > ioLongest) {
            ioLongest = inMatch;
            ioCodeSize = inSize;
        }
    };
    // Low codes are unique keys, so at most one range has the value as its low code, and stepping
    // over it once is enough.
    auto first = inRanges.begin();
    if (first != inRanges.end() && first->first == inValue)
        ++first;
    // Without the skipped range a candidate is at most inSize, so a longest match of that size or
    // more cannot be beaten.
    if (first == inRanges.end() || longest >= inSize)
        return;
    if (longest + 1 == inSize) {
        // The walk stops after the first range unless it matches in full.
        take(candidate(first));
        return;
    }
    // The best candidate is a nearest neighbour of the value.
    size_t best = 0;
    // In ascending order the shared prefix can only get shorter with distance from the value, so
    // one neighbour on each side is enough. upper_bound and the step back from lower_bound both
    // pass over a range starting exactly at the value.
    auto after = inRanges.upper_bound(inValue);
    if (after != inRanges.end())
        best = candidate(after);
    auto below = inRanges.lower_bound(inValue);
    if (below != inRanges.begin())
        best = std::max(best, candidate(std::prev(below)));
    // No candidate reaches n - 1, so the walk would have visited every range and kept the maximum.
    if (best + 1 < inSize) {
        take(best);
        return;
    }
    // The walk stops at the first range sharing n - 2 leading bytes or more
    // (candidate n - 1 or n) and keeps that candidate.
    const uint64_t blockStart = inSize >= 2 ? inValue & ~uint64_t(0xFFFF) : 0;
    // Clearing the last two bytes gives the smallest code sharing n - 2 leading bytes: 0x123456
    // with three bytes starts its block at 0x120000. Since best is at least n - 1, some range
    // other than the value's own lies in this block, so high cannot be the end when it is used.
    auto high = inRanges.lower_bound(blockStart);
    if (high != inRanges.end() && high->first == inValue)
        ++high;
    take(candidate(high));
}

// A library failure while reading becomes "Invalid CMap (error: %1)".
constexpr const char* kInvalidCMap = "Invalid CMap (error: %1)";

} // namespace

// Sets just the name and a blank system info; code ranges and mappings stay empty until
// ReadCMapStream is run on the object.
LPdfCMap::LPdfCMap(const ustring& inName) {
    PdfReadGuarded(kInvalidCMap, [&] {
        mCMapName = inName;
        mCIDSystemInfo = std::make_shared<LPdfCIDSystemInfo>("", "", 0);
    });
}

LPdfCMap::LPdfCMap(LPdfCMapManager* inManager, const TPdfElement<LPdfDict>& inCMapStream) {
    PdfReadGuarded(kInvalidCMap, [&] { InitEmbeddedCMap(inManager, inCMapStream); });
}

LPdfCMap::~LPdfCMap() {
    // Declared first so that it is still alive while the dictionary is released. Left to the
    // normal member destruction, the release would happen after this body, when the guard is
    // already gone.
    StPdfThrowRefused refuse;
    mCMapDict.Reset();
}

void LPdfCMap::InitEmbeddedCMap(LPdfCMapManager* inManager,
                                const TPdfElement<LPdfDict>& inCMapStream) {
    if (!PDF_ASSERT_CODE(!inCMapStream.IsEmpty(), kPdfErrNull, "( inCMapStream ) == NULL"))
        return;
    // The step object lives until the method returns, so it spans the loading of a used CMap
    // below, which can come back here for another stream. When the step is refused, the CMap is
    // left without dictionary and mappings.
    LPdfCMapManager::StChainStep step(inManager, inCMapStream.get(), "embedded");
    if (!step.IsAllowed())
        return;
    mCMapDict = inCMapStream;
    mCMapDict.SetReference(nullptr);
    std::string name;
    PDF_ASSERT(mCMapDict->FetchNameWithKey("CMapName", name),
               "!( mCMapDict->FetchNameWithKey( \"CMapName\", pdfString ) )");
    mCMapName = ustring(name.data(), name.size());
    StPdfElement info;
    // A missing CIDSystemInfo is replaced by a blank one, so the pointer is set whichever way this
    // goes.
    if (PDF_ASSERT(mCMapDict->FetchElementWithKey("CIDSystemInfo", info, true),
                   "!( mCMapDict->FetchElementWithKey( \"CIDSystemInfo\", theCIDSystemInfoElem, "
                   "true ) )"))
        mCIDSystemInfo = std::make_shared<LPdfCIDSystemInfo>(info);
    else
        mCIDSystemInfo = std::make_shared<LPdfCIDSystemInfo>("", "", 0);
    if (!mCMapDict->FetchIntWithKey("WMode", mWMode))
        mWMode = 0;
    StPdfElement used;
    // The entry is resolved before the program is read, because ReadCMapStream looks at mUseCMap
    // to decide whether a usecmap operator still counts. A name is looked up through the manager;
    // anything else is taken as an embedded stream, which can be built directly when there is no
    // manager.
    if (mCMapDict->FetchElementWithKey("UseCMap", used, true) && !used.IsEmpty()) {
        if (used.isName()) {
            PDF_ASSERT(inManager != nullptr && inManager->FetchCMap(used.getNameString(), mUseCMap),
                       "!( inCMapStream->GetDoc()->GetCMapManager()->FetchCMap( ustring( "
                       "theUseCMapElem->getName().c_str() ), mUseCMap ) )");
        } else {
            mUseCMap = inManager != nullptr
                           ? inManager->FetchEmbeddedCMap(used.getStream())
                           : std::make_shared<LPdfCMap>(inManager, used.getStream());
        }
    }
    std::shared_ptr<LPdfPDFStream> stream;
    // Without stream data the CMap keeps what the dictionary gave, including the used CMap, and
    // has no ranges of its own.
    if (!mCMapDict->GetStreamPtr(stream) || !stream)
        return;
    // The string stream has to outlive the tokenizer, which reads from it.
    std::istringstream in(stream->GetDecodedBytes());
    LPdfTokenizer tokenizer(in);
    ReadCMapStream(inManager, tokenizer, false);
}

// The result goes straight into mUseCMap, the single link that MatchCode, MatchPartialCode and
// CodeToCID follow when this CMap has no answer of its own.
void LPdfCMap::FetchUsedCMap(LPdfCMapManager* inManager, const std::string& inName) {
    PDF_ASSERT(inManager != nullptr &&
                   inManager->FetchCMap(ustring(inName.data(), inName.size()), mUseCMap),
               "!( i_cmapmanager->FetchCMap( ustring( theName.c_str() ), mUseCMap ) )");
}

// ---- the program --------------------------------------------------------------------

void LPdfCMap::ReadHeader(LPdfCMapManager* inManager, LPdfTokenizer& ioTokenizer,
                          LPdfToken& ioToken, int64_t& outCount) {
    // The header is read in one fixed order: usecmap lines, CIDSystemInfo, CMapName, then simple
    // keys up to the first number. At any departure from it the method returns with the odd token
    // in ioToken and a count of 0, and the main loop goes on from that token. What was stored
    // before that point is kept.
    outCount = 0;
    ioTokenizer.GetNextToken(ioToken);
    if (!ioToken.isName())
        return;
    std::string name(ioToken.getTextView());
    ioTokenizer.GetNextToken(ioToken);
    // A name has to be read before it is known whether usecmap follows, so each round handles one
    // pair and then reads the next name and the token after it.
    while (ioToken.isCmd("usecmap")) {
        FetchUsedCMap(inManager, name);
        ioTokenizer.GetNextToken(ioToken);
        if (!ioToken.isName())
            return;
        name = std::string(ioToken.getTextView());
        ioTokenizer.GetNextToken(ioToken);
    }
    // /CIDSystemInfo 3 dict dup begin /Registry (R) def /Ordering (O) def
    // /Supplement S def end def
    if (name == "CIDSystemInfo" && ioToken.isInt() && ioToken.getInt64() == 3) {
        std::string registry, ordering;
        int32_t supplement = 0;
        // Returns true so that reading a token can be a link in the condition below.
        auto next = [&] {
            ioTokenizer.GetNextToken(ioToken);
            return true;
        };
        auto string = [&](std::string& outText) {
            next();
            if (!ioToken.isString() && !ioToken.isHexString())
                return false;
            outText.assign(ioToken.getTextView());
            return true;
        };
        // Evaluation stops at the first token that does not fit and leaves it in ioToken. The
        // comma expression makes a supplement of 0 count as success. Values are collected in
        // locals, so a block that breaks off halfway does not alter mCIDSystemInfo.
        const bool matched =
            next() && ioToken.isCmd("dict") && next() && ioToken.isCmd("dup") && next() &&
            ioToken.isCmd("begin") && next() && IsName(ioToken, "Registry") && string(registry) &&
            next() && ioToken.isCmd("def") && next() && IsName(ioToken, "Ordering") &&
            string(ordering) && next() && ioToken.isCmd("def") && next() &&
            IsName(ioToken, "Supplement") && next() && ioToken.isInt() &&
            (supplement = ioToken.getInt(), true) && next() && ioToken.isCmd("def") && next() &&
            ioToken.isCmd("end") && next() && ioToken.isCmd("def");
        if (!matched)
            return;
        mCIDSystemInfo = std::make_shared<LPdfCIDSystemInfo>(registry, ordering, supplement);
        ioTokenizer.GetNextToken(ioToken);
        if (!IsName(ioToken, "CMapName"))
            return;
    } else if (name != "CMapName") {
        // The token read after the name is where the main loop goes on.
        return;
    } else {
        // N was CMapName and the current token is its value.
        goto haveCMapName;
    }
    ioTokenizer.GetNextToken(ioToken);
haveCMapName:
    if (!ioToken.isName())
        return;
    mCMapName = ustring(ioToken.getText(), ioToken.getTextLength());
    ioTokenizer.GetNextToken(ioToken);
    if (!ioToken.isCmd("def"))
        return;
    ioTokenizer.GetNextToken(ioToken);
    // Reads "key value def" groups until a number appears, which is the count of the first
    // section: in "/WMode 1 def 100 begincidrange" the 1 is taken as a value and 100 ends the
    // loop. An unknown key ends the header.
    while (!IsNumber(ioToken)) {
        if (!ioToken.isName())
            return;
        const std::string key(ioToken.getTextView());
        if (key != "WMode" && key != "CMapVersion" && key != "UIDOffset" && key != "XUID" &&
            key != "CMapType")
            return;
        // The value has its own token, so ioToken still holds the key when the search for def
        // begins.
        LPdfToken value;
        ioTokenizer.GetNextToken(value);
        if (key == "WMode")
            mWMode = value.getInt();
        else if (key == "CMapVersion")
            mCMapVersion = IsNumber(value) ? NumberOf(value) : 0.0;
        else if (key == "UIDOffset")
            mUIDOffset = value.getInt();
        else if (key == "CMapType")
            mCMapType = value.getInt();
        else if (key == "XUID" && value.isCmd("[")) {
            // At most 64 numbers are kept, and the loop also ends at the end of input, so an array
            // without its closing bracket cannot grow without limit. Items left over are skipped
            // by the search for def.
            for (ioTokenizer.GetNextToken(value);
                 !value.isCmd("]") && !value.isEOF() && !value.isError() && mXUID.size() < 64;
                 ioTokenizer.GetNextToken(value))
                mXUID.push_back(value.getInt());
        }
        // Up to and including "def".
        while (!ioToken.isCmd("def") && !ioToken.isEOF() && !ioToken.isError())
            ioTokenizer.GetNextToken(ioToken);
        if (!ioToken.isCmd("def"))
            return;
        ioTokenizer.GetNextToken(ioToken);
    }
    // ioToken stays on the number, so the main loop reads the same count again before it looks at
    // the operator.
    outCount = CountOf(ioToken);
}

void LPdfCMap::ReadCMapStream(LPdfCMapManager* inManager, LPdfTokenizer& ioTokenizer,
                              bool inPredefined) {
    LPdfToken token;
    // Everything before begincmap is skipped, and a program without it adds nothing to the CMap.
    do {
        ioTokenizer.GetNextToken(token);
        if (token.isEOF() || token.isError())
            return;
    } while (!token.isCmd("begincmap"));
    int64_t count = 0;
    // An embedded CMap has its name, system info and writing mode from the stream dictionary, so
    // those keys in its program are passed over by the loop below.
    if (inPredefined)
        ReadHeader(inManager, ioTokenizer, token, count);
    else
        ioTokenizer.GetNextToken(token);
    std::string pending;
    bool hasPending = false;
    while (!token.isEOF() && !token.isError()) {
        if (IsNumber(token)) {
            // Of several numbers in a row the last one counts: "5 3 begincidrange" announces 3
            // entries. Names in a row behave the same way.
            while (IsNumber(token)) {
                count = CountOf(token);
                ioTokenizer.GetNextToken(token);
            }
        } else {
            while (token.isName()) {
                pending.assign(token.getTextView());
                hasPending = true;
                ioTokenizer.GetNextToken(token);
            }
        }
        if (token.isCmd()) {
            const std::string_view command = token.getTextView();
            // A section operator without a positive count is ignored, and its entries then pass
            // through this loop as ordinary tokens without effect.
            if (count <= 0) {
                if (hasPending && command == "usecmap") {
                    // An embedded CMap's UseCMap entry counts before the
                    // operator; without one the operator is followed.
                    if (inPredefined || !mUseCMap)
                        FetchUsedCMap(inManager, pending);
                } else if (command == "endcmap") {
                    return;
                }
            } else if (command == "begincodespacerange") {
                ReadCodeSpaceRangeList(ioTokenizer, count);
            } else if (command == "begincidrange") {
                ReadCIDRangeList(ioTokenizer, count);
            } else if (command == "begincidchar") {
                ReadCIDCharList(ioTokenizer, count);
            } else if (command == "beginnotdefrange") {
                ReadNotDefRangeList(ioTokenizer, count);
            } else if (command == "beginnotdefchar") {
                ReadNotDefCharList(ioTokenizer, count);
            } else if (command == "beginbfrange") {
                ReadGlyphRangeList(ioTokenizer, count);
            } else if (command == "beginbfchar") {
                ReadGlyphCharList(ioTokenizer, count);
            }
        }
        // A count or a name belongs to the token directly after it. Clearing both each round keeps
        // a value such as the 1 in "/WMode 1 def" from being taken as the count of a later
        // section.
        hasPending = false;
        pending.clear();
        count = 0;
        if (token.isEOF() || token.isError())
            return;
        ioTokenizer.GetNextToken(token);
    }
}

// ---- section readers ----------------------------------------------------------------

namespace {

// One code: its value and length (0 when it is not a code of 1 to 4 bytes).
size_t ReadCode(LPdfTokenizer& ioTokenizer, uint64_t& outCode) {
    // One token is consumed whether or not it is usable, which keeps the list readers in step with
    // the input. A size of 0 tells them to drop the entry.
    LPdfToken token;
    ioTokenizer.GetNextToken(token);
    outCode = 0;
    if (!PDF_ASSERT(token.isHexString(), "!( theToken.isHexString() )"))
        return 0;
    const size_t size = token.getTextLength();
    if (!PDF_ASSERT(size >= 1 && size <= 4, "!( ( theByteSize >= 1 ) && ( theByteSize <= 4 ) )"))
        return 0;
    outCode = ValueOf(reinterpret_cast<const uint8_t*>(token.getText()), size);
    return size;
}

// A range of two codes of one length; the length, 0 when it is unusable.
size_t ReadCodeSpaceRange(LPdfTokenizer& ioTokenizer, SPdfCodeSpaceRange& outRange) {
    // Both codes are read before either is judged, so a bad low code does not shift the rest of
    // the list. Codes of different lengths make the range unusable, and two bad ones both give 0.
    const size_t size = ReadCode(ioTokenizer, outRange.mCodeLo);
    const size_t high = ReadCode(ioTokenizer, outRange.mCodeHi);
    if (!PDF_ASSERT(high == size, "ReadCode( inLexer, outRange.mCodeHi ) != theByteSize"))
        return 0;
    return size;
}

// Consumes one token and reports if it is not the expected operator. The list readers ignore the
// result and keep the entries they have stored.
bool RequireEnd(LPdfTokenizer& ioTokenizer, const char* inEnd, const char* inText) {
    LPdfToken token;
    ioTokenizer.GetNextToken(token);
    return PDF_ASSERT(token.isCmd(inEnd), inText);
}

// Whether only white space is left: a section reader stops there (it would
// meet nothing but the end of the input, however large its count).
bool AtEnd(LPdfTokenizer& ioTokenizer) {
    ioTokenizer.SkipWhiteSpace();
    // sgetc looks at the next character without consuming it. The check matters because a count
    // may be as high as 2147483647 while the input is short.
    std::streambuf* buffer = ioTokenizer.GetStream().rdbuf();
    return buffer == nullptr || buffer->sgetc() == std::char_traits<char>::eof();
}

} // namespace

void LPdfCMap::ReadCodeSpaceRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount) {
    for (int64_t i = 0; i < inCount && !AtEnd(ioTokenizer); ++i) {
        SPdfCodeSpaceRange range;
        const size_t size = ReadCodeSpaceRange(ioTokenizer, range);
        // Ranges are filed by code length and then by low code, as the look-ups expect: <8140>
        // <9FFC> goes into the second map under 0x8140. A later range with the same length and low
        // code replaces the earlier one.
        if (size >= 1 && size <= 4)
            mCodeSpaceRanges[size - 1][range.mCodeLo] = range;
    }
    RequireEnd(ioTokenizer, "endcodespacerange", "!( theToken.isCmd( \"endcodespacerange\" ) )");
}

void LPdfCMap::ReadCIDMappingList(LPdfTokenizer& ioTokenizer, int64_t inCount, bool inRanges,
                                  CodeMaps<SPdfCIDMapping>& ioMaps, const char* inEnd,
                                  const char* inEndText) {
    for (int64_t i = 0; i < inCount && !AtEnd(ioTokenizer); ++i) {
        SPdfCodeSpaceRange range;
        size_t size = 0;
        if (inRanges) {
            size = ReadCodeSpaceRange(ioTokenizer, range);
        } else {
            // A single code is stored as a range whose ends are equal, so CodeToCID needs no
            // separate case for it.
            size = ReadCode(ioTokenizer, range.mCodeLo);
            range.mCodeHi = range.mCodeLo;
        }
        // The CID is read even when the code was unusable, so the next entry starts at the right
        // token.
        LPdfToken token;
        ioTokenizer.GetNextToken(token);
        if (!PDF_ASSERT(token.isInt(), "!( theToken.isInt() )"))
            continue;
        if (size >= 1 && size <= 4)
            ioMaps[size - 1][range.mCodeLo] = {range.mCodeLo, range.mCodeHi, token.getInt64()};
    }
    RequireEnd(ioTokenizer, inEnd, inEndText);
}

void LPdfCMap::ReadCIDRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount) {
    ReadCIDMappingList(ioTokenizer, inCount, true, mCIDMappings, "endcidrange",
                       "!( theToken.isCmd( \"endcidrange\" ) )");
}

void LPdfCMap::ReadCIDCharList(LPdfTokenizer& ioTokenizer, int64_t inCount) {
    // Goes into the same maps as the ranges, so a single code replaces a range that starts at it,
    // and the reverse, whichever comes later in the program.
    ReadCIDMappingList(ioTokenizer, inCount, false, mCIDMappings, "endcidchar",
                       "!( theToken.isCmd( \"endcidchar\" ) )");
}

void LPdfCMap::ReadNotDefRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount) {
    // Kept apart from the CID mappings because CodeToCID consults these only after the whole chain
    // has failed to map the code.
    ReadCIDMappingList(ioTokenizer, inCount, true, mNotDefMappings, "endnotdefrange",
                       "!( theToken.isCmd( \"endnotdefrange\" ) )");
}

void LPdfCMap::ReadNotDefCharList(LPdfTokenizer& ioTokenizer, int64_t inCount) {
    ReadCIDMappingList(ioTokenizer, inCount, false, mNotDefMappings, "endnotdefchar",
                       "!( theToken.isCmd( \"endnotdefchar\" ) )");
}

void LPdfCMap::ReadGlyphCharList(LPdfTokenizer& ioTokenizer, int64_t inCount) {
    for (int64_t i = 0; i < inCount && !AtEnd(ioTokenizer); ++i) {
        uint64_t code = 0;
        const size_t size = ReadCode(ioTokenizer, code);
        LPdfToken token;
        ioTokenizer.GetNextToken(token);
        if (!PDF_ASSERT(token.isHexString(), "!( theToken.isHexString() )"))
            continue;
        // The destination is stored as the bytes of the hex string, not as a number, so it may be
        // longer than one character.
        if (size >= 1 && size <= 4)
            mGlyphMappings[size - 1][code] = {code, code, std::string(token.getTextView())};
    }
    RequireEnd(ioTokenizer, "endbfchar", "!( theToken.isCmd( \"endbfchar\" ) )");
}

void LPdfCMap::ReadGlyphRangeList(LPdfTokenizer& ioTokenizer, int64_t inCount) {
    for (int64_t i = 0; i < inCount && !AtEnd(ioTokenizer); ++i) {
        SPdfCodeSpaceRange range;
        const size_t size = ReadCodeSpaceRange(ioTokenizer, range);
        const bool usable = size >= 1 && size <= 4;
        LPdfToken token;
        ioTokenizer.GetNextToken(token);
        if (token.isCmd("[")) {
            // One destination per code, each stored on its own.
            uint64_t code = range.mCodeLo;
            // Items are matched to codes by position: <10> <12> [<0041> <0042>] maps 0x10 and 0x11
            // and leaves 0x12 without an entry. Items beyond the high code, or belonging to an
            // unusable range, are read but not stored, so the closing bracket is still reached.
            for (ioTokenizer.GetNextToken(token); token.isHexString();
                 ioTokenizer.GetNextToken(token)) {
                if (usable && code <= range.mCodeHi)
                    mGlyphMappings[size - 1][code] = {code, code, std::string(token.getTextView())};
                ++code;
            }
            PDF_ASSERT(token.isCmd("]"), "!( theToken.isCmd( \"]\" ) )");
            continue;
        }
        if (!PDF_ASSERT(token.isHexString(), "!( theToken.isHexString() )"))
            continue;
        // A single destination is stored once for the whole range and belongs to the low code; the
        // range is not expanded here.
        if (usable)
            mGlyphMappings[size - 1][range.mCodeLo] = {range.mCodeLo, range.mCodeHi,
                                                       std::string(token.getTextView())};
    }
    RequireEnd(ioTokenizer, "endbfrange", "!( theToken.isCmd( \"endbfrange\" ) )");
}

// ---- codes and CIDs -----------------------------------------------------------------

bool LPdfCMap::MatchCode(const uint8_t* inBytes, size_t inLength, size_t& outCodeSize) const {
    // Shorter codes are tried first within one CMap, and a CMap's own ranges come before those of
    // the one it uses. A two-byte match here therefore beats a one-byte match further along the
    // chain.
    for (const LPdfCMap* cmap = this; cmap != nullptr; cmap = cmap->mUseCMap.get()) {
        for (size_t n = 1; n <= std::min<size_t>(inLength, 4); ++n) {
            const uint64_t value = ValueOf(inBytes, n);
            const SPdfCodeSpaceRange* range = Nearest(cmap->mCodeSpaceRanges[n - 1], value);
            if (range != nullptr && value <= range->mCodeHi) {
                outCodeSize = n;
                return true;
            }
        }
    }
    return false;
}

// Chooses how many bytes to consume for a code that lies in no range. With <00> <80> and <8140>
// <9FFC>, the bytes 81 20 first give length 1 with a match of 1; then 0x8120 shares its first byte
// with 0x8140, so the match of 2 wins and both bytes are consumed.
bool LPdfCMap::MatchPartialCode(const uint8_t* inBytes, size_t inLength, size_t& outCodeSize,
                                size_t& outLongestMatch) const {
    outCodeSize = 0;
    outLongestMatch = 0;
    for (size_t n = 1; n <= std::min<size_t>(inLength, 4); ++n) {
        if (mCodeSpaceRanges[n - 1].empty())
            continue;
        // The shortest length that has ranges is the fallback when no candidate improves on it.
        // Lengths beyond the remaining input are not considered.
        if (outCodeSize == 0)
            outCodeSize = n;
        MatchPartialLength(mCodeSpaceRanges[n - 1], ValueOf(inBytes, n), n, outCodeSize,
                           outLongestMatch);
    }
    if (mUseCMap) {
        size_t size = 0, longest = 0;
        // The used CMap answers for its own chain in the same way, and it replaces the result here
        // only with a strictly longer match, so ties stay with this CMap.
        if (mUseCMap->MatchPartialCode(inBytes, inLength, size, longest) &&
            longest > outLongestMatch) {
            outLongestMatch = longest;
            outCodeSize = size;
        }
    }
    return outCodeSize != 0;
}

// An exact match decides the length first, and the partial match is the fallback. A size of 0
// means that nothing can be consumed, as for one leftover byte when there are just two-byte
// ranges, so a caller looping over a string has to stop on it.
uint64_t LPdfCMap::ReadNextCode(const uint8_t* inBytes, size_t inLength,
                                size_t& outCodeSize) const {
    outCodeSize = 0;
    if (inBytes == nullptr || inLength == 0)
        return 0;
    if (!MatchCode(inBytes, inLength, outCodeSize)) {
        size_t longest = 0;
        if (!PDF_ASSERT(MatchPartialCode(inBytes, inLength, outCodeSize, longest),
                        "!( MatchPartialCode( inString, inStringLength, outCodeSize, "
                        "theLongestMatchSize ) )")) {
            outCodeSize = 0;
            return 0;
        }
    }
    outCodeSize = std::min(outCodeSize, inLength);
    return ValueOf(inBytes, outCodeSize);
}

// The code size is part of the key: 0x41 read as one byte and as two bytes are looked up in
// different maps. Pass the size that ReadNextCode returned with the code.
int64_t LPdfCMap::CodeToCID(uint64_t inCode, size_t inCodeSize) const {
    if (inCodeSize < 1 || inCodeSize > 4)
        return 0;
    for (const LPdfCMap* cmap = this; cmap != nullptr; cmap = cmap->mUseCMap.get()) {
        const SPdfCIDMapping* entry = Nearest(cmap->mCIDMappings[inCodeSize - 1], inCode);
        // The CID rises with the code inside a range: for 0x20 to 0x7E starting at CID 1, code
        // 0x41 gives 1 + 0x21 = 34.
        if (entry != nullptr && inCode <= entry->mCodeHi)
            // Wrapping arithmetic: a damaged CID near the 64-bit limit gives
            // a CID that maps to no glyph, not undefined behaviour.
            return int64_t(uint64_t(entry->mCID) + (inCode - entry->mCodeLo));
    }
    // A second walk from the start, so a CID mapping anywhere in the chain comes before a notdef
    // mapping in this CMap. Every code of a notdef range gets the same CID, without an offset, and
    // a code found in neither gets 0.
    for (const LPdfCMap* cmap = this; cmap != nullptr; cmap = cmap->mUseCMap.get()) {
        const SPdfCIDMapping* entry = Nearest(cmap->mNotDefMappings[inCodeSize - 1], inCode);
        if (entry != nullptr && inCode <= entry->mCodeHi)
            return entry->mCID;
    }
    return 0;
}
