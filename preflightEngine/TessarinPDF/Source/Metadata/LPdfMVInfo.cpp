/*
 * Reads the comment lines kept under numbered keys of an information dictionary, along with older
 * blocks from a history array, and writes them back. The constructor loads the current block and
 * then the history; both draw on one byte budget and share the conversion that picks an encoding
 * per block. SetComments moves the current block into the history and replaces it in memory. That
 * changes the dictionary's history at once, but the numbered keys change only in SaveComments,
 * which therefore has to follow.
 */
#include "Metadata/LPdfMVInfo.h"

#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfElements.h"
#include "utils/log/Logger.h"
#include "utils/string/EncodedText.h"
#include "utils/string/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <optional>

namespace {

constexpr std::string_view kCommentKey = "MRVLcomment";
constexpr const char kHistoryKey[] = "MRVLPreviousComments";

// Tests the prefix only, so a key with no number or with other text after it counts too. The
// history key does not start with this prefix, so RemoveCommentKeys, which uses the same test,
// leaves the history alone.
bool IsCommentKey(std::string_view inKey) {
    return inKey.size() >= kCommentKey.size() && inKey.substr(0, kCommentKey.size()) == kCommentKey;
}

// The number of a comment key: the rest read as a decimal integer (white
// space and a sign first, digits up to the first other character, none
// giving 0); nothing when it does not fit an int.
std::optional<int> CommentNumber(std::string_view inKey) {
    // The key must have passed IsCommentKey: substr throws when the key is shorter than the
    // prefix.
    std::string_view rest = inKey.substr(kCommentKey.size());
    size_t at = 0;
    while (at < rest.size() && (rest[at] == ' ' || rest[at] == '\t' || rest[at] == '\n' ||
                                rest[at] == '\r' || rest[at] == '\f' || rest[at] == '\v'))
        ++at;
    bool negative = false;
    if (at < rest.size() && (rest[at] == '+' || rest[at] == '-'))
        negative = rest[at++] == '-';
    long long value = 0;
    for (; at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; ++at) {
        value = value * 10 + (rest[at] - '0');
        // Stopping here keeps long runs of digits from overflowing value. One more than INT_MAX is
        // let through because INT_MIN needs it: 2147483648 is valid with a minus sign, and without
        // one the range test below refuses it.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return std::nullopt;
    return int(value);
}

// Bytes up to the first zero byte.
std::string BytesUpToZero(const std::string& inBytes) {
    return inBytes.substr(0, inBytes.find('\0'));
}

// Well-formed UTF-8, each ill-formed byte replaced by U+FFFD (the XMP
// toolkit refuses ill-formed text when the lines go into the history).
std::string WellFormedUtf8(const std::string& inBytes) {
    std::string out;
    out.reserve(inBytes.size());
    const auto* bytes = reinterpret_cast<const UTF8*>(inBytes.data());
    size_t i = 0;
    while (i < inBytes.size()) {
        const UTF8 lead = bytes[i];
        // The length is only a guess from the lead byte; is_legal_utf8 decides, and only once the
        // bounds test has shown that all the bytes are there. For the bytes 41 E2 82, 41 is
        // copied, E2 wants three bytes but two are left, and 82 fails as well, so two U+FFFD
        // follow the "A".
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (lead < 0x80 || (i + length <= inBytes.size() && is_legal_utf8(bytes + i, length))) {
            out.append(inBytes, i, length);
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

} // namespace

LPdfMVInfo::LPdfMVInfo(LPdfPDFDoc* inDoc, const TPdfElement<LPdfDict>& inInfoDict)
    : mDoc(inDoc), mInfoDict(inInfoDict) {
    // The current block is loaded first so that it has first call on the byte budget; the history
    // gets what is left.
    LoadCurrentComments();
    LoadPreviousComments();
}

LPdfMVInfo::~LPdfMVInfo() = default;

// Takes the bytes from the budget only when they fit whole. A refused line leaves the budget as it
// was, so a shorter one later may still be read. The warning is logged once per object.
bool LPdfMVInfo::Charge(size_t inBytes) {
    if (inBytes <= mBudgetLeft) {
        mBudgetLeft -= inBytes;
        return true;
    }
    if (!mBudgetWarned)
        TS_LOG_WARN("LPdfMVInfo") << "comment lines over " << kReadBudgetBytes << " bytes left out";
    mBudgetWarned = true;
    return false;
}

void LPdfMVInfo::LoadCurrentComments() {
    // The keys of each number in byte order: the first of them that holds a
    // string gives the line.
    std::vector<std::pair<std::string, int64_t>> keys;
    for (int64_t i = 0; i < mInfoDict->GetCount(); ++i) {
        ustring key = mInfoDict->KeyAt(i);
        if (IsCommentKey(key.view()))
            keys.emplace_back(key.str(), i);
    }
    // Sorting must be finished before the map is filled, as the map holds pointers into keys. The
    // map then puts the lines in number order, so MRVLcomment2 comes before MRVLcomment10 although
    // byte order has them the other way round.
    std::sort(keys.begin(), keys.end());
    std::map<int, std::vector<const std::pair<std::string, int64_t>*>> candidates;
    for (const auto& entry : keys) {
        const std::optional<int> number = CommentNumber(entry.first);
        if (!number) {
            TS_LOG_WARN("LPdfMVInfo::LoadCurrentComments")
                << "comment number out of range: " << entry.first;
            continue;
        }
        candidates[*number].push_back(&entry);
    }
    std::vector<std::string> raw;
    for (const auto& [number, entries] : candidates) {
        // Several keys can share a number: MRVLcomment01 and MRVLcomment1 both give 1, and the
        // first sorts ahead. A later one is tried only when the earlier cannot be fetched or is
        // not a string; a string refused by the budget still ends the search.
        for (const auto* entry : entries) {
            StPdfElement value;
            if (!mInfoDict->FetchElementAt(entry->second, value, true))
                continue;
            if (!value.isString()) {
                TS_LOG_WARN("LPdfMVInfo") << "not a string, skipped: " << entry->first;
                continue;
            }
            // The bytes are copied only when they fit the budget, so keys
            // that all name one large string cost the budget, no more.
            const std::string& bytes = value.getString()->GetBytes();
            if (Charge(bytes.size()))
                raw.push_back(bytes);
            break;
        }
    }
    mCurrentComments = ConvertCommentLines(raw);
}

void LPdfMVInfo::LoadPreviousComments() {
    TPdfElement<LPdfArray> history;
    if (!mInfoDict->FetchArrayWithKey(kHistoryKey, history))
        return;
    // The newest blocks are at the end: walked from there, each block object
    // decoded once, until kHistoryLimit blocks are read.
    std::map<SPdfObjRef, size_t> decoded; // block object -> position in newestFirst
    std::vector<std::vector<ustring>> newestFirst;
    for (int64_t i = history->GetCount() - 1; i >= 0 && newestFirst.size() < kHistoryLimit; --i) {
        SPdfObjRef ref;
        const bool indirect = history->FetchRefAt(i, ref) && ref.IsValid();
        if (indirect) {
            auto found = decoded.find(ref);
            if (found != decoded.end()) {
                // A block listed again is copied from its decoded form, yet still charged by its
                // text size, so many references to one large block cannot multiply memory beyond
                // the budget.
                size_t bytes = 0;
                for (const ustring& line : newestFirst[found->second])
                    bytes += line.view().size();
                if (Charge(bytes)) {
                    std::vector<ustring> copy = newestFirst[found->second];
                    newestFirst.push_back(std::move(copy));
                }
                continue;
            }
        }
        StPdfElement item;
        // Entries that are not arrays are passed over and do not count towards kHistoryLimit.
        if (!history->FetchElementAt(i, item, true) || !item.isArray())
            continue;
        const TPdfElement<LPdfArray> block = item.getArray();
        std::vector<std::string> raw;
        for (int64_t j = 0; j < block->GetCount(); ++j) {
            StPdfElement line;
            if (block->FetchElementAt(j, line, true) && line.isString() &&
                Charge(line.getString()->GetBytes().size()))
                raw.push_back(line.getString()->GetBytes());
        }
        // The position has to be noted before the push, while the size still equals the index that
        // the block is about to get.
        if (indirect)
            decoded.emplace(ref, newestFirst.size());
        newestFirst.push_back(ConvertCommentLines(raw));
    }
    // Turned round so that the oldest block comes first, the order in which SaveMVMapToHistory
    // appends.
    mPreviousComments.assign(std::make_move_iterator(newestFirst.rbegin()),
                             std::make_move_iterator(newestFirst.rend()));
}

// One encoding is chosen for the whole block and applied to each of its lines. Lines in UTF-8 are
// cut at the first zero byte and mended; the others are converted in full.
std::vector<ustring> LPdfMVInfo::ConvertCommentLines(const std::vector<std::string>& inRaw) {
    const std::string encoding = DetectCommentEncoding(inRaw);
    std::vector<ustring> lines;
    lines.reserve(inRaw.size());
    for (const std::string& raw : inRaw) {
        if (encoding == "UTF8") {
            lines.emplace_back(std::string_view(WellFormedUtf8(BytesUpToZero(raw))));
            continue;
        }
        ustring line = EncodedText(raw, encoding).to_ustring();
        // The prefix is 20 characters long. After the conversion the text is no longer in the code
        // page that the old line names, so the line is replaced.
        if (line.view().substr(0, 20) == "%ZVNCommentEncoding:")
            line = kEncodingLine;
        lines.push_back(line);
    }
    return lines;
}

// The release in the first begin line decides if it is old enough; otherwise the first encoding
// line does, and without a known name there the answer is UTF8.
std::string LPdfMVInfo::DetectCommentEncoding(const std::vector<std::string>& inRaw) {
    const auto begins = [](const std::string& inLine, std::string_view inPrefix) {
        return std::string_view(inLine).substr(0, inPrefix.size()) == inPrefix;
    };
    for (const std::string& line : inRaw) {
        if (!begins(line, "%ZVNBeginComments:"))
            continue;
        const std::vector<std::string> pieces = SplitAtChar(line, ' ');
        if (pieces.size() >= 3) {
            const std::vector<std::string> release = SplitAtChar(pieces[2], '/');
            // Only blocks written on a Mac or on Windows used a code page.
            if (release.size() >= 2 && (release[1] == "Mac" || release[1] == "Win")) {
                const std::vector<std::string> numbers = SplitAtChar(release[0], '.');
                // Parts that are missing or do not start with a digit stay 0, so "5" counts as
                // 5.0.0. A third piece of "5.0.1/Mac" gives 5, 0, 1 and MACROMAN, while 5.0.2
                // falls through to the encoding line. Of the 5.1 releases only 5.1.0 on a Mac is
                // decided here.
                int version[3] = {0, 0, 0};
                for (size_t i = 0; i < 3 && i < numbers.size(); ++i) {
                    const char* text = numbers[i].data();
                    std::from_chars(text, text + numbers[i].size(), version[i]);
                }
                const bool mac = release[1] == "Mac";
                const auto [major, minor, patch] = std::tuple(version[0], version[1], version[2]);
                if (major == 5 && minor == 1) {
                    if (patch == 0 && mac)
                        return "MACROMAN";
                } else if (major < 5 || (major == 5 && minor < 1 && patch < 2)) {
                    return mac ? "MACROMAN" : "WINDOWS-1252";
                }
            }
        }
        break;
    }
    for (const std::string& line : inRaw) {
        if (!begins(line, "%ZVNCommentEncoding:"))
            continue;
        const std::pair<const char*, const char*> names[] = {
            {"UTF8", "UTF8"},
            {"UTF-8", "UTF8"},
            {"utf8", "UTF8"},
            {"utf-8", "UTF8"},
            {"MacRoman", "MACROMAN"},
            {"MACROMAN", "MACROMAN"},
            {"MACINTOSH", "MACROMAN"},
            {"MAC", "MACROMAN"},
            {"WindowsLatin1", "WINDOWS-1252"},
            {"CP1252", "WINDOWS-1252"},
            {"MS-ANSI", "WINDOWS-1252"},
            {"WINDOWS-1252", "WINDOWS-1252"},
        };
        // The name may stand anywhere in the line, with case mattering, and the first table entry
        // found wins.
        for (const auto& [name, result] : names)
            if (line.find(name) != std::string::npos)
                return result;
        break;
    }
    return "UTF8";
}

std::vector<std::string> LPdfMVInfo::SplitAtChar(const std::string& inBytes, char inSeparator) {
    std::vector<std::string> pieces;
    for (const ustring& piece : ustring::split(ustring(std::string_view(inBytes)), inSeparator))
        pieces.push_back(piece.str());
    return pieces;
}

// The old block has to go into the history before new lines are added, since both use
// mCurrentComments. The encoding line goes in second place: lines A, B, C become A, kEncodingLine,
// B, C. An empty list only files the old block away.
void LPdfMVInfo::SetComments(const std::vector<ustring>& inLines) {
    SaveMVMapToHistory();
    if (inLines.empty())
        return;
    mCurrentComments.push_back(inLines[0]);
    mCurrentComments.push_back(kEncodingLine);
    mCurrentComments.insert(mCurrentComments.end(), inLines.begin() + 1, inLines.end());
}

void LPdfMVInfo::SaveMVMapToHistory() {
    if (mCurrentComments.empty())
        return;
    // The block becomes an object of its own, and the history array holds just a reference to it.
    TPdfElement<LPdfArray> block;
    SPdfObjRef blockRef;
    if (!PDF_ASSERT(UPdfObjectUtils::CreateNewArray(mDoc, block, &blockRef),
                    "!( UPdfObjectUtils::CreateNewArray( mInfoDict->GetDoc(), theCommentArray, "
                    "&theCommentArrayRef ) )"))
        return;
    for (const ustring& line : mCurrentComments)
        block->SetStringAt(block->GetCount(), BytesUpToZero(line.str()), false);
    mPreviousComments.push_back(mCurrentComments);

    TPdfElement<LPdfArray> history;
    if (!mInfoDict->FetchArrayWithKey(kHistoryKey, history)) {
        SPdfObjRef historyRef;
        if (!PDF_ASSERT(UPdfObjectUtils::CreateNewArray(mDoc, history, &historyRef),
                        "!( UPdfObjectUtils::CreateNewArray( mInfoDict->GetDoc(), "
                        "theCommentHistoryArray, &theCommentHistoryRef ) )"))
            return;
        mInfoDict->SetRefWithKey(kHistoryKey, historyRef);
    }
    // The list in the file and the list in memory are trimmed separately, as they can differ in
    // length: loading skips entries that are not arrays. Both lose their oldest blocks from the
    // front.
    history->SetRefAt(history->GetCount(), blockRef);
    // The newest blocks only: a file saved over and over keeps a bounded
    // information dictionary.
    if (history->GetCount() > int64_t(kHistoryLimit))
        history->RemoveAt(0, history->GetCount() - int64_t(kHistoryLimit));
    if (mPreviousComments.size() > kHistoryLimit)
        mPreviousComments.erase(mPreviousComments.begin(), mPreviousComments.end() - kHistoryLimit);
    // Emptying the current block makes a second call return at the top, so the same block is not
    // filed twice.
    mCurrentComments.clear();
}

// Removal must come first: if ten lines were stored and six are written now, keys 7 to 10 would
// otherwise survive and be read as part of the new block.
void LPdfMVInfo::SaveComments() {
    RemoveCommentKeys();
    WriteCommentKeys();
}

void LPdfMVInfo::RemoveCommentKeys() {
    mInfoDict->RemoveKeysIf(IsCommentKey);
}

void LPdfMVInfo::WriteCommentKeys() {
    // Keys count from 1 without leading zeros; loading restores the order by number, so padding is
    // not needed.
    for (size_t i = 0; i < mCurrentComments.size(); ++i)
        mInfoDict->SetStringWithKey(std::string(kCommentKey) + std::to_string(i + 1),
                                    BytesUpToZero(mCurrentComments[i].str()), false);
}
