// Fuzzes the loading and decoding of stream data: the input's first bytes
// choose a Filter array (from every standard name and abbreviation, unknown
// names, and references to an object that cannot be read or is missing), a
// DecodeParms array whose last item is the unreadable object, a declared
// length, a decoded-size limit, whether the data is a file stream or an
// inline image, what holds a file stream (nothing, an array, a dictionary)
// and how a document is laid out around it; the rest is the data that
// follows the "stream" line (or "ID"). A stream whose chain cannot be built
// fails with its filters freed.
//
// Where the data of a stream without a usable Length ends (PdfStreamEnds)
// is checked against a plain reading of the same rules: every keyword found
// by searching the bytes, what follows it read by the tokenizer. The stream
// is then decoded, read through a device, changed, re-encoded and decoded
// again (bounded at 4 MB). Last, the data is laid out as a stream of a
// small document, as an object's own stream or a direct one in an array or
// a dictionary, with a cross-reference table or without one, closed or cut
// off: the document is opened and every object and stream read; with a
// table, no stream's data may pass into the object after it.
#include "Base/LPdfException.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfDocServices.h"
#include "Element/LPdfSimpleElement.h"
#include "Element/PdfElements.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamDevices.h"
#include "IO/LPdfStreamServices.h"
#include "Parsing/LPdfTokenizer.h"
#include "Parsing/PdfLexRules.h"
#include "Parsing/PdfStreamEnds.h"
#include "utils/log/Logger.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Object kUnreadable fails to load as a damaged object does; every other
// number is missing.
constexpr int32_t kUnreadable = 9;
constexpr int32_t kMissing = 8;

class FuzzDoc : public LPdfDocServices, public LPdfStreamServices {
  public:
    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override {
        outElement.Reset();
        if (inRef.mObjNum == kUnreadable)
            UPdfDebugging::ThrowFmtMsg("object 9 cannot be read");
        return false;
    }
    bool CreateNewClone(const StPdfElement&, StPdfElement&, int32_t, LPdfCloneMap*) override {
        return false;
    }
    bool DeleteElement(const SPdfObjRef&) override { return false; }
    LPdfFilterManager* GetFilterManager() override { return &mManager; }
    int64_t GetDecodedSizeCap() const override { return 4 << 20; }

    LPdfFilterManager mManager;
};

// The items of a Filter array: every standard name and abbreviation, names
// without a filter, and the two references (kRefItems).
const char* const kNames[] = {"FlateDecode",
                              "Fl",
                              "LZWDecode",
                              "LZW",
                              "ASCIIHexDecode",
                              "AHx",
                              "A85",
                              "ASCII85Decode",
                              "RL",
                              "RunLengthDecode",
                              "CCF",
                              "CCITTFaxDecode",
                              "DCT",
                              "DCTDecode",
                              "JPXDecode",
                              "JBIG2Decode",
                              "Crypt",
                              "UnknownDecode",
                              "@unreadable",
                              "@missing"};
constexpr size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);

// An item of a Filter or DecodeParms array.
LPdfElement* NewItem(LPdfDocServices* inDoc, const char* inName, LPdfDict& ioDict,
                     LPdfArray& ioArray) {
    if (std::string_view(inName) == "@unreadable")
        return LPdfSimpleElement::NewRef(inDoc, SPdfObjRef(kUnreadable, 0), &ioDict, &ioArray);
    if (std::string_view(inName) == "@missing")
        return LPdfSimpleElement::NewRef(inDoc, SPdfObjRef(kMissing, 0), &ioDict, &ioArray);
    return LPdfSimpleElement::NewName(inDoc, inName, &ioDict, &ioArray);
}

using Ending = PdfStreamEnds::Ending;
using Follower = PdfStreamEnds::Follower;

// A keyword found by searching the bytes, and what the tokenizer reads
// after it.
struct Found {
    int64_t mAt;
    bool mEndobj;
    Follower mKind;
    int64_t mFollower;
};

Follower KindOfToken(const LPdfToken& inToken) {
    if (inToken.isEOF())
        return Follower::kInputEnd;
    if (inToken.isName())
        return Follower::kName;
    if (inToken.isInt() || inToken.isNum() || inToken.isString() || inToken.isHexString() ||
        inToken.isBool() || inToken.isNull() || inToken.isCmd("[") || inToken.isCmd("<<"))
        return Follower::kValue;
    if (inToken.isCmd("]"))
        return Follower::kArrayClose;
    if (inToken.isCmd(">>"))
        return Follower::kDictClose;
    if (inToken.isCmd("endobj"))
        return Follower::kEndobj;
    if (inToken.isCmd("xref") || inToken.isCmd("trailer") || inToken.isCmd("startxref"))
        return Follower::kSection;
    return Follower::kOther;
}

std::vector<Found> SearchKeywords(const std::string& inData) {
    std::vector<Found> found;
    for (const std::string_view word :
         {std::string_view("endstream"), std::string_view("endobj")}) {
        for (size_t at = inData.find(word); at != std::string::npos;
             at = inData.find(word, at + 1)) {
            const size_t after = at + word.size();
            if (after < inData.size() && PdfLex::kDelimiter[uint8_t(inData[after])] == 0)
                continue;
            if (at > 0 && inData[at - 1] == '/')
                continue;
            std::istringstream input(inData);
            LPdfTokenizer tokenizer(input);
            tokenizer.Seek(int64_t(after));
            tokenizer.SkipWhiteSpace();
            const int64_t start =
                std::min<int64_t>(tokenizer.Tell() < 0 ? int64_t(inData.size()) : tokenizer.Tell(),
                                  int64_t(inData.size()));
            LPdfToken token;
            tokenizer.GetNextToken(token);
            found.push_back({int64_t(at), word == "endobj", KindOfToken(token), start});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Found& inA, const Found& inB) { return inA.mAt < inB.mAt; });
    return found;
}

// True when what follows the keyword may follow an object, before inBound.
bool Closes(const Found& inFound, int64_t inBound) {
    return inFound.mKind == Follower::kSection ||
           (inFound.mKind != Follower::kOther && inFound.mFollower >= inBound);
}

// Whether the tokens from inFrom read as the rest of a container, read
// plainly token by token from a copy of the bytes up to the bound or the
// reading's limit, whichever is nearer.
bool PlainItems(const std::string& inData, int64_t inFrom, int64_t inBound, int64_t inBudget,
                PdfStreamContainer inContainer) {
    const StPdfThrowRefused refused;
    const bool toBound = inBound <= inBudget;
    const int64_t to = std::min<int64_t>(toBound ? inBound : inBudget, int64_t(inData.size()));
    std::istringstream input(inFrom < to ? inData.substr(size_t(inFrom), size_t(to - inFrom))
                                         : std::string());
    LPdfTokenizer tokenizer(input);
    std::vector<std::string> open;
    bool previousClosedDictionary = false;
    for (size_t count = 0;; ++count) {
        LPdfToken token;
        tokenizer.GetNextToken(token);
        const bool closedDictionary = previousClosedDictionary;
        previousClosedDictionary = false;
        if (token.isEOF())
            return toBound;
        if (token.isError())
            return false;
        const bool dictionaryKey = count == 0 && inContainer == PdfStreamContainer::kDictionary;
        if (!token.isCmd()) {
            if (dictionaryKey && !token.isName())
                return false;
            continue;
        }
        const std::string text(token.getTextView());
        if (text == "[" || text == "<<") {
            if (dictionaryKey)
                return false;
            open.push_back(text);
        } else if (text == "]" || text == ">>") {
            if (open.empty())
                return (text == "]") == (inContainer == PdfStreamContainer::kArray);
            open.pop_back();
            previousClosedDictionary = text == ">>";
        } else if (text == "stream") {
            return closedDictionary && open.empty();
        } else if (text != "R") {
            return false;
        }
    }
}

// The rules of PdfStreamEnds read plainly over the keywords found.
PdfStreamEnds::End PlainEnd(const std::string& inData, const std::vector<Found>& inFound,
                            int64_t inBound, PdfStreamContainer inContainer) {
    PdfStreamEnds::End end;
    end.mBound = inBound;
    const auto take = [&](int64_t inAt, Ending inEnding) {
        end.mEnd = inAt;
        end.mEnding = inEnding;
        return end;
    };
    if (inContainer != PdfStreamContainer::kObject) {
        std::vector<const Found*> candidates;
        for (const Found& f : inFound) {
            const bool item = f.mKind == Follower::kName ||
                              (inContainer == PdfStreamContainer::kArray
                                   ? f.mKind == Follower::kArrayClose || f.mKind == Follower::kValue
                                   : f.mKind == Follower::kDictClose);
            if (!f.mEndobj && item)
                candidates.push_back(&f);
        }
        for (size_t i = 0; i < candidates.size() && candidates[i]->mAt < inBound; ++i) {
            const int64_t next =
                i + 1 < candidates.size() ? std::min(candidates[i + 1]->mAt, inBound) : inBound;
            if (PlainItems(inData, candidates[i]->mFollower, inBound,
                           next + PdfStreamEnds::kItemSlack, inContainer))
                return take(candidates[i]->mAt, Ending::kItem);
        }
    }
    for (const Found& f : inFound) {
        if (f.mEndobj || f.mAt >= inBound || f.mKind != Follower::kEndobj)
            continue;
        for (const Found& g : inFound)
            if (g.mEndobj && g.mAt == f.mFollower && Closes(g, inBound))
                return take(f.mAt, Ending::kEndobj);
    }
    for (const bool endobj : {false, true})
        for (const Found& f : inFound)
            if (f.mEndobj == endobj && f.mAt < inBound && Closes(f, inBound))
                return take(f.mAt, endobj ? Ending::kEndstreamMissing : Ending::kObjectEndMissing);
    return end;
}

void CheckEnds(const std::string& inData, PdfStreamContainer inContainer, int64_t inBound) {
    std::istringstream input(inData);
    PdfStreamEnds ends(input, 0);
    const int64_t size = int64_t(inData.size());
    if (ends.ListedEnd() != size)
        __builtin_trap();
    const int64_t bound = std::min(inBound, size);
    const PdfStreamEnds::End end = ends.Find(0, bound, inContainer, input);
    std::vector<Found> found;
    {
        const StPdfThrowRefused refused;
        found = SearchKeywords(inData);
    }
    const PdfStreamEnds::End plain = PlainEnd(inData, found, bound, inContainer);
    if (end.mEnd != plain.mEnd || end.mEnding != plain.mEnding || end.mBound != bound)
        __builtin_trap();
}

void Exercise(FuzzDoc& ioDoc, LPdfDict& ioDict, const std::string& inData, bool inInline,
              PdfStreamContainer inContainer, int64_t inLimit) {
    std::istringstream input(inData);
    int64_t length = -1;
    PdfStreamPlace place;
    place.mContainer = inContainer;
    std::shared_ptr<LPdfPDFStream> stream =
        inInline ? LPdfPDFStream::NewInlineImage(input, &ioDoc, &ioDict, length, inLimit)
                 : LPdfPDFStream::NewFromFile(input, &ioDoc, &ioDict, length, SPdfObjRef(3, 0),
                                              inLimit, &place);
    if (!inInline && length > int64_t(inData.size()))
        __builtin_trap();
    ioDict.SetStream(stream);
    stream->Open(1);
    LPdfStreamIStream in(*stream);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stream->CanDecode();
    stream->GetJPXBitsPerComponent();
    auto copy = LPdfPDFStream::NewCopy(&ioDoc, *stream, &ioDict);
    stream->Open(7);
    int64_t count = int64_t(std::min<size_t>(text.size(), 4096));
    stream->Write(text.data(), count);
    stream->UpdateFilterEntries();
    std::ostringstream out;
    stream->WriteData(out);
    copy->SetSize(copy->GetSize() / 2);
    copy->MakeFlate();
    copy->UpdateFilterEntries();
}

// The data as object 4's stream (its own, or a direct one in an array or a
// dictionary) of a one-page document, object 5 after it; a classic table
// or none (the document is then rebuilt by a scan).
void ExerciseDocument(const std::string& inData, PdfStreamContainer inContainer, bool inXRef,
                      bool inCut) {
    std::string pdf = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    const auto object = [&](const std::string& inBody) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + inBody;
    };
    object("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R >>\nendobj\n");
    const std::string open = inContainer == PdfStreamContainer::kArray ? "[<< >>\nstream\n"
                             : inContainer == PdfStreamContainer::kDictionary
                                 ? "<< /S << >>\nstream\n"
                                 : "<< >>\nstream\n";
    const std::string close = inContainer == PdfStreamContainer::kArray        ? " endstream]"
                              : inContainer == PdfStreamContainer::kDictionary ? " endstream >>"
                                                                               : "\nendstream";
    object(open + inData + (inCut ? "" : close + "\nendobj\n"));
    const size_t dataStart = offsets.back() + 8 + open.size();
    object("(after)\nendobj\n");
    const size_t xref = pdf.size();
    if (inXRef) {
        pdf += "xref\n0 6\n0000000000 65535 f \n";
        for (size_t offset : offsets) {
            char line[24];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            pdf += line;
        }
        pdf +=
            "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    } else {
        pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\n%%EOF\n";
    }
    auto doc = std::make_shared<LPdfPDFDoc>();
    try {
        if (!doc->OpenBytes(pdf))
            return;
    } catch (const std::exception&) {
        return;
    }
    for (int32_t number = 1; number < 6; ++number) {
        try {
            StPdfElement element;
            if (!doc->FetchElement(number, 0, element))
                continue;
            std::vector<StPdfElement> streams;
            if (element.isStream())
                streams.push_back(element);
            if (element.isArray() || element.isDict()) {
                const auto* container = static_cast<const LPdfContainer*>(element.get());
                for (int64_t i = 0; i < container->GetCount(); ++i) {
                    StPdfElement item;
                    if (container->FetchElementAt(i, item, false) && item.isStream())
                        streams.push_back(item);
                }
            }
            for (const StPdfElement& item : streams) {
                std::shared_ptr<LPdfPDFStream> data;
                if (!item.getStream()->GetStreamPtr(data))
                    continue;
                // With a table, object 4's stream ends before object 5.
                if (inXRef && number == 4 && data->IsEncodedInFile() &&
                    int64_t(dataStart) + data->GetEncodedSize() > int64_t(offsets[4]))
                    __builtin_trap();
                data->GetDecodedPrefix(4096);
            }
        } catch (const std::exception&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    if (size < 5)
        return 0;
    const uint8_t flags = data[0];
    const bool refuse = (flags & 1) != 0;
    const bool inlineImage = (flags & 2) != 0;
    const int filterCount = (flags >> 2) & 3;
    const int32_t declared = (flags & 0x10) != 0 ? int32_t(data[1]) : -1;
    const int64_t limit = (flags & 0x20) != 0 ? int64_t(data[2]) * 97 : -1;
    const int held = (flags >> 6) & 3;
    const PdfStreamContainer container = held == 1   ? PdfStreamContainer::kArray
                                         : held == 2 ? PdfStreamContainer::kDictionary
                                                     : PdfStreamContainer::kObject;
    const uint8_t layout = data[3];
    const size_t start = std::min<size_t>(4 + size_t(filterCount), size);
    const bool unreadableParms = (layout & 0x40) != 0;
    const std::string body(reinterpret_cast<const char*>(data) + start, size - start);

    // A bound inside the data or at its end (the object after it).
    CheckEnds(body, container, (layout & 0x80) != 0 ? int64_t(data[2]) : int64_t(body.size()));

    std::optional<StPdfThrowRefused> refused;
    if (refuse)
        refused.emplace();
    FuzzDoc doc;
    try {
        TPdfElement<LPdfDict> dict(new LPdfDict(&doc));
        if (declared >= 0)
            dict->SetIntWithKey(inlineImage ? "L" : "Length", declared);
        TPdfElement<LPdfArray> names(new LPdfArray(&doc, dict.get(), dict.get()));
        for (int i = 0; i < filterCount && 4 + i < int(size); ++i)
            names->Append(NewItem(&doc, kNames[data[4 + i] % kNameCount], *dict, *names));
        dict->AssignElementWithKey(inlineImage ? "F" : "Filter", names.get());
        if (unreadableParms && filterCount > 0) {
            TPdfElement<LPdfArray> parms(new LPdfArray(&doc, dict.get(), dict.get()));
            for (int i = 0; i + 1 < filterCount; ++i)
                parms->Append(
                    LPdfSimpleElement::NewDefault(&doc, kPdfTypeNull, dict.get(), parms.get()));
            parms->Append(NewItem(&doc, "@unreadable", *dict, *parms));
            dict->AssignElementWithKey(inlineImage ? "DP" : "DecodeParms", parms.get());
        }
        Exercise(doc, *dict, body, inlineImage, container, limit);
    } catch (const LPdfException&) {
    }
    if ((layout & 1) != 0)
        ExerciseDocument(body, container, (layout & 2) != 0, (layout & 4) != 0);
    return 0;
}
