/*
 * Turns a PDF file's cross-reference data into one slot per object number plus a merged trailer,
 * and opens the file's encryption when a password fits. Construction locates the last "startxref",
 * then reads sections from newest to oldest, so an entry or trailer key already stored normally
 * wins over one met later. The two section readers fill the shared slots and hand their trailer
 * entries back to the loop that chooses the next offset. Any exception on this path empties the
 * table and hands the file to the rebuild, whose result then goes through the same encryption
 * check. The file size has to be known first, because both seeking and the largest accepted object
 * number depend on it.
 */
#include "Document/LPdfXRefTable.h"

#include "Base/UPdfDebugging.h"
#include "Document/Encryption/SecurityHandler.h"
#include "Document/LPdfXRef.h"
#include "Document/PdfFileStructure.h"
#include "Element/LPdfDocServices.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfTokenizer.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <set>

namespace {

// Most sections followed from one "startxref"; a longer chain is read by
// the rebuild.
constexpr size_t kMaxSections = 1024;

// Window of the "startxref" search.
constexpr int kStartXRefWindow = 512;
// Each window starts 502 bytes before the previous one, so the search reaches at most 512 + 29 *
// 502 = 15070 bytes back from the end of the file.
constexpr int kStartXRefWindows = 30;

// Asks the stream buffer directly, so the stream's own state flags are not touched, and puts the
// read position back afterwards. A stream without a buffer, or one that cannot seek, counts as 0
// bytes long.
int64_t StreamSize(std::istream& ioInput) {
    std::streambuf* buf = ioInput.rdbuf();
    if (buf == nullptr)
        return 0;
    const auto here = buf->pubseekoff(0, std::ios::cur, std::ios::in);
    const auto end = buf->pubseekoff(0, std::ios::end, std::ios::in);
    if (here != std::streampos(-1))
        buf->pubseekpos(here, std::ios::in);
    return end == std::streampos(-1) ? 0 : int64_t(end);
}

// The decimal offset at the start of inText (an optional sign, then digits);
// 0 when no digits follow, the 64-bit limit when there are too many.
int64_t TextToOffset(const char* inText, const char* inEnd) {
    // The sign is taken off by hand because std::from_chars does not accept a leading '+'. For
    // "-12" the digits give 12, which is negated at the end.
    const bool negative = inText < inEnd && *inText == '-';
    if (inText < inEnd && (*inText == '-' || *inText == '+'))
        ++inText;
    int64_t value = 0;
    // Parsing stops at the first character that is not a digit, so "1234" followed by a line break
    // and "%%EOF" gives 1234.
    const auto [end, error] = std::from_chars(inText, inEnd, value);
    // std::from_chars leaves the value unchanged on overflow, so the limit has to be set here. As
    // an offset it lies past the end of the file, and SeekInput refuses it.
    if (error == std::errc::result_out_of_range)
        value = std::numeric_limits<int64_t>::max();
    else if (error != std::errc())
        value = 0;
    return negative ? -value : value;
}

// The section offset under a trailer key: an integer, or the real that an
// integer beyond 32 bits is read as; false for anything else.
bool FetchSectionOffset(const LPdfXRefTable::TrailerMap& inTrailer, const char* inKey,
                        int64_t& outOffset) {
    const auto it = inTrailer.find(inKey);
    if (it == inTrailer.end())
        return false;
    if (it->second.isInt()) {
        outOffset = it->second.getInt();
        return true;
    }
    if (!it->second.isNumber())
        return false;
    // Whole numbers up to 2^53 are exact in a double.
    const double value = it->second.getNumber();
    // Written as a negated range test so that NaN, for which every comparison is false, is refused
    // too. The floor test refuses fractions: 12.5 is no offset, 3000000000.0 is one.
    if (!(value >= 0.0 && value <= 9007199254740992.0) || std::floor(value) != value)
        return false;
    outOffset = int64_t(value);
    return true;
}

// Every key of a dictionary with its value as read into ioTrailer, a later
// key replacing an earlier one; keys in inSkip are left out.
void CopyEntries(const LPdfDict& inDict, LPdfXRefTable::TrailerMap& ioTrailer,
                 std::initializer_list<std::string_view> inSkip = {}) {
    for (int64_t i = 0; i < inDict.GetCount(); ++i) {
        const ustring key = inDict.KeyAt(i);
        const std::string bytes(key.c_str(), key.size());
        if (std::find(inSkip.begin(), inSkip.end(), std::string_view(bytes)) != inSkip.end())
            continue;
        StPdfElement value;
        // A value that cannot be fetched leaves the key as it was in ioTrailer.
        if (inDict.FetchElementAt(i, value, false))
            ioTrailer[bytes] = value;
    }
}

} // namespace

LPdfXRefTable::LPdfXRefTable(std::istream& ioInput, LPdfDocServices* inDoc,
                             PdfFileStructure* ioStructure)
    : mDoc(inDoc), mInput(&ioInput), mStructure(ioStructure) {
    mFileSize = StreamSize(ioInput);
    // A 1000-byte file gets the floor of 65536, a file of 10000000 bytes gets 10000000. The cap is
    // one below the int32_t limit because the slot vector holds number + 1 entries and GetSize
    // returns that count as an int32_t.
    const int64_t bound = std::max<int64_t>(mFileSize * kMaxObjectsPerByte, kMinObjectNumberBound);
    mMaxObjectNumber = int32_t(std::min<int64_t>(bound, std::numeric_limits<int32_t>::max() - 1));

    bool damaged = false;
    std::string reason;
    try {
        ReadXRef(ioInput);
        // Object 0 heads the free list; files that leave it out get the
        // entry a rebuild would give them.
        if (!mSlots.empty() && mSlots[0] == nullptr)
            SetSlot(0, 65535, 0, true);
        // Slot 0 has to be in place by now, since the walk over the free list starts there.
        CheckFreeList();
        // Sections that read well are not enough: a Root that is not a reference raises here, and
        // the file is then treated as damaged.
        TakeRoot();
    } catch (const std::exception& e) {
        damaged = true;
        reason = e.what();
    }
    if (damaged) {
        TS_LOG_WARN("LPdfXRefTable::LPdfXRefTable")
            << "damaged file, reconstructing the xref table";
        TS_LOG_INFO("LPdfXRefTable::LPdfXRefTable") << "cross-reference data: " << reason;
        // Slots and trailer entries stored before the failure must go, or the rebuild would have
        // to compete with them for the same numbers.
        Clear();
        // The rebuild's scan tells where the objects begin.
        if (mStructure != nullptr)
            mStructure->ClearOffsets();
        std::string failure;
        bool failed = false;
        try {
            RebuildByScan(ioInput);
        } catch (const std::exception& e) {
            failure = e.what();
            failed = true;
        }
        if (failed) {
            // The destructor does not run when the constructor fails.
            Clear();
            UPdfDebugging::ThrowFmtMsg(ustring(failure.c_str()));
        }
    }
    // Runs after either path, because Clear has reset the flag and only the final merged trailer
    // tells whether the file is encrypted.
    DetectEncryption();
}

LPdfXRefTable::~LPdfXRefTable() {
    StPdfThrowRefused refuse;
    Clear();
}

// The table owns the slots as raw pointers, so they are deleted here, and pointers handed out
// earlier become invalid. The file size and the object number bound are kept, which lets the
// rebuild fill the emptied table under the same limits.
void LPdfXRefTable::Clear() {
    mTrailerDict.clear();
    for (LPdfXRef*& slot : mSlots) {
        delete slot;
        slot = nullptr;
    }
    mSlots.clear();
    mRootNum = -1;
    mRootGen = -1;
    mEncrypted = false;
    mHadXRefStreams = false;
    mXRefStreamNumbers.clear();
    mHandler.reset();
    ClearCache();
}

void LPdfXRefTable::ClearCache() {
    // The index holds iterators into the list, so the two have to be emptied together. Forgetting
    // the failed streams as well lets them be tried again against the new contents of the table.
    mCache.clear();
    mCacheIndex.clear();
    mCacheBytes = 0;
    mFailedObjectStreams.clear();
}

int32_t LPdfXRefTable::GetCachedObjectStreamNumber() const {
    return mCache.empty() ? -1 : mCache.front().mNumber;
}

void LPdfXRefTable::NoteObjectAt(int64_t inOffset) {
    if (mStructure != nullptr)
        mStructure->AddObject(inOffset);
}

void LPdfXRefTable::NoteSectionAt(int64_t inOffset) {
    if (mStructure != nullptr)
        mStructure->AddSection(inOffset);
}

void LPdfXRefTable::SetStructure(PdfFileStructure* ioStructure) {
    mStructure = ioStructure;
    // Free slots and objects inside object streams are passed over, since neither has a place of
    // its own in the file.
    for (const LPdfXRef* slot : mSlots)
        if (slot != nullptr && slot->IsInUse() && slot->GetOffset() >= 0 &&
            slot->GetCompressedObjectStreamNumber() < 0)
            NoteObjectAt(slot->GetOffset());
}

bool LPdfXRefTable::SeekInput(std::istream& ioInput, int64_t inPos) const {
    if (inPos < 0 || inPos > mFileSize)
        return false;
    // An earlier read may have left the end-of-file or fail flag set, and later reads would then
    // fail even after a good seek. A position equal to the file size is accepted; reading there
    // just finds the end.
    ioInput.clear();
    std::streambuf* buf = ioInput.rdbuf();
    return buf != nullptr &&
           buf->pubseekpos(std::streampos(inPos), std::ios::in) == std::streampos(inPos);
}

// ---- finding the sections ------------------------------------------------------------------

int64_t LPdfXRefTable::FindStartXRef(std::istream& ioInput) {
    ioInput.clear();
    // In a file shorter than one window this seek fails, and the search starts at the first byte
    // instead.
    if (!ioInput.seekg(-kStartXRefWindow, std::ios::end)) {
        ioInput.clear();
        ioInput.seekg(0, std::ios::beg);
    }
    char window[kStartXRefWindow + 1];
    int64_t found = -1;
    // Windows move from the end of the file towards its start and rfind takes the last match in
    // each, so the last "startxref" within reach wins. A 9-byte keyword cut by a window's edge
    // leaves at most 8 bytes on one side, so the 10-byte overlap shows it whole in the next
    // window.
    for (int i = 0; i < kStartXRefWindows && found < 0; ++i) {
        if (!ioInput)
            break;
        const int64_t start = int64_t(ioInput.tellg());
        ioInput.read(window, kStartXRefWindow);
        const int64_t n = ioInput.gcount();
        if (n <= 0)
            break;
        if (n >= 9) {
            const std::string_view bytes(window, size_t(n));
            const size_t at = bytes.rfind("startxref");
            if (at != std::string_view::npos) {
                if (int64_t(at) + 9 == n)
                    break; // nothing after the keyword
                found = start + int64_t(at);
                break;
            }
        }
        // The first byte has been covered; going on would read the same window again until the
        // count ran out.
        if (start == 0)
            break;
        ioInput.clear();
        // The next window starts 502 bytes before this one, overlapping it by
        // 10 bytes; near the start of the file it begins at the first byte.
        ioInput.seekg(std::streamoff(std::max<int64_t>(start - (kStartXRefWindow - 10), 0)),
                      std::ios::beg);
        if (!ioInput)
            break;
    }
    if (!PDF_ASSERT_IN("LPdfXRefTable::ReadXRef", found >= 0, kPdfErrAssert, "foundStartXRef == 0"))
        return 0;
    // The keyword itself is reported as a boundary too, so that an object before it is not taken
    // to run on past it.
    NoteSectionAt(found);
    ioInput.clear();
    ioInput.seekg(std::streamoff(found + 9), std::ios::beg);
    ioInput.read(window, kStartXRefWindow);
    const int64_t n = std::max<int64_t>(ioInput.gcount(), 0);
    // The buffer has one byte more than a window, so the terminator fits even after a full read of
    // 512 bytes. It also stops the white-space loop below.
    window[n] = '\0';
    const char* p = window;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    // Fewer than 512 bytes usually follow the keyword, so the read above tends to end with the
    // fail flag set, which the section readers must not inherit.
    ioInput.clear();
    return TextToOffset(p, window + n);
}

void LPdfXRefTable::ReadXRef(std::istream& ioInput) {
    // A section to read; for the cross-reference stream named by a classic
    // section's XRefStm, the numbers that section stored as free.
    struct Pending {
        int64_t mOffset;
        std::vector<int32_t> mClassicFree;
        bool mHybrid = false;
    };
    std::vector<Pending> stack;
    stack.push_back({FindStartXRef(ioInput), {}});
    std::set<int64_t> visited;
    LPdfTokenizer tokenizer(ioInput);
    size_t sections = 0;
    while (!stack.empty()) {
        const Pending pending = std::move(stack.back());
        const int64_t offset = pending.mOffset;
        stack.pop_back();
        // Ends loops: a Prev that points back to a section already read is dropped here without an
        // error.
        if (!visited.insert(offset).second)
            continue;
        if (!PDF_ASSERT_IN("LPdfXRefTable::ReadXRef", SeekInput(ioInput, offset), kPdfErrError,
                           "error reading xref"))
            return;
        // A section the chain leads to begins there (a broken one makes the
        // table be rebuilt).
        NoteSectionAt(offset);
        // Offsets that lead to the same section through white space count as
        // one, so a chain cannot make the same section be read many times.
        tokenizer.SkipWhiteSpace();
        // Positions after white space are stored as negative numbers to keep them apart from the
        // raw offsets in the same set. Offset 100 followed by two blanks stores 100 and -103.
        // Without the mapping, a section with no white space before it would match its own raw
        // offset and be skipped.
        if (!visited.insert(-1 - tokenizer.Tell()).second)
            continue;
        // A chain cut here would leave out the objects of the older
        // sections (the catalog, often): the rebuild reads them all instead.
        if (++sections > kMaxSections) {
            UPdfDebugging::ThrowFmtMsg("too many cross-reference sections");
            return;
        }
        LPdfToken token;
        // Skipping white space moved the tokenizer, so it is put back before the first token
        // decides the kind of section: the word "xref" for a classic one, an integer for the
        // object number of a cross-reference stream.
        tokenizer.SetPosition(offset);
        tokenizer.GetNextToken(token);
        TrailerMap section;
        std::vector<int32_t> classicFree;
        if (token.isCmd() && token.getTextView() == "xref") {
            readCrossReferenceTable(tokenizer, section, &classicFree);
        } else if (token.isInt()) {
            // The stream reader expects to see the whole "n g obj" header, so the integer just
            // read is given back.
            tokenizer.SetPosition(offset);
            readCrossReferenceStream(tokenizer, section,
                                     pending.mHybrid ? &pending.mClassicFree : nullptr);
        } else {
            UPdfDebugging::ThrowFmtMsg("error reading xref");
            return;
        }
        // Sections come newest first, so emplace keeps the newest value: a Size of 50 stays when
        // an older section says 40. Prev and XRefStm are overwritten instead and end up with the
        // value read last.
        for (auto& [key, value] : section) {
            if (key == "Prev" || key == "XRefStm")
                mTrailerDict[key] = value;
            else
                mTrailerDict.emplace(key, value);
        }
        int64_t next = 0;
        // The next offsets come from this section's own entries, because the merged trailer may
        // still hold the Prev of another section. XRefStm is pushed after Prev and therefore
        // popped first: a section with XRefStm 8000 and Prev 500 is followed by 8000, and its
        // stream's entries take their slots before the older section's do.
        if (FetchSectionOffset(section, "Prev", next))
            stack.push_back({next, {}});
        if (FetchSectionOffset(section, "XRefStm", next)) {
            // readCrossReferenceStream looks numbers up with a binary search, which needs them
            // sorted.
            std::sort(classicFree.begin(), classicFree.end());
            stack.push_back({next, std::move(classicFree), true});
        }
    }
}

// ---- classic sections ------------------------------------------------------------------------

void LPdfXRefTable::readCrossReferenceTable(LPdfTokenizer& ioTokenizer, TrailerMap& outTrailer,
                                            std::vector<int32_t>* outFreed) {
    static const char* const kFunction = "LPdfXRefTable::readCrossReferenceTable";
    LPdfToken token;
    ioTokenizer.GetNextToken(token);
    // Each round reads one subsection: "10 2" is followed by entries for the objects 10 and 11.
    // The first token that is not an integer ends the loop and has to be "trailer".
    while (token.isInt()) {
        const int64_t first = token.getInt();
        ioTokenizer.GetNextToken(token);
        if (!PDF_ASSERT_IN(kFunction, token.isInt(), kPdfErrAssert, "not token.isInt()"))
            return;
        const int64_t count = token.getInt();
        // The sum is formed in 64 bits, so a large first number cannot overflow it. An overstated
        // count ends at the first token that does not fit an entry, and a count of zero or less
        // reads none.
        for (int64_t number = first; number < first + count; ++number) {
            LPdfToken offset, generation, token3;
            // Entries are read as tokens, not as fixed 20-byte lines, so uneven spacing and line
            // ends do no harm.
            ioTokenizer.GetNextToken(offset);
            if (!PDF_ASSERT_IN(kFunction, offset.isInt(), kPdfErrAssert, "not token.isInt()"))
                return;
            ioTokenizer.GetNextToken(generation);
            if (!PDF_ASSERT_IN(kFunction, generation.isInt(), kPdfErrAssert, "not token.isInt()"))
                return;
            ioTokenizer.GetNextToken(token3);
            if (!PDF_ASSERT_IN(kFunction, token3.isCmd(), kPdfErrAssert, "not token3.isCmd()"))
                return;
            const std::string_view kind = token3.getTextView();
            if (kind != "n" && kind != "f") {
                UPdfDebugging::ThrowFmtMsg("invalid token");
                return;
            }
            // An entry in use tells where an object begins, also when a
            // newer section's entry for its number wins.
            if (kind == "n")
                NoteObjectAt(offset.getInt64());
            // A number outside the range is dropped only after its three tokens are consumed,
            // which keeps the following entries in step. A free entry is reported in outFreed only
            // when SetSlot stored it; a number already settled by a newer section must not be
            // opened to the hybrid stream.
            if (number >= 0 && number <= std::numeric_limits<int32_t>::max() &&
                SetSlot(int32_t(number), generation.getInt(), offset.getInt64(), kind == "f") &&
                kind == "f" && outFreed != nullptr)
                outFreed->push_back(int32_t(number));
        }
        ioTokenizer.GetNextToken(token);
    }
    if (!PDF_ASSERT_IN(kFunction, token.isCmd("trailer"), kPdfErrAssert,
                       "not token.isCmd( \"trailer\" )"))
        return;
    LPdfIParser parser(mDoc, &ioTokenizer, nullptr);
    StPdfElement trailer;
    parser.ReadElement(trailer);
    // Anything but a dictionary leaves outTrailer empty, so this section leads to no further one.
    if (trailer.isDict())
        CopyEntries(*static_cast<LPdfDict*>(trailer.get()), outTrailer);
}

// ---- cross-reference streams -------------------------------------------------------------------

void LPdfXRefTable::readCrossReferenceStream(LPdfTokenizer& ioTokenizer, TrailerMap& outTrailer,
                                             const std::vector<int32_t>* inClassicFree) {
    static const char* const kFunction = "LPdfXRefTable::readCrossReferenceStream";
    mHadXRefStreams = true;
    LPdfToken token;
    ioTokenizer.GetNextToken(token);
    if (!PDF_ASSERT_IN(kFunction, token.isInt(), kPdfErrAssert, "not token.isInt()"))
        return;
    // Cross-reference streams are never encrypted, their strings neither.
    mXRefStreamNumbers.insert(token.getInt());
    ioTokenizer.GetNextToken(token);
    if (!PDF_ASSERT_IN(kFunction, token.isInt(), kPdfErrAssert, "not token.isInt()"))
        return;
    ioTokenizer.GetNextToken(token);
    if (!PDF_ASSERT_IN(kFunction, token.isCmd("obj"), kPdfErrAssert, "not token.isCmd( \"obj\" )"))
        return;
    StPdfElement streamObj;
    {
        LPdfIParser parser(mDoc, &ioTokenizer, nullptr);
        parser.ReadElement(streamObj);
    }
    if (!PDF_ASSERT_IN(kFunction, streamObj.isStream(), kPdfErrAssert,
                       "not parser.ReadElement( streamObj, {}, nullptr ) or not "
                       "streamObj.isStream()"))
        return;
    const auto* xrefstream = static_cast<const LPdfDict*>(streamObj.get());

    int32_t size = 0;
    if (!PDF_ASSERT_IN(kFunction, xrefstream->FetchIntWithKey("Size", size), kPdfErrAssert,
                       "not xrefstream->FetchIntWithKey( \"Size\", v )"))
        return;
    // Pairs of first number and count: an Index of [0 3 10 2] covers the objects 0 to 2 and 10 to
    // 11. Without an Index there is a single range from 0 to Size - 1.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    TPdfElement<LPdfArray> indexArray;
    if (xrefstream->FetchArrayWithKey("Index", indexArray)) {
        if (!PDF_ASSERT_IN(kFunction, indexArray->GetCount() % 2 == 0, kPdfErrAssert,
                           "indexArray->GetCount() % 2 != 0"))
            return;
        // The body advances i twice, once for each half of a pair, so the loop header must not
        // advance it as well.
        for (int64_t i = 0; i + 1 < indexArray->GetCount();) {
            int32_t a = 0, b = 0;
            if (!PDF_ASSERT_IN(kFunction, indexArray->FetchIntAt(i++, a), kPdfErrAssert,
                               "not indexArray->FetchIntAt( i++, a )"))
                return;
            if (!PDF_ASSERT_IN(kFunction, indexArray->FetchIntAt(i++, b), kPdfErrAssert,
                               "not indexArray->FetchIntAt( i++, b )"))
                return;
            ranges.emplace_back(a, b);
        }
    } else {
        ranges.emplace_back(0, size);
    }
    TPdfElement<LPdfArray> wArray;
    if (!PDF_ASSERT_IN(kFunction, xrefstream->FetchArrayWithKey("W", wArray), kPdfErrAssert,
                       "not xrefstream->FetchArrayWithKey( \"W\", wArray )"))
        return;
    std::vector<int64_t> widths;
    int64_t entrySize = 0;
    for (int64_t i = 0; i < wArray->GetCount(); ++i) {
        int32_t v = 0;
        if (!PDF_ASSERT_IN(kFunction, wArray->FetchIntAt(i, v), kPdfErrAssert,
                           "not wArray->FetchIntAt( i, v )"))
            return;
        // A negative width reads no bytes.
        widths.push_back(std::max<int32_t>(v, 0));
        entrySize += widths.back();
    }

    std::string data;
    std::shared_ptr<LPdfPDFStream> stream;
    if (xrefstream->GetStreamPtr(stream)) {
        stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeDecoded);
        const int64_t length = stream->GetSize();
        std::string piece(size_t(LPdfPDFStream::kDecodePiece), '\0');
        // A failed or empty read ends the loop but keeps the pieces read before it, so a stream
        // cut short still yields the entries at its start.
        while (int64_t(data.size()) < length) {
            int64_t n = std::min<int64_t>(int64_t(piece.size()), length - int64_t(data.size()));
            if (stream->Read(piece.data(), n) != 0 || n <= 0)
                break;
            data.append(piece.data(), size_t(n));
        }
    }

    // Entries of no bytes describe nothing; decoding stops at the end of
    // the data, which bounds the work by the data's size.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t pos = 0;
    if (entrySize > 0) {
        for (const auto& [first, count] : ranges) {
            for (int64_t k = 0; k < count; ++k) {
                if (int64_t(data.size() - pos) < entrySize)
                    break;
                // Fields wider than 8 bytes keep their low 64 bits.
                uint64_t field[3] = {1, 0, 0};
                // Bytes are combined with the highest first. With W [1 2 1] an entry takes 4
                // bytes, and 01 04 D2 00 gives the fields 1, 1234 and 0: an object in use at
                // offset 1234 with generation 0.
                for (size_t f = 0; f < widths.size(); ++f) {
                    uint64_t value = 0;
                    for (int64_t b = 0; b < widths[f]; ++b)
                        value = (value << 8) | bytes[pos++];
                    // A first field of width 0 keeps its preset value 1, so with W [0 2 1] each
                    // entry describes an object at an offset. Fields after the third are read to
                    // keep the position right, and then ignored.
                    if (f < 3 && (f > 0 || widths[f] > 0))
                        field[f] = value;
                }
                const int64_t number = first + k;
                // The entry's bytes are consumed already, so skipping it leaves the position at
                // the start of the next one.
                if (number < 0 || number > mMaxObjectNumber)
                    continue;
                const auto num = int32_t(number);
                // Type 0 is a free entry (next free number, generation), type 1 an object in the
                // file (offset, generation), and type 2 an object in an object stream (number of
                // that stream, index within it).
                switch (field[0]) {
                case 0:
                    SetSlot(num, int32_t(field[2]), int64_t(int32_t(field[1])), true);
                    break;
                case 1:
                case 2: {
                    // Reported before the slot is looked at, because an entry that loses to a
                    // newer one still marks where an object begins.
                    if (field[0] == 1 && field[1] <= uint64_t(INT64_MAX))
                        NoteObjectAt(int64_t(field[1]));
                    if (!Reserve(num))
                        break;
                    // The reference is taken after Reserve, since growing the vector would leave
                    // it dangling.
                    LPdfXRef*& slot = mSlots[size_t(num)];
                    // Generations are not compared here as they are in SetSlot: a filled slot
                    // stays, apart from the hybrid case. If the classic section stored 12 as free
                    // and its XRefStm places 12 in object stream 7, the free slot is deleted and
                    // the stream's entry takes its place.
                    if (slot != nullptr) {
                        // In a hybrid file the classic section lists the
                        // objects of its XRefStm as free so that older
                        // readers pass them over; the stream's entry wins.
                        if (inClassicFree == nullptr || slot->IsInUse() ||
                            !std::binary_search(inClassicFree->begin(), inClassicFree->end(), num))
                            break;
                        delete slot;
                        slot = nullptr;
                    }
                    // An offset beyond the 64-bit range reads as negative and
                    // loads nothing.
                    slot = field[0] == 1 ? new LPdfXRef(mDoc, this, num, int64_t(field[1]),
                                                        int32_t(field[2]), true, nullptr)
                                         : new LPdfXRef(mDoc, this, num, int32_t(field[1]),
                                                        int32_t(field[2]));
                    break;
                }
                // An entry of any other type stores nothing, so an older section can still fill
                // the number.
                default:
                    break;
                }
            }
            // The break above leaves only the current range; this one stops the ranges after it,
            // for which no data is left.
            if (int64_t(data.size() - pos) < entrySize)
                break;
        }
    }
    // The keys left out describe the stream's own data and layout. Merged into the trailer they
    // would pass for entries of the document.
    CopyEntries(*xrefstream, outTrailer,
                {"Length", "Filter", "DP", "DecodeParms", "Type", "W", "Index"});
}

// ---- slots ---------------------------------------------------------------------------------

bool LPdfXRefTable::Reserve(int32_t inNumber) {
    if (inNumber < 0 || inNumber > mMaxObjectNumber)
        return false;
    // The vector only grows here, and the slots added on the way stay null, which means that no
    // section has described these numbers: storing number 10 in an empty table gives 11 slots, ten
    // of them null.
    if (size_t(inNumber) >= mSlots.size())
        mSlots.resize(size_t(inNumber) + 1, nullptr);
    return true;
}

bool LPdfXRefTable::SetSlot(int32_t inNumber, int32_t inGeneration, int64_t inOffset, bool inFree) {
    if (!Reserve(inNumber))
        return false;
    LPdfXRef*& slot = mSlots[size_t(inNumber)];
    if (slot != nullptr) {
        const int32_t existing = slot->GetGeneration();
        // Against a slot of generation 2, an incoming 3 replaces it, while 2 or 65535 is refused.
        // As newer sections are read first, refusing equal generations is what keeps the newest
        // entry. An empty slot takes any generation, and one of generation -1 is not compared at
        // all.
        if (existing != -1 && (inGeneration == 65535 || existing >= inGeneration))
            return false;
        // Objects in object streams have generation 0, so an older free
        // entry of the number would always outrank them; it is ignored.
        if (inFree && slot->IsInUse() && slot->GetCompressedObjectStreamNumber() >= 0)
            return false;
        delete slot;
        slot = nullptr;
    }
    slot = new LPdfXRef(mDoc, this, inNumber, inOffset, inGeneration, !inFree, nullptr);
    return true;
}

// In a free slot the offset is the number of the next free object, and the list has to lead from 0
// through the free slots back to 0. With 0, 3 and 5 free, the walk 0, 3, 5, 0 takes three steps
// and is accepted, while 0, 3, 0 comes back after two and causes a relink. Limiting the steps to
// the number of free slots also ends a loop that never returns to 0.
void LPdfXRefTable::CheckFreeList() {
    int64_t freeCount = 0;
    for (const LPdfXRef* slot : mSlots)
        if (slot != nullptr && !slot->IsInUse())
            ++freeCount;
    if (freeCount == 0)
        return;
    bool consistent = false;
    if (!mSlots.empty() && mSlots[0] != nullptr) {
        int64_t number = 0;
        for (int64_t step = 0; step < freeCount; ++step) {
            const LPdfXRef* slot = mSlots[size_t(number)];
            if (slot == nullptr)
                break;
            const int32_t next = int32_t(slot->GetOffset());
            if (next < 0 || size_t(next) >= mSlots.size())
                break;
            number = next;
            if (number == 0) {
                consistent = step + 1 == freeCount;
                break;
            }
        }
    }
    if (consistent)
        return;
    // Relinks from the highest number down, so each free slot points to the next higher one and
    // the last points to 0. For 0, 3 and 5 this sets 5 to 0, then 3 to 5, then 0 to 3.
    int32_t next = 0;
    for (size_t i = mSlots.size(); i-- > 0;) {
        LPdfXRef* slot = mSlots[i];
        if (slot != nullptr && !slot->IsInUse()) {
            slot->SetOffset(next);
            next = int32_t(i);
        }
    }
}

void LPdfXRefTable::TakeRoot() {
    const auto it = mTrailerDict.find("Root");
    if (!PDF_ASSERT_IN("LPdfXRefTable::LPdfXRefTable", it != mTrailerDict.end(), kPdfErrAssert,
                       "it == _trailerDict.end()"))
        return;
    if (!it->second.isRef()) {
        UPdfDebugging::ThrowFmtMsg("Not a Ref");
        return;
    }
    // Only the reference is kept; whether the object it names can be read is not checked here.
    const SPdfObjRef root = it->second.getRef();
    mRootNum = root.mObjNum;
    mRootGen = root.mGenNum;
}

// ---- encryption ----------------------------------------------------------------------------

void LPdfXRefTable::DetectEncryption() {
    const auto it = mTrailerDict.find("Encrypt");
    mEncrypted =
        it != mTrailerDict.end() && !it->second.IsEmpty() && it->second.GetType() != kPdfTypeNull;
}

// Differs from IsEncrypted, which stays true after the right password is given; this turns false
// once the handler is unlocked.
bool LPdfXRefTable::IsSecure() const {
    return mEncrypted && (mHandler == nullptr || !mHandler->IsUnlocked());
}

// True means the content can be read: at once for a file without encryption, and without testing
// inPassword when an earlier call has unlocked it. A wrong password leaves the handler in place,
// so the next call tries again without loading the encryption dictionary a second time. When no
// handler can be made, the answer is false.
bool LPdfXRefTable::Unlock(const std::string& inPassword) {
    if (mEncrypted && (mHandler == nullptr || !mHandler->IsUnlocked())) {
        // The first string of the trailer's ID identifies the file.
        std::string fileID;
        const auto id = mTrailerDict.find("ID");
        StPdfElement idArray;
        if (id != mTrailerDict.end() && id->second.Resolve(idArray) && idArray.isArray())
            static_cast<LPdfArray*>(idArray.get())->FetchStringBytesAt(0, fileID);
        if (mHandler == nullptr) {
            // The encryption dictionary itself is not encrypted: load it
            // with the flag cleared, and set the flag again however the
            // load ends.
            struct StRestore {
                bool& mFlag;
                // Setting true rather than a saved value is right because this branch is entered
                // only while the flag is true. The destructor also runs when the load throws, and
                // it has run before the password is tried below.
                ~StRestore() { mFlag = true; }
            } restore{mEncrypted};
            mEncrypted = false;
            StPdfElement encrypt;
            const auto it = mTrailerDict.find("Encrypt");
            if (it != mTrailerDict.end()) {
                // The dictionary may stand in the trailer itself or be an object of its own; the
                // second kind needs the document to fetch it, and without one no handler is made.
                if (it->second.isDict())
                    encrypt = it->second;
                else if (it->second.isRef() && mDoc != nullptr)
                    mDoc->FetchElement(it->second.getRef(), encrypt);
            }
            if (encrypt.isDict())
                mHandler = fm::NewSecurityHandler(static_cast<const LPdfDict*>(encrypt.get()));
        }
        if (mHandler != nullptr)
            mHandler->unlock(fileID, inPassword);
    }
    if (mEncrypted)
        return mHandler != nullptr && mHandler->IsUnlocked();
    return true;
}

// PDF files protected by an owner password alone open with an empty user password. Neither a
// refusal nor an exception is passed on: the table just stays locked, which IsSecure reports.
void LPdfXRefTable::TryEmptyPassword() {
    try {
        Unlock(std::string());
    } catch (...) {
    }
}
