// Writing a document as a complete new file: the header, every object that
// can be reached from the trailer (ascending, numbers unchanged), one classic
// cross-reference section, the trailer and "startxref". No incremental
// update, object streams, cross-reference streams or encryption: a document
// read encrypted is written in the clear.
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "IO/LPdfOLexer.h"
#include "IO/LPdfPDFStream.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>

namespace {

// The binary comment after the header line: a percent sign, three bytes
// above 127, carriage return and line feed.
constexpr char kBinaryComment[] = {'%', char(0xE2), char(0xE3), char(0xCF), '\r', '\n'};

// A classic section's entry has ten digits of offset: objects from here on
// cannot be listed.
constexpr int64_t kFirstOffsetBeyondTable = 10'000'000'000;
constexpr int32_t kMaxGeneration = 65535;
constexpr size_t kEntrySize = 20;

// inValue (0 or more) in decimal, zero-filled on the left to inWidth digits
// at outDigits.
void PutDigits(int64_t inValue, int inWidth, char* outDigits) {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, inValue);
    const auto length = int(end - text);
    std::fill(outDigits, outDigits + inWidth - length, '0');
    std::memcpy(outDigits + inWidth - length, text, size_t(length));
}

// One entry line of a classic section: the offset (or next free number) in
// ten digits, the generation in five, the kind, each followed by a blank, and
// a line feed. Generations were checked before the write began; they are
// held at the format's limits all the same, so every line has its 20 bytes.
void FormatEntry(int64_t inField, int32_t inGeneration, char inKind, char* outLine) {
    PutDigits(inField, 10, outLine);
    outLine[10] = ' ';
    PutDigits(std::clamp<int32_t>(inGeneration, 0, kMaxGeneration), 5, outLine + 11);
    outLine[16] = ' ';
    outLine[17] = inKind;
    outLine[18] = ' ';
    outLine[19] = '\n';
}

// Whether the trailer entry inKey is written (and walked for reachability).
bool KeepsTrailerKey(const std::string& inKey, bool inDropEncrypt) {
    return !(inDropEncrypt && inKey == "Encrypt");
}

// Takes the decryption off every stream of the object, so that its data can
// go into an unencrypted file; nested stream dictionaries only occur as
// indirect objects, so the top element is the only one to look at.
void DropStreamDecryption(LPdfElement* inElement) {
    if (inElement == nullptr || inElement->GetKind() != kPdfTypeStreamDict)
        return;
    std::shared_ptr<LPdfPDFStream> stream;
    if (static_cast<LPdfDict*>(inElement)->GetStreamPtr(stream) && stream != nullptr)
        stream->DropDecryption();
}

} // namespace

bool LPdfXRefTable::MarkReachable(const StPdfElement& inStart, std::vector<bool>& ioMarks) {
    // Elements of loaded objects stay alive while their slots live, so the
    // walk keeps plain pointers.
    std::vector<LPdfElement*> stack{inStart.get()};
    while (!stack.empty()) {
        LPdfElement* element = stack.back();
        stack.pop_back();
        if (element == nullptr)
            return false;
        if (element->GetKind() == kPdfTypeRef) {
            const SPdfObjRef ref = element->GetRef();
            // A reference to a number the file never had reads as null; it
            // is written as it stands and refers to a free entry.
            if (ref.mObjNum < 0 || size_t(ref.mObjNum) >= mSlots.size())
                continue;
            if (ioMarks[size_t(ref.mObjNum)])
                continue;
            ioMarks[size_t(ref.mObjNum)] = true;
            StPdfElement target;
            try {
                FetchElement(*mInput, ref.mObjNum, ref.mGenNum, target);
            } catch (const LPdfException& e) {
                // An object that cannot be read is left out like a missing
                // one; the references to it read as null.
                TS_LOG_WARN("LPdfXRefTable::MarkReachable")
                    << "object " << ref.mObjNum << " " << ref.mGenNum
                    << " cannot be read and is not written: " << e.what();
                target.Reset();
            }
            if (target.IsEmpty())
                continue;
            element = target.get();
        }
        if (element->GetKind() == kPdfTypeArray || element->GetKind() == kPdfTypeDict ||
            element->GetKind() == kPdfTypeStreamDict) {
            auto* container = static_cast<LPdfContainer*>(element);
            const int64_t count = container->GetCount();
            // Pushed in reverse so that items are visited in index order.
            for (int64_t i = count; i-- > 0;) {
                LPdfElement* item = container->GetItemSlot(i);
                if (item == nullptr)
                    return false;
                stack.push_back(item);
            }
        }
    }
    return true;
}

bool LPdfXRefTable::CommitOptimisedToStorage(std::istream& ioInput, std::ostream& outTarget) {
    if (IsSecure()) {
        PDF_USER_ERROR("TSPDFErrDocumentNotUnlocked", kPdfErrAssert);
        return false;
    }
    // The walk loads objects from the input the document reads now (a save
    // replaces it).
    mInput = &ioInput;
    const bool dropEncrypt = mEncrypted;
    const TrailerMap trailer = mTrailerDict;
    if (mSlots.empty())
        return false;
    std::vector<bool> marks(mSlots.size(), false);
    marks[0] = true;
    mWrittenStreams.clear();
    for (const auto& [key, value] : trailer) {
        if (!KeepsTrailerKey(key, dropEncrypt))
            continue;
        if (!MarkReachable(value, marks))
            return false;
    }

    // The generation is written in the object's header, in every reference
    // to it and in its entry, which has five digits: an object whose
    // generation the entry cannot hold is refused before anything is
    // written, rather than written with two different generations.
    for (size_t number = 1; number < mSlots.size(); ++number) {
        const LPdfXRef* slot = mSlots[number];
        if (!marks[number] || slot == nullptr || !slot->IsInUse())
            continue;
        const int32_t generation = slot->GetGeneration();
        if (generation < 0 || generation > kMaxGeneration) {
            UPdfDebugging::ThrowFmtMsg(
                ustring(("object " + std::to_string(number) + " has the generation " +
                         std::to_string(generation) + ", which a cross-reference table cannot hold")
                            .c_str()));
            return false;
        }
    }

    ClearHadXRefStreams();
    ioInput.clear();
    ioInput.seekg(0, std::ios::beg);
    LPdfOLexer lexer(outTarget);

    // Header.
    double version = 1.3;
    if (auto* doc = dynamic_cast<LPdfPDFDoc*>(mDoc))
        version = doc->GetVersion();
    // One decimal, with a point whatever the process locale says.
    const tsu::NumberText digits(version, std::chars_format::fixed, 1);
    outTarget.write("%PDF-", 5);
    outTarget.write(digits.view().data(), std::streamsize(digits.view().size()));
    outTarget.put('\n');
    outTarget.write(kBinaryComment, sizeof kBinaryComment);

    // Objects.
    std::vector<LPdfXRef*> pinned;
    struct StUnpin {
        std::vector<LPdfXRef*>& mSlots;
        ~StUnpin() {
            for (LPdfXRef* slot : mSlots)
                slot->UnpinElement();
        }
    } unpin{pinned};
    std::vector<int64_t> offsets(mSlots.size(), -1);
    // A number that written objects refer to but that holds no object (free,
    // unreadable or not writable) is written as a null object: a reference
    // to nothing reads as null either way, and some readers loop when a
    // reference leads to a free entry.
    std::vector<int32_t> nullGenerations(mSlots.size(), -1);
    const auto writeNullObject = [&](size_t inNumber, int64_t inStart) {
        const int32_t generation = mSlots[inNumber]->GetGeneration();
        marks[inNumber] = false;
        if (inNumber == 0 || generation < 0 || generation >= kMaxGeneration)
            return;
        lexer.PutInt(int32_t(inNumber));
        lexer.PutChar(' ');
        lexer.PutInt(generation);
        static constexpr char kNullBody[] = " obj\nnull\nendobj\n";
        lexer.WriteBlock(kNullBody, sizeof kNullBody - 1);
        offsets[inNumber] = inStart;
        nullGenerations[inNumber] = generation;
    };
    for (size_t number = 0; number < mSlots.size(); ++number) {
        LPdfXRef* slot = mSlots[number];
        if (!marks[number] || slot == nullptr)
            continue;
        const int64_t start = lexer.GetPosition();
        // An offset of eleven digits cannot be listed in the section: the
        // write fails before the object rather than leave a file whose table
        // misdescribes it.
        if (start >= kFirstOffsetBeyondTable) {
            UPdfDebugging::ThrowFmtMsg("file too large for a cross-reference table");
            return false;
        }
        // Object 0 always heads the free list, whatever the file said of it.
        if (number == 0 || slot->GetGeneration() == 65535 || !slot->IsInUse()) {
            writeNullObject(number, start);
            continue;
        }
        if (slot->GetElement() == nullptr) {
            bool loaded = false;
            try {
                loaded = slot->Load(ioInput);
            } catch (const LPdfException& e) {
                TS_LOG_WARN("LPdfXRefTable::CommitOptimisedToStorage")
                    << "object " << int64_t(number)
                    << " cannot be read and is not written: " << e.what();
            }
            if (!loaded) {
                writeNullObject(number, start);
                continue;
            }
        }
        if (dropEncrypt)
            DropStreamDecryption(slot->GetElement());
        if (!slot->Compact(true)) {
            writeNullObject(number, start);
            continue;
        }
        slot->PinElement();
        pinned.push_back(slot);
        if (!PDF_ASSERT_IN("LPdfXRefTable::CommitOptimisedToStorage", slot->Commit(lexer, false),
                           kPdfErrAssert, "!( xRef->Commit( &optLex ) )"))
            return false;
        offsets[number] = start;
        if (slot->GetElement()->GetKind() == kPdfTypeStreamDict) {
            std::shared_ptr<LPdfPDFStream> stream;
            if (static_cast<LPdfDict*>(slot->GetElement())->GetStreamPtr(stream) && stream) {
                // What the save encoded is read back from the new file.
                stream->ReleaseWrittenEncoding();
                mWrittenStreams.push_back(std::move(stream));
            }
        }
    }

    // Cross-reference section: written objects in use, every other number
    // free, the free entries chained upwards and ending at 0.
    const int64_t sectionOffset = lexer.GetPosition();
    const int32_t count = int32_t(mSlots.size());
    lexer.PutString("xref");
    lexer.PutChar('\n');
    lexer.PutChar('0');
    lexer.PutChar(' ');
    lexer.PutInt(count);
    lexer.PutChar('\n');
    std::vector<int32_t> nextFree(mSlots.size(), 0);
    int32_t next = 0;
    for (size_t k = mSlots.size(); k-- > 0;) {
        nextFree[k] = next;
        if ((!marks[k] || mSlots[k] == nullptr) && nullGenerations[k] < 0)
            next = int32_t(k);
    }
    char line[kEntrySize];
    for (size_t k = 0; k < mSlots.size(); ++k) {
        if (marks[k] && mSlots[k] != nullptr)
            FormatEntry(offsets[k], mSlots[k]->GetGeneration(), 'n', line);
        else if (nullGenerations[k] >= 0)
            FormatEntry(offsets[k], nullGenerations[k], 'n', line);
        else
            FormatEntry(nextFree[k], 0, 'f', line);
        outTarget.write(line, kEntrySize);
    }

    // Trailer.
    lexer.PutString("trailer");
    lexer.PutChar('\n');
    mTrailerDict.erase("Prev");
    mTrailerDict.erase("XRefStm");
    mTrailerDict.erase("Size");
    ClearHadXRefStreams();
    writeTrailerDict(lexer, dropEncrypt);
    lexer.PutString("startxref");
    lexer.PutChar('\n');
    char offsetText[24];
    const auto offsetEnd =
        std::to_chars(offsetText, offsetText + sizeof offsetText, sectionOffset).ptr;
    lexer.WriteBlock(offsetText, size_t(offsetEnd - offsetText));
    lexer.PutChar('\n');
    outTarget.write("%%EOF\n", 6);
    outTarget.flush();
    if (!outTarget)
        return false;

    // The slots now describe the new file.
    for (size_t k = 0; k < mSlots.size(); ++k)
        if (marks[k] && mSlots[k] != nullptr)
            mSlots[k]->SetWrittenAt(offsets[k]);
    if (dropEncrypt) {
        mTrailerDict.erase("Encrypt");
        mEncrypted = false;
        mHandler.reset();
    }
    ClearCache();

    // Free what was not written.
    for (size_t k = mSlots.size(); k-- > 0;) {
        LPdfXRef* slot = mSlots[k];
        if (slot == nullptr || marks[k] || k == 0 || !slot->IsInUse())
            continue;
        if (!DeleteElement(ioInput, slot->GetRef()))
            return false;
    }
    return true;
}

std::vector<std::shared_ptr<LPdfPDFStream>> LPdfXRefTable::TakeWrittenStreams() {
    return std::exchange(mWrittenStreams, {});
}

void LPdfXRefTable::writeTrailerDict(LPdfOLexer& outLexer, bool inDropEncrypt) {
    for (auto& [key, value] : mTrailerDict)
        if (value.get() != nullptr)
            value->Compact(true);
    outLexer.PutString("<<");
    outLexer.PutChar('\n');
    outLexer.PutName("Size");
    outLexer.PutChar(' ');
    outLexer.PutInt(int32_t(mSlots.size()));
    for (auto& [key, value] : mTrailerDict) {
        if (!KeepsTrailerKey(key, inDropEncrypt) || value.get() == nullptr)
            continue;
        outLexer.PutChar('\n');
        outLexer.PutName(std::string_view(key));
        outLexer.PutChar(' ');
        if (!PDF_ASSERT_IN("LPdfXRefTable::writeTrailerDict", value->Commit(outLexer, true),
                           kPdfErrAssert, "!( it->second->Commit( &optLex, true ) )"))
            return;
    }
    outLexer.PutChar('\n');
    outLexer.PutString(">>");
    outLexer.PutChar('\n');
}
