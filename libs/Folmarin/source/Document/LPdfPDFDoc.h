// LPdfPDFDoc: one PDF file opened by the library: its input, its
// cross-reference table with every indirect object, its catalog and pages,
// and the per-document managers of the font, resource and colour layers.
//
// Every other layer reaches objects through it (by reference, by a textual
// description, through the root catalog). It opens files (damaged ones are
// rebuilt by a scan, encrypted ones unlocked with the empty password at once
// or later with Unlock), starts fresh one-page documents from a template, and
// saves by a full rewrite, over the opened file or to another one.
//
// Saving never loses the opened file: the new file is written beside it,
// flushed to disk and then renamed over it; when anything fails the sibling
// is removed and the opened file stays as it was. A document read encrypted
// is written unencrypted (no Encrypt entry, strings and streams in the
// clear), since the library writes no encryption.
//
// Documents are always held by shared ownership (UPdfObjectManager::
// OpenDocumentFile, or std::make_shared); one thread at a time.
#pragma once

#include "Element/LPdfDocServices.h"
#include "Element/TPdfElement.h"
#include "IO/LPdfStreamServices.h"
#include "Parsing/LPdfParseServices.h"
#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class LPdfCatalog;
class LPdfCMapManager;
class LPdfColorSpaceManager;
class LPdfElementMap;
class LPdfFilterManager;
class LPdfFontManager;
class LPdfFontMetricsManager;
class LPdfFunctionCache;
class LPdfXRef;
class LPdfXRefTable;
class PdfByteSource;
class PdfFileStructure;
class UDateTime;

namespace fm {
class SecurityHandler;
}

class LPdfPDFDoc : public LPdfDocServices,
                   public LPdfParseServices,
                   public LPdfStreamServices,
                   public std::enable_shared_from_this<LPdfPDFDoc> {
  public:
    LPdfPDFDoc();
    ~LPdfPDFDoc() override;
    LPdfPDFDoc(const LPdfPDFDoc&) = delete;
    LPdfPDFDoc& operator=(const LPdfPDFDoc&) = delete;

    // ---- opening and closing -------------------------------------------------
    // Closes what is open, then opens inFile. User errors:
    // "TSPDFErrFileDoesNotExists", "TSPDFErrCannotOpenFile",
    // "TSPDFErrMayNotBePDFFile"; errors of the cross-reference table pass out.
    bool OpenDoc(const UFileSpecCore& inFile);
    bool ReopenDoc();
    // Opens a file held in memory (tools and tests); the document has no
    // path, so it can only be saved with SavePDFDocAs.
    bool OpenBytes(std::string inBytes);
    // A new one-page document from the built-in template, written into the
    // process's temporary folder and opened.
    bool NewPDFDoc();
    void CloseDoc();
    bool IsOpen() const { return mXRefTable != nullptr; }
    const UFileSpecCore& GetFileSpec() const { return mFileSpec; }

    // ---- objects ---------------------------------------------------------------
    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override;
    bool FetchElement(int32_t inNumber, int32_t inGeneration, StPdfElement& outElement);
    bool FetchXRef(const SPdfObjRef& inRef, LPdfXRef*& outSlot) const;
    bool CreateNewElement(int32_t inKind, StPdfElement& outElement, int32_t inHint = 0);
    bool CreateNewClone(const StPdfElement& inSource, StPdfElement& outClone, int32_t inHint,
                        LPdfCloneMap* ioMap) override;
    bool DeleteElement(const SPdfObjRef& inRef) override;
    void MakeIndirect(StPdfElement& ioElement, bool& outChanged) override;
    bool FetchInfoDict(StPdfElement& outInfo);
    bool FetchCreateInfoDict(StPdfElement& outInfo);
    bool FetchID(std::string& outFirst, std::string& outSecond);
    bool FetchCreateID(std::string& outFirst, std::string& outSecond);
    // The element named by a description: "#<identity>" of a live
    // free-standing element, PDF object syntax ("(", "<", "["), a name
    // ("/Name"), or a path "<num> <gen> Key 2 Key...".
    bool FetchDescribedElement(const ustring& inDescription, StPdfElement& outElement);
    std::shared_ptr<LPdfStreamData> NewEmptyStream(LPdfDict* inDict) override;

    // Number of object numbers of the table (highest plus one); 0 when closed.
    int32_t GetObjectCount() const;
    // The reference of object inNumber when its slot of the table is in use
    // (an invalid reference for free, missing or out-of-range numbers), so
    // that a walk over every object reads only those the file defines.
    SPdfObjRef GetInUseObjectRef(int32_t inNumber) const;
    LPdfXRefTable* GetXRefTable() const { return mXRefTable.get(); }
    // The input of the open file (null while closed).
    std::istream* GetInputStream() const { return mPDFStream.get(); }

    // ---- catalog, version, security ------------------------------------------
    // The catalog, made on first use: the user error
    // "TSPDFErrDocumentNotUnlocked" while locked, "Couldn't read page
    // catalog" when the root cannot be fetched.
    LPdfCatalog* GetCatalog();
    double GetVersion();
    void SetVersion(double inVersion);
    bool IsEncrypted() const override;
    bool IsSecure() const;
    bool Unlock(const std::string& inPassword);
    std::shared_ptr<fm::SecurityHandler> GetSecurityHandler() const;

    // ---- parse and stream services -------------------------------------------
    void DecryptString(std::string& outBytes, const std::string& inBytes,
                       const SPdfObjRef& inId) override;
    // Streams read from the document's own file end, when their Length
    // cannot be used, where the file's structure puts their end
    // (PdfFileStructure); those of other inputs as the place says.
    bool NewStreamFromInput(std::istream& ioInput, LPdfDict& ioDict, int64_t& outLength,
                            const SPdfObjRef& inId, int32_t inExpectedSize,
                            PdfStreamPlace& ioPlace) override;
    LPdfFilterManager* GetFilterManager() override { return mFilterManager.get(); }
    std::unique_ptr<LPdfFilter> NewDecryptFilter(LPdfPDFStream* inStream, const SPdfObjRef& inRef,
                                                 bool inIsMetadata) override;
    int64_t GetDecodedSizeCap() const override { return mDecodedCap; }
    void NoteDecodeCut(const SPdfObjRef& inRef) override;
    // The streams whose decoded data was cut at that bound since the file
    // was opened, in the order they were met: each object once, and an
    // invalid reference for each cut stream without an object (an inline
    // image). Whatever read them read only their first part.
    const std::vector<SPdfObjRef>& GetDecodeCuts() const { return mDecodeCuts; }
    void NoteStreamEndFound(const SPdfObjRef& inRef, int64_t inDataStart,
                            bool inEndMissing) override;
    // The repairs of the file since it was opened, in the order they were
    // made: the streams whose Length could not be used, whose end the
    // structure of the file told (once for each object holding such
    // streams; an invalid reference for streams read from a content stream,
    // once for each run of them). mDataStart: where the first one's data
    // begins. With mEndMissing the file holds no end of some data: it was
    // cut where its object ends, and what followed may be lost.
    struct StreamRepair {
        SPdfObjRef mObject;
        int64_t mDataStart = 0;
        bool mEndMissing = false;
    };
    const std::vector<StreamRepair>& GetStreamRepairs() const { return mStreamRepairs; }

    // ---- repairs -----------------------------------------------------------------
    // What reading the document mended in memory since the file was opened,
    // in the order it happened, each text naming its object ("object 99 0:
    // ..."): page-tree kids left out or copied, Types and Counts set
    // (PdfPageTreeWalk), names with a '#' not followed by two hex digits read
    // as written (NoteNameAsWritten), hex strings with bytes that are no hex
    // digits or without their '>' (NoteHexStringRepairs). A save walks the
    // page tree first and writes the mended objects; such a name is written
    // with its '#' as "#23", such a string with its digits alone, so that
    // every reader reads the same name and string.
    void NoteRepair(std::string inText);
    const std::vector<std::string>& GetRepairs() const { return mRepairs; }
    // A repair for each object and name read as written (each pair once), up
    // to kNotedNamesAsWritten of them; then one repair says there are more.
    void NoteNameAsWritten(const SPdfObjRef& inRef, std::string_view inName) override;
    static constexpr size_t kNotedNamesAsWritten = 16;
    // A repair for each object and kind of hex-string repair (each pair
    // once), up to kNotedHexStrings of them; then one repair says there are
    // more.
    void NoteHexStringRepairs(const SPdfObjRef& inRef, uint8_t inRepairs) override;
    static constexpr size_t kNotedHexStrings = 16;

    // ---- saving ----------------------------------------------------------------
    // Saves over the opened file (document information and file identifier
    // updated first).
    bool SavePDFDoc();
    // Saves to inFile and goes on working on it; the opened file's own path
    // is saved with SavePDFDoc.
    bool SavePDFDocAs(const UFileSpecCore& inFile);
    // Whether a save waits until the new file is on disk before it takes the
    // target's name (on by default). Off only for a file that is saved
    // again before anyone relies on it.
    void SetSyncOnSave(bool inSync) { mSyncOnSave = inSync; }
    // CreationDate (when missing) and ModDate of the Info dictionary, and
    // the second file identifier.
    void UpdateInfoForSave(const UDateTime& inNow);
    void ResetFontManager();

    // ---- per-document managers of the resource and colour layers ------------
    LPdfFontManager* GetFontManager() const { return mFontManager.get(); }
    LPdfFontMetricsManager* GetFontMetricsManager() const { return mFontMetricsManager.get(); }
    LPdfCMapManager* GetCMapManager() const { return mCMapManager.get(); }
    LPdfColorSpaceManager* GetColorSpaceManager() const { return mColorSpaceManager.get(); }
    LPdfFunctionCache* GetFunctionCache() const { return mFunctionCache.get(); }
    LPdfElementMap* GetElementMap() const { return mElementMap.get(); }

    // The built-in template of a new document (402 bytes).
    static const std::string& NewDocumentTemplate();

  private:
    // Reads the header and the cross-reference data of mPDFStream.
    bool OpenInput(int64_t inFileSize);
    void EmptyElementMaps();
    // Writes the document to inTarget and answers what the table answered;
    // the target is removed when anything fails.
    bool WriteTo(const UFileSpecCore& inTarget);
    // The structure of the file a save wrote (read through inSource).
    void RemakeStructure(const std::shared_ptr<PdfByteSource>& inSource);

    std::shared_ptr<std::istream> mPDFStream;
    UFileSpecCore mFileSpec;
    std::unique_ptr<LPdfXRefTable> mXRefTable;
    std::unique_ptr<LPdfCatalog> mCatalog;
    // First element map: the colour-space cache, keyed by reference.
    std::unique_ptr<LPdfColorSpaceManager> mColorSpaceManager;
    // The functions made from indirect objects, emptied with the element maps.
    std::unique_ptr<LPdfFunctionCache> mFunctionCache;
    std::unique_ptr<LPdfFontManager> mFontManager;
    std::unique_ptr<LPdfFilterManager> mFilterManager;
    std::unique_ptr<LPdfCMapManager> mCMapManager;
    std::unique_ptr<LPdfFontMetricsManager> mFontMetricsManager;
    // Second element map: elements registered by the XObject and resource
    // layer.
    std::unique_ptr<LPdfElementMap> mElementMap;
    double mVersion = 1.3;
    int64_t mDecodedCap = kPdfDefaultDecodedSizeCap;
    std::vector<SPdfObjRef> mDecodeCuts;
    std::set<SPdfObjRef> mDecodeCutObjects;
    // Where the file's objects begin and where its streams end; made before
    // the table, which fills it, and made anew for the file a save writes.
    std::unique_ptr<PdfFileStructure> mStructure;
    std::vector<StreamRepair> mStreamRepairs;
    // The repair of each object in mStreamRepairs.
    std::map<SPdfObjRef, size_t> mStreamRepairOf;
    // Repairs logged one by one at most.
    static constexpr size_t kLoggedStreamRepairs = 16;
    std::vector<std::string> mRepairs;
    // The objects and names read as written that were noted (at most
    // kNotedNamesAsWritten), and whether the repair that says there are more
    // was noted.
    std::set<std::pair<SPdfObjRef, std::string>> mNamesAsWritten;
    bool mMoreNamesAsWritten = false;
    // The same for the objects and kinds of repair of hex strings.
    std::set<std::pair<SPdfObjRef, uint8_t>> mHexStringRepairs;
    bool mMoreHexStringRepairs = false;
    bool mSyncOnSave = true;
};
