/*
 * Opens a PDF from a file or from bytes in memory, hands out its objects and saves it again. The
 * ways to open end in OpenInput, which finds the header and then builds the cross-reference table
 * and the managers; CloseDoc takes all of it down. Requests for objects go to mXRefTable, which
 * reads from mPDFStream, and fail while nothing is open. The catalog is made on first request and
 * refused while the document is locked. The Note functions gather what was mended or cut short in
 * reading. A save writes a new file through the table, then moves the stream, the structure and
 * the remaining stream data over to it.
 */
#include "Document/LPdfPDFDoc.h"
#include "Resource/Color/Color_Utility/UPdfICCProfileManager.h"

#include "Base/PdfDate.h"
#include "Base/UPdfDebugging.h"
#include "Document/Encryption/SecurityHandler.h"
#include "Document/Encryption/StandardSecurityCrypter.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefTable.h"
#include "Document/PdfFileStructure.h"
#include "Document/UPdfObjectManager.h"
#include "Element/PdfDescribedElements.h"
#include "Element/PdfElements.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfPDFStream.h"
#include "IO/PdfFileIO.h"
#include "IO/PdfSyntaxText.h"
#include "IO/Storage/PdfByteSource.h"
#include "Parsing/LPdfToken.h"
#include "Parsing/LPdfTokenizer.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Font/CMap/LPdfCMapManager.h"
#include "Resource/Font/Common/LPdfFontManager.h"
#include "Resource/Font/Common/PdfNumberedFileName.h"
#include "Resource/Font/Simple/LPdfFontMetricsManager.h"
#include "Resource/Functions/LPdfFunctionCache.h"
#include "Resource/XObjects/LPdfElementMap.h"
#include "utils/log/Logger.h"
#include "utils/string/NumberText.h"
#include "utils/time/UDateTime.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// "%PDF-" must start within the first 150 bytes of the file (at 144 at the
// latest); a few more bytes are read so that the version after a late
// header is read whole.
constexpr int kHeaderWindow = 160;
// With the header at 144, "%PDF-" fills bytes 144 to 148 and the version starts at 149, which
// leaves 11 bytes of the window for it.
constexpr int kHeaderLastStart = 144;

// How far the '#' identity and the path steps of a description may go.
constexpr int kMaxDescriptionSteps = 256;

// Where a repair of the parser's happened: "object 3 0", or, for what is
// read outside the numbered objects, the trailer or cross-reference data.
std::string WhereRead(const SPdfObjRef& inRef) {
    return inRef.IsValid()
               ? "object " + std::to_string(inRef.mObjNum) + " " + std::to_string(inRef.mGenNum)
               : "trailer or cross-reference data";
}

} // namespace

// The text of a one-page document, written out by NewPDFDoc. The xref offsets are byte counts into
// this very text: the header line takes 9 bytes, so object 1 starts at 9; its 47 bytes put object
// 2 at 56, and the table itself starts at 229, the startxref value. A change to the length of a
// line means every offset after it, and startxref when the line precedes the table, must be
// counted again.
const std::string& LPdfPDFDoc::NewDocumentTemplate() {
    static const std::string kTemplate = "%PDF-1.3\n"
                                         "1 0 obj\n"
                                         "<</Type /Catalog /Pages 2 0 R>>\n"
                                         "endobj\n"
                                         "2 0 obj\n"
                                         "<</Type /Pages /Kids [3 0 R] /Count 1>>\n"
                                         "endobj\n"
                                         "3 0 obj\n"
                                         "<</Type /Page /MediaBox [0 0 1 1] /Parent 2 0 R "
                                         "/Resources <<>>>>\n"
                                         "endobj\n"
                                         "4 0 obj\n"
                                         "<</Title (Untitled)>>\n"
                                         "endobj\n"
                                         "xref\n"
                                         "0 5\n"
                                         "0000000000 65535 f \n"
                                         "0000000009 00000 n \n"
                                         "0000000056 00000 n \n"
                                         "0000000111 00000 n \n"
                                         "0000000192 00000 n \n"
                                         "trailer\n"
                                         "<</Size 5 /Info 4 0 R /Root 1 0 R>>\n"
                                         "startxref\n"
                                         "229\n"
                                         "%%EOF\n";
    return kTemplate;
}

LPdfPDFDoc::LPdfPDFDoc() = default;

LPdfPDFDoc::~LPdfPDFDoc() {
    // CloseDoc may run into reports that throw, and an exception leaving a destructor would end
    // the program, so throwing is refused for as long as this scope lasts.
    StPdfThrowRefused refuse;
    CloseDoc();
}

// ---- opening and closing ---------------------------------------------------------------------

bool LPdfPDFDoc::OpenDoc(const UFileSpecCore& inFile) {
    // ReopenDoc closes what is open.
    mFileSpec = inFile;
    return ReopenDoc();
}

// Opens mFileSpec from the start. CloseDoc leaves mFileSpec alone, which is what lets a document
// be opened again after it was closed. Changes not saved are lost, since all objects are dropped
// and read anew.
bool LPdfPDFDoc::ReopenDoc() {
    CloseDoc();
    // Made here and not in OpenInput, because the cross-reference table may already have to decode
    // streams while it is being built.
    mFilterManager = std::make_unique<LPdfFilterManager>();
    if (!mFileSpec.is_file()) {
        PDF_USER_ERROR("TSPDFErrFileDoesNotExists", kPdfErrAssert);
        return false;
    }
    mPDFStream = NewPdfSourceInput(OpenPdfFileSource(mFileSpec));
    if (mPDFStream == nullptr || !*mPDFStream) {
        // The stream is dropped before the error is reported, so the document counts as closed
        // whether the report throws or returns.
        mPDFStream.reset();
        PDF_USER_ERROR("TSPDFErrCannotOpenFile", kPdfErrAssert);
        return false;
    }
    return OpenInput(int64_t(mFileSpec.size()));
}

// Opens a document that has no file. mFileSpec is cleared so that a later save or reopen does not
// reach the file of a document opened before.
bool LPdfPDFDoc::OpenBytes(std::string inBytes) {
    CloseDoc();
    mFileSpec.clear();
    mFilterManager = std::make_unique<LPdfFilterManager>();
    // The size is taken first, because the next statement moves the bytes away.
    const auto size = int64_t(inBytes.size());
    mPDFStream = NewPdfSourceInput(NewPdfMemorySource(std::move(inBytes)));
    return OpenInput(size);
}

// The common end of ReopenDoc and OpenBytes, which must have closed the old document and set
// mPDFStream and mFilterManager. False or an exception means that the stream is gone again and no
// table exists, so later object requests fail.
bool LPdfPDFDoc::OpenInput(int64_t inFileSize) {
    char head[kHeaderWindow + 1] = {};
    mPDFStream->read(head, kHeaderWindow);
    // A file shorter than the window leaves the stream in a failed state, in which the seek back
    // to the start would do nothing; the state is cleared first. The rest of the buffer stays
    // zero, which also ends the version text below.
    mPDFStream->clear();
    mPDFStream->seekg(0, std::ios::beg);
    const std::string_view bytes(head, kHeaderWindow);
    const size_t at = bytes.find("%PDF-");
    if (at == std::string_view::npos || at > size_t(kHeaderLastStart)) {
        mPDFStream.reset();
        PDF_USER_ERROR("TSPDFErrMayNotBePDFFile", kPdfErrAssert);
        return false;
    }
    // The version runs from behind "%PDF-" to the first blank, line end or zero byte: "%PDF-1.7"
    // followed by a line end gives "1.7" and mVersion 1.7.
    std::string version;
    for (size_t i = at + 5; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0')
            break;
        version += c;
    }
    mVersion = tsu::read_double(version.c_str());

    // The cap and the structure are set before the table is built, since reading the
    // cross-reference data may already decode streams and look for their ends.
    mDecodedCap = PdfDecodedSizeCapFor(inFileSize);
    mStructure = std::make_unique<PdfFileStructure>(*mPDFStream, inFileSize);
    try {
        // The table gets this document before the managers below exist, so nothing that runs
        // during its construction may count on them. It also keeps a plain pointer to the
        // structure, which mStructure owns and which has to outlive that use.
        mXRefTable = std::make_unique<LPdfXRefTable>(*mPDFStream, this, mStructure.get());
    } catch (...) {
        // The structure was built over *mPDFStream, so it goes before the stream does.
        mStructure.reset();
        mPDFStream.reset();
        throw;
    }
    mColorSpaceManager = std::make_unique<LPdfColorSpaceManager>(this);
    mFunctionCache = std::make_unique<LPdfFunctionCache>();
    mFontManager = std::make_unique<LPdfFontManager>(this);
    mCMapManager = std::make_unique<LPdfCMapManager>(this);
    mFontMetricsManager = std::make_unique<LPdfFontMetricsManager>(this);
    mElementMap = std::make_unique<LPdfElementMap>(this);
    // A document that opens with the empty password is unlocked here without asking. When that
    // does not work the open still succeeds, IsSecure stays true, and the caller has to call
    // Unlock before GetCatalog gives anything.
    if (mXRefTable->IsSecure())
        mXRefTable->TryEmptyPassword();
    return true;
}

// Writes the template to a new temporary file and opens that like any other file. mFileSpec then
// names the temporary file, so SavePDFDoc writes there until SavePDFDocAs gives the document
// another place.
bool LPdfPDFDoc::NewPDFDoc() {
    UFileSpecCore file;
    if (!file.set_special_folder(UFileSpecCore::kTemporaryFolder) ||
        !file.make_unique_child(ustring(), "pdf")) {
        PDF_ASSERT_IN("LPdfPDFDoc::NewPDFDoc", false, kPdfErrAssert, "!( f )");
        return false;
    }
    PdfFileOutput out;
    const std::string& bytes = NewDocumentTemplate();
    if (out.Open(file))
        out.write(bytes.data(), std::streamsize(bytes.size()));
    // The outcome of the whole writing is judged at Close; a file that did not get written
    // properly is removed and not left in the temporary folder.
    if (!out.Close(false)) {
        file.remove();
        PDF_ASSERT_IN("LPdfPDFDoc::NewPDFDoc", false, kPdfErrAssert, "!( f )");
        return false;
    }
    return OpenDoc(file);
}

// Takes everything down in an order that matters: the catalog and the managers, which work on the
// document's objects, go before the table, and the table goes before the structure it points to.
// mFileSpec and mVersion stay.
void LPdfPDFDoc::CloseDoc() {
    mPDFStream.reset();
    mCatalog.reset();
    mColorSpaceManager.reset();
    mFunctionCache.reset();
    mFontManager.reset();
    mCMapManager.reset();
    mFontMetricsManager.reset();
    mElementMap.reset();
    // These two keep entries under the address of this document beyond the life of its own
    // managers. Without the calls a later document placed at the same address could be taken for
    // this one.
    LPdfColorSpaceManager::ReleaseDocument(this);
    UPdfICCProfileManager::GetInstance().NotifyDocumentClosed(this);
    mXRefTable.reset();
    mStructure.reset();
    mFilterManager.reset();
    // The notes belong to the file that was open. As opening calls CloseDoc first, notes made
    // while the next file is read are kept and not mixed with old ones.
    mDecodeCuts.clear();
    mDecodeCutObjects.clear();
    mStreamRepairs.clear();
    mStreamRepairOf.clear();
    mRepairs.clear();
    mNamesAsWritten.clear();
    mMoreNamesAsWritten = false;
    mHexStringRepairs.clear();
    mMoreHexStringRepairs = false;
}

void LPdfPDFDoc::NoteRepair(std::string inText) {
    TS_LOG_WARN("LPdfPDFDoc::NoteRepair") << inText;
    mRepairs.push_back(std::move(inText));
}

void LPdfPDFDoc::NoteNameAsWritten(const SPdfObjRef& inRef, std::string_view inName) {
    // An object read again (its element let go and fetched anew, or read
    // first by the scan of a damaged file) is noted once; a file full of
    // such names costs a bounded number of texts.
    if (mMoreNamesAsWritten)
        return;
    std::pair<SPdfObjRef, std::string> key{inRef, std::string(inName)};
    // Known names are sorted out before the limit is looked at, so meeting an old name again when
    // the set is full does not set off the closing note. In all there are at most
    // kNotedNamesAsWritten notes and that one.
    if (mNamesAsWritten.count(key) != 0)
        return;
    if (mNamesAsWritten.size() == kNotedNamesAsWritten) {
        mMoreNamesAsWritten = true;
        NoteRepair("more names with a '#' not followed by two hex digits; read as written, not "
                   "noted one by one");
        return;
    }
    NoteRepair(WhereRead(inRef) + ": name " + PdfNameForMessage(inName) +
               " has a '#' not followed by two hex digits; read as written");
    mNamesAsWritten.insert(std::move(key));
}

// inRepairs is a set of bits, and each bit is noted by itself: an object with both kinds makes two
// notes and takes two places of kNotedHexStrings. The set holds pairs of object and kind, so a
// second kind found later in the same object is still noted.
void LPdfPDFDoc::NoteHexStringRepairs(const SPdfObjRef& inRef, uint8_t inRepairs) {
    // As for names: each object and kind of repair once, a bounded number.
    for (const uint8_t repair : {LPdfToken::kHexSkippedBytes, LPdfToken::kHexUnclosed}) {
        if (mMoreHexStringRepairs || (inRepairs & repair) == 0 ||
            mHexStringRepairs.count({inRef, repair}) != 0)
            continue;
        if (mHexStringRepairs.size() == kNotedHexStrings) {
            mMoreHexStringRepairs = true;
            NoteRepair("more hex strings with bytes that are no hex digits or without '>'; "
                       "mended, not noted one by one");
            return;
        }
        NoteRepair(WhereRead(inRef) +
                   (repair == LPdfToken::kHexSkippedBytes
                        ? ": hex string has a byte that is no hex digit; skipped"
                        : ": hex string has no '>' before the next token; ended there"));
        mHexStringRepairs.insert({inRef, repair});
    }
}

// A reference that is not valid names no object to recognise again, so such cuts are added each
// time, even when they come from the same data.
void LPdfPDFDoc::NoteDecodeCut(const SPdfObjRef& inRef) {
    // An object decoded again (its element let go and fetched anew) is
    // listed once.
    if (inRef.IsValid() && !mDecodeCutObjects.insert(inRef).second)
        return;
    mDecodeCuts.push_back(inRef);
}

void LPdfPDFDoc::NoteStreamEndFound(const SPdfObjRef& inRef, int64_t inDataStart,
                                    bool inEndMissing) {
    // Each object once (its direct streams, its stream read again), with
    // whether any of its data may be lost; a stream of a content stream
    // once for each run of them.
    if (inRef.IsValid()) {
        // The map gives the index of the object's entry in mStreamRepairs. The size before the
        // push_back below is the index the new entry will get, so nothing may return between here
        // and that push_back once the key was added.
        const auto [known, added] = mStreamRepairOf.emplace(inRef, mStreamRepairs.size());
        if (!added) {
            mStreamRepairs[known->second].mEndMissing |= inEndMissing;
            return;
        }
    } else if (!mStreamRepairs.empty() && !mStreamRepairs.back().mObject.IsValid()) {
        mStreamRepairs.back().mEndMissing |= inEndMissing;
        return;
    }
    // A file with many such streams is not logged line by line.
    if (mStreamRepairs.size() < kLoggedStreamRepairs) {
        TS_LOG_WARN("LPdfPDFDoc::NoteStreamEndFound")
            << "object " << inRef.mObjNum << " " << inRef.mGenNum << ", offset " << inDataStart
            << (inEndMissing
                    ? ": stream data without an end in the file, read up to its object's end"
                    : ": stream data without a usable Length, ended by the file's structure");
    } else if (mStreamRepairs.size() == kLoggedStreamRepairs) {
        TS_LOG_WARN("LPdfPDFDoc::NoteStreamEndFound")
            << "more streams without a usable Length; not logged one by one";
    }
    mStreamRepairs.push_back({inRef, inDataStart, inEndMissing});
}

// ---- objects ---------------------------------------------------------------------------------

bool LPdfPDFDoc::FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) {
    return FetchElement(inRef.mObjNum, inRef.mGenNum, outElement);
}

// outElement is emptied first, so after a failure it never still holds what the caller had in it.
// The other functions that fill an element or a string for the caller do the same.
bool LPdfPDFDoc::FetchElement(int32_t inNumber, int32_t inGeneration, StPdfElement& outElement) {
    outElement.Reset();
    if (mXRefTable == nullptr || mPDFStream == nullptr)
        return false;
    return mXRefTable->FetchElement(*mPDFStream, inNumber, inGeneration, outElement);
}

bool LPdfPDFDoc::FetchXRef(const SPdfObjRef& inRef, LPdfXRef*& outSlot) const {
    outSlot = nullptr;
    return mXRefTable != nullptr && mXRefTable->FetchXRef(inRef.mObjNum, inRef.mGenNum, outSlot);
}

bool LPdfPDFDoc::CreateNewElement(int32_t inKind, StPdfElement& outElement, int32_t inHint) {
    outElement.Reset();
    if (mXRefTable == nullptr || mPDFStream == nullptr)
        return false;
    LPdfXRef* slot = mXRefTable->NewElementOfKind(inKind, inHint);
    return slot != nullptr && slot->FetchElement(*mPDFStream, outElement);
}

// Copies an element, which may belong to another document, into a new numbered object of this one.
// A caller that copies several elements passes the same ioMap to each call, so that the later
// copies know the objects copied before. outClone is emptied before inSource is looked at, so the
// two must be different variables.
bool LPdfPDFDoc::CreateNewClone(const StPdfElement& inSource, StPdfElement& outClone,
                                int32_t inHint, LPdfCloneMap* ioMap) {
    outClone.Reset();
    if (mXRefTable == nullptr || mPDFStream == nullptr || inSource.IsEmpty())
        return false;
    LPdfXRef* slot = mXRefTable->AllocateXRef(inHint);
    if (slot == nullptr)
        return false;
    LPdfCloneMap localMap;
    LPdfCloneMap& map = ioMap != nullptr ? *ioMap : localMap;
    const SPdfObjRef source = inSource->GetObjectRef();
    // The source's reference is mapped to the new slot before the copying starts, so that a source
    // whose contents refer back to it can find its clone in the map. A direct source has no valid
    // reference and gets no entry.
    if (source.IsValid())
        map[source] = slot->GetRef();
    LPdfElement* clone = inSource->NewClone(this, slot, nullptr, &map);
    if (clone == nullptr)
        return false;
    slot->SetElement(clone);
    clone->SetModified(true);
    return slot->FetchElement(*mPDFStream, outClone);
}

bool LPdfPDFDoc::DeleteElement(const SPdfObjRef& inRef) {
    if (mXRefTable == nullptr || mPDFStream == nullptr)
        return false;
    return mXRefTable->DeleteElement(*mPDFStream, inRef);
}

void LPdfPDFDoc::MakeIndirect(StPdfElement& ioElement, bool& outChanged) {
    outChanged = false;
    if (mXRefTable != nullptr)
        mXRefTable->MakeIndirect(ioElement, outChanged);
}

bool LPdfPDFDoc::FetchInfoDict(StPdfElement& outInfo) {
    outInfo.Reset();
    return mXRefTable != nullptr && mXRefTable->FetchInfoDict(outInfo);
}

bool LPdfPDFDoc::FetchCreateInfoDict(StPdfElement& outInfo) {
    outInfo.Reset();
    return mXRefTable != nullptr && mXRefTable->FetchCreateInfoDict(outInfo);
}

bool LPdfPDFDoc::FetchID(std::string& outFirst, std::string& outSecond) {
    outFirst.clear();
    outSecond.clear();
    return mXRefTable != nullptr && mXRefTable->FetchID(outFirst, outSecond);
}

bool LPdfPDFDoc::FetchCreateID(std::string& outFirst, std::string& outSecond) {
    outFirst.clear();
    outSecond.clear();
    return mXRefTable != nullptr && mXRefTable->FetchCreateID(outFirst, outSecond);
}

std::shared_ptr<LPdfStreamData> LPdfPDFDoc::NewEmptyStream(LPdfDict* inDict) {
    return LPdfPDFStream::NewEmpty(this, inDict);
}

// The size of the table, not a count of objects in use. Numbers to try with GetInUseObjectRef run
// from 0 to one less than this.
int32_t LPdfPDFDoc::GetObjectCount() const {
    return mXRefTable != nullptr ? mXRefTable->GetSize() : 0;
}

// Gives the full reference for a number, with the generation from its slot. A free slot, a number
// outside the table or no open document gives a default reference.
SPdfObjRef LPdfPDFDoc::GetInUseObjectRef(int32_t inNumber) const {
    LPdfXRef* slot = nullptr;
    if (mXRefTable == nullptr || inNumber < 0 || inNumber >= mXRefTable->GetSize() ||
        !mXRefTable->FetchXElementAt(inNumber, slot) || slot == nullptr || !slot->IsInUse())
        return SPdfObjRef();
    return SPdfObjRef(inNumber, slot->GetGeneration());
}

namespace {

// Unsigned decimal digits at inText; outEnd after them. No digits: 0, with
// the fault record the path walk writes for them.
uint32_t ReadDescriptionNumber(const char* inText, const char*& outEnd) {
    uint64_t value = 0;
    const char* p = inText;
    while (*p >= '0' && *p <= '9') {
        // The value is held at UINT32_MAX after each digit, so the next multiplication by ten
        // cannot overflow 64 bits. "4294967296" reaches 429496729 after nine digits and is cut to
        // 4294967295 at the tenth; further digits leave it there.
        value = std::min<uint64_t>(value * 10 + uint64_t(*p - '0'), UINT32_MAX);
        ++p;
    }
    if (p == inText)
        TS_LOG_FAULT("LPdfPDFDoc::FetchDescribedElement") << "descParamEn == descSt";
    outEnd = p;
    return uint32_t(value);
}

} // namespace

// Finds or makes the element a text describes; the first character decides how. '#' looks up an
// identity given in decimal, an opening bracket or '/' makes a new element from the text, and
// anything else is an object number, a generation and a path into that object. "12 0 Kids 3"
// fetches object 12 of generation 0, takes its Kids entry and then the element at index 3.
bool LPdfPDFDoc::FetchDescribedElement(const ustring& inDescription, StPdfElement& outElement) {
    outElement.Reset();
    if (inDescription.empty())
        return false;
    const char* text = inDescription.c_str();
    switch (text[0]) {
    case '#': {
        const uint64_t identity = std::strtoull(text + 1, nullptr, 10);
        LPdfElement* element = PdfFindDescribed(identity);
        if (element == nullptr)
            return false;
        outElement = StPdfElement(element);
        return true;
    }
    case '(':
    case '<':
    case '[':
        return UPdfObjectUtils::CreateElementFromText(this, inDescription.str(), outElement) &&
               !outElement.IsEmpty();
    case '/': {
        ustring name;
        PdfNameFromText(text + 1, name);
        outElement = StPdfElement(LPdfSimpleElement::NewName(this, name.str()));
        return true;
    }
    default:
        break;
    }

    const char* p = text;
    // Both numbers are cut to INT32_MAX before the cast, so a large one cannot turn negative. One
    // character of any kind separates them, and a text that ends after the number means generation
    // 0.
    const int32_t number = int32_t(std::min<uint32_t>(ReadDescriptionNumber(p, p), INT32_MAX));
    const int32_t generation =
        *p == '\0' ? 0 : int32_t(std::min<uint32_t>(ReadDescriptionNumber(p + 1, p), INT32_MAX));
    StPdfElement current;
    if (!FetchElement(number, generation, current))
        return false;
    for (int steps = 0; steps < kMaxDescriptionSteps; ++steps) {
        // The path ends at the end of the text or at '%', so what follows a '%' is not read as a
        // step.
        while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0' || *p == '%')
            break;
        StPdfElement next;
        if (current.isArray()) {
            const uint32_t index = ReadDescriptionNumber(p, p);
            if (!current.getArray()->FetchElementAt(int64_t(index), next, true))
                return false;
            // Steps over the one character that ends an index, but not over the terminating zero,
            // which the loop needs to see to stop.
            if (*p != '\0')
                ++p;
        } else if (current.isDict() || current.isStream()) {
            ustring key;
            const char* after = PdfNameFromText(p, key);
            // No name was read, so there is no key to look up and the path would not move forward.
            if (after == p)
                return false;
            p = after;
            // A stream is reached as the dictionary that carries its data (NewStreamFromInput sets
            // the data on an LPdfDict), so one cast serves both kinds.
            if (!static_cast<LPdfDict*>(current.get())->FetchElementWithKey(key.view(), next, true))
                return false;
        } else {
            return false;
        }
        if (next.IsEmpty())
            return false;
        current = next;
    }
    outElement = current;
    return !outElement.IsEmpty();
}

// ---- catalog, version, security ------------------------------------------------------------

LPdfCatalog* LPdfPDFDoc::GetCatalog() {
    if (mCatalog != nullptr)
        return mCatalog.get();
    // A locked document is a user's matter: the user error names it, so
    // that callers tell it from a damaged file by its key.
    if (IsSecure()) {
        PDF_USER_ERROR("TSPDFErrDocumentNotUnlocked", kPdfErrAssert);
        return nullptr;
    }
    StPdfElement root;
    const bool found =
        mXRefTable != nullptr && mPDFStream != nullptr && mXRefTable->FetchRoot(*mPDFStream, root);
    if (!PDF_ASSERT_IN("LPdfPDFDoc::GetCatalog", found, kPdfErrAssert,
                       "Couldn't read page catalog"))
        return nullptr;
    // When the constructor throws, mCatalog stays null and the next call tries again. When the
    // failure is only logged, the catalog without pages is kept and returned from then on.
    mCatalog = std::make_unique<LPdfCatalog>(root);
    return mCatalog.get();
}

// The highest of the header's version, the catalog's Version and, when cross-reference streams
// were read, 1.5. Header 1.3 with catalog 1.7 gives 1.7; header 1.6 with catalog 1.4 stays 1.6;
// header 1.4 with such streams gives 1.5.
double LPdfPDFDoc::GetVersion() {
    double version = mVersion;
    // A locked document answers with the header's version alone, because GetCatalog would report a
    // user error for what is only a question.
    if (mXRefTable == nullptr || mXRefTable->IsSecure())
        return version;
    // A catalog that cannot be read has no Version to add.
    try {
        if (LPdfCatalog* catalog = GetCatalog()) {
            double catalogVersion = 0;
            if (catalog->GetVersion(catalogVersion))
                version = std::max(version, catalogVersion);
        }
    } catch (const LPdfException&) {
    }
    if (mXRefTable->HadXRefStreams())
        version = std::max(version, 1.5);
    return version;
}

void LPdfPDFDoc::SetVersion(double inVersion) {
    // Both places are set, since GetVersion takes the higher one: lowering only mVersion would
    // leave an older, higher catalog Version in force. For 1.3 the catalog drops its entry and
    // mVersion alone counts.
    mVersion = inVersion;
    if (LPdfCatalog* catalog = GetCatalog())
        catalog->SetVersion(inVersion);
}

bool LPdfPDFDoc::IsEncrypted() const {
    return mXRefTable != nullptr && mXRefTable->IsEncrypted();
}

// True while the document is still locked. IsEncrypted is a separate question, and the decryption
// below asks that one, since strings and streams of an unlocked document still have to be
// decrypted.
bool LPdfPDFDoc::IsSecure() const {
    return mXRefTable != nullptr && mXRefTable->IsSecure();
}

// The result tells whether the document is open to reading now, not whether the password was
// right: it is also true when nothing was locked.
bool LPdfPDFDoc::Unlock(const std::string& inPassword) {
    if (IsSecure())
        mXRefTable->Unlock(inPassword);
    return !IsSecure();
}

std::shared_ptr<fm::SecurityHandler> LPdfPDFDoc::GetSecurityHandler() const {
    return mXRefTable != nullptr ? mXRefTable->GetSecurityHandler() : nullptr;
}

// ---- parse and stream services -------------------------------------------------------------

void LPdfPDFDoc::DecryptString(std::string& outBytes, const std::string& inBytes,
                               const SPdfObjRef& inId) {
    const std::shared_ptr<fm::SecurityHandler> handler = GetSecurityHandler();
    // Object number 0 stands for a string outside the numbered objects. The handler works with the
    // object's number and generation, so such a string is passed on as it is.
    if (handler == nullptr || inId.mObjNum == 0 || !IsEncrypted()) {
        outBytes = inBytes;
        return;
    }
    outBytes = handler->DecryptString(inBytes, inId.mObjNum, inId.mGenNum);
}

bool LPdfPDFDoc::NewStreamFromInput(std::istream& ioInput, LPdfDict& ioDict, int64_t& outLength,
                                    const SPdfObjRef& inId, int32_t inExpectedSize,
                                    PdfStreamPlace& ioPlace) {
    // Only a stream read from the document's own file can have its end found by the file's
    // structure, and positions there count from the start of the file, hence origin 0. For other
    // input, such as text held in memory, ioPlace stays as the caller filled it.
    if (mStructure != nullptr && mStructure->IsInputOf(ioInput)) {
        ioPlace.mFinder = mStructure.get();
        ioPlace.mOrigin = 0;
    }
    ioDict.SetStream(LPdfPDFStream::NewFromFile(ioInput, this, &ioDict, outLength, inId,
                                                inExpectedSize, &ioPlace));
    return true;
}

std::unique_ptr<LPdfFilter>
LPdfPDFDoc::NewDecryptFilter(LPdfPDFStream* inStream, const SPdfObjRef& inRef, bool inIsMetadata) {
    // Null means that the data is to be read without a decrypt filter, so callers must take it as
    // an answer and not as a failure.
    const std::shared_ptr<fm::SecurityHandler> handler = GetSecurityHandler();
    if (handler == nullptr || !IsEncrypted() || !inRef.IsValid())
        return nullptr;
    return handler->NewDecryptFilter(inStream, inIsMetadata, inRef.mObjNum, inRef.mGenNum);
}

// ---- saving ----------------------------------------------------------------------------------

void LPdfPDFDoc::EmptyElementMaps() {
    if (mColorSpaceManager != nullptr)
        mColorSpaceManager->Clear();
    if (mFunctionCache != nullptr)
        mFunctionCache->Clear();
    if (mCMapManager != nullptr)
        mCMapManager->ClearEmbedded();
    if (mElementMap != nullptr)
        mElementMap->Clear();
}

void LPdfPDFDoc::UpdateInfoForSave(const UDateTime& inNow) {
    if (mXRefTable == nullptr)
        return;
    StPdfElement info;
    if (!mXRefTable->FetchCreateInfoDict(info) || !info.isDict())
        return;
    auto* dict = static_cast<LPdfDict*>(info.get());
    const ustring date = FormatPdfDate(inNow);
    ustring creation;
    // CreationDate is written only when there is none that reads as text, so the first date
    // survives later saves; ModDate is replaced each time. The ID is updated with the same moment.
    if (!dict->FetchTextStringWithKey("CreationDate", creation))
        dict->SetStringWithKey("CreationDate", date.str(), false);
    dict->SetStringWithKey("ModDate", date.str(), false);
    mXRefTable->UpdateID(inNow);
}

// Writes the document to inTarget and goes on reading from there. Until the new file is complete
// the old stream stays open, because objects not yet loaded and stream data are still copied from
// it.
bool LPdfPDFDoc::WriteTo(const UFileSpecCore& inTarget) {
    if (mXRefTable == nullptr || mPDFStream == nullptr)
        return false;
    // The new file is written beside the target and renamed over it only
    // when it is complete and on disk, so the target (which may be the file
    // being read) stays whole whatever happens.
    // The page tree is walked (and mended where it is damaged) before it is
    // written, also when nothing asked for a page since the file was opened,
    // so that the file written holds the pages of the page list: every page
    // the tree lists (a page listed twice as its own copy), Types and Counts
    // that every reader takes the same way.
    if (!IsSecure()) {
        try {
            if (LPdfCatalog* catalog = GetCatalog())
                catalog->GetPageCount();
        } catch (const LPdfException& e) {
            TS_LOG_WARN("LPdfPDFDoc::WriteTo")
                << "page tree not read before the save: " << e.what();
        }
    }
    UFileSpecCore sibling = inTarget;
    MakeNumberedFileName(sibling);
    PdfFileOutput out;
    if (!out.Open(sibling)) {
        UPdfDebugging::ThrowFmtMsg(
            ustring::format("Cannot create the file %s", sibling.display_name().c_str()));
        return false;
    }
    bool written = false;
    try {
        written = mXRefTable->CommitOptimisedToStorage(*mPDFStream, out);
        // Errors may show only when the buffered data goes out, so a failed Close counts as a
        // failed write and the new file is removed below.
        if (written && !out.Close(mSyncOnSave)) {
            written = false;
            UPdfDebugging::ThrowFmtMsg(
                ustring::format("Cannot write the file %s", sibling.display_name().c_str()));
        }
    } catch (...) {
        out.Close(false);
        sibling.remove();
        throw;
    }
    if (!written) {
        out.Close(false);
        sibling.remove();
        return false;
    }
    // The old input is let go before the rename, since inTarget may be the file it reads and some
    // systems do not replace a file that is open.
    mPDFStream.reset();
    if (!sibling.equals(inTarget) && !sibling.rename(inTarget.name())) {
        // The table now describes the new file: go on reading it, and leave
        // the target as it was.
        const std::shared_ptr<PdfByteSource> source = OpenPdfFileSource(sibling);
        mPDFStream = NewPdfSourceInput(source);
        RemakeStructure(source);
        for (const std::shared_ptr<LPdfPDFStream>& stream : mXRefTable->TakeWrittenStreams())
            stream->RebaseEncoded(source);
        UPdfDebugging::ThrowFmtMsg(ustring::format("Cannot replace the file %s; it was saved as %s",
                                                   inTarget.display_name().c_str(),
                                                   sibling.display_name().c_str()));
        return false;
    }
    const std::shared_ptr<PdfByteSource> source = OpenPdfFileSource(inTarget);
    mPDFStream = NewPdfSourceInput(source);
    // Comes after mPDFStream is set, because the structure is built over that stream object; the
    // one in use until here still belongs to the old stream.
    RemakeStructure(source);
    // Stream data still read from the old file now lies in the new one.
    for (const std::shared_ptr<LPdfPDFStream>& stream : mXRefTable->TakeWrittenStreams())
        stream->RebaseEncoded(source);
    if (mPDFStream == nullptr) {
        PDF_USER_ERROR("TSPDFErrCannotOpenFile", kPdfErrAssert);
        return false;
    }
    return true;
}

void LPdfPDFDoc::RemakeStructure(const std::shared_ptr<PdfByteSource>& inSource) {
    // The table's offsets are those of the file just written.
    std::unique_ptr<PdfFileStructure> structure;
    if (mPDFStream != nullptr && inSource != nullptr)
        structure = std::make_unique<PdfFileStructure>(*mPDFStream, inSource->GetSize());
    // The table is given the new pointer before the assignment below destroys the old structure,
    // so it never points to one that is gone. Without a stream or source it gets null.
    mXRefTable->SetStructure(structure.get());
    mStructure = std::move(structure);
}

bool LPdfPDFDoc::SavePDFDoc() {
    if (mXRefTable == nullptr || !mFileSpec.is_valid())
        return false;
    // The order counts: the dates and the ID are set before WriteTo, so that they are part of the
    // file written.
    EmptyElementMaps();
    UDateTime now;
    now.set_now();
    UpdateInfoForSave(now);
    const bool written = WriteTo(mFileSpec);
    PDF_ASSERT_IN("LPdfPDFDoc::SavePDFDoc", written, kPdfErrAssert,
                  "!( mXRefTable->CommitOptimisedToStorage( *mPDFStream, tmpSpec ) )");
    return written;
}

bool LPdfPDFDoc::SavePDFDocAs(const UFileSpecCore& inFile) {
    // Saving to the document's own file takes the path with new dates and ID. A save to another
    // file leaves the Info dictionary and the ID as they are.
    if (inFile.equals(mFileSpec))
        return SavePDFDoc();
    if (mXRefTable == nullptr)
        return false;
    EmptyElementMaps();
    const bool written = WriteTo(inFile);
    if (!PDF_ASSERT_IN("LPdfPDFDoc::SavePDFDocAs", written, kPdfErrAssert,
                       "!( mXRefTable->CommitOptimisedToStorage( *mPDFStream, inFileSpec ) )"))
        return false;
    // Changed only after a successful write, so after a failed one SavePDFDoc still aims at the
    // former file.
    mFileSpec = inFile;
    return true;
}

void LPdfPDFDoc::ResetFontManager() {
    // The new manager is complete before the assignment destroys the old one. Pointers to the old
    // manager are invalid afterwards and must be fetched again.
    mFontManager = std::make_unique<LPdfFontManager>(this);
}
