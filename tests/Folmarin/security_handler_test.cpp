// The standard security handler: files encrypted by another program (RC4 40
// and 128 bit, RC4 and AES-128 crypt filters, an empty user password, clear
// metadata, AES-256 of revisions 5 and 6) read through a small document over the file's xref
// table, the Encrypt-dictionary rules, and the decrypting filters on hostile
// data (short blocks, bad padding counts, partial blocks, short keys).
#include "Document/Encryption/StandardSecurityCrypter.h"
#include "Document/Encryption/StandardSecurityHandler.h"
#include "Element/PdfElements.h"
#include "IO/Filters/LPdfFilterManager.h"
#include "IO/LPdfPDFStream.h"
#include "IO/LPdfStreamServices.h"
#include "Parsing/LPdfIParser.h"
#include "Parsing/LPdfParseServices.h"
#include "Parsing/LPdfTokenizer.h"
#include "element_fixture.h"
#include "filter_chain_fixture.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace security_handler_test {

namespace {

// Binary mode keeps the bytes as they are on disk, which the xref offsets depend on. A file that
// cannot be opened gives an empty string, not an error, so a missing fixture shows up later as a
// failed assertion.
std::string ReadFile(const std::string& inPath) {
    std::ifstream in(inPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Fixture(const std::string& inName) {
    return std::string(TS_TEST_DATA_DIR) + "/encrypted/" + inName;
}

// A read-only document over a PDF file with a classic xref table, as the
// document class will use the handler: the Encrypt dictionary is read
// without decryption, then strings and streams of every object read after
// Install go through the handler.
class EncryptedFileDoc : public LPdfDocServices,
                         public LPdfParseServices,
                         public LPdfStreamServices {
  public:
    // The order matters: ReadXRef fills mOffsets and mTrailer, which the lookups below need. The
    // Encrypt dictionary is then fetched while mHandler is still null, so its O, U and other
    // strings arrive as raw bytes. If the trailer or an entry is missing, mEncrypt or mFileID just
    // stays empty, and the tests assert on Encrypt() where it matters.
    explicit EncryptedFileDoc(const std::string& inName) : mInput(ReadFile(Fixture(inName))) {
        ReadXRef();
        SPdfObjRef encrypt;
        if (mTrailer.isDict() && mTrailer.getDict()->FetchRefWithKey("Encrypt", encrypt)) {
            StPdfElement dict;
            if (FetchElement(encrypt, dict) && dict.isDict())
                mEncrypt = dict.getDict();
        }
        // The first ID string goes into the key of handlers below version 5, so it is kept as
        // plain bytes to pass to unlock.
        TPdfElement<LPdfArray> ids;
        if (mTrailer.isDict() && mTrailer.getDict()->FetchArrayWithKey("ID", ids)) {
            StPdfElement first;
            if (ids->FetchElementAt(0, first, true) && first.isString())
                mFileID = first.getString()->GetBytes();
        }
    }
    // The elements are let go here, while the object is still a whole EncryptedFileDoc, and not in
    // the member destructors that run after this body. The dictionaries held by handle go first,
    // then the slots that own the loaded objects. A destructor must not throw, and with
    // StPdfThrowRefused in scope a failed check returns instead, as LockedHandlerDecryptsNothing
    // shows.
    ~EncryptedFileDoc() override {
        StPdfThrowRefused refuse;
        mEncrypt = TPdfElement<LPdfDict>();
        mTrailer.Reset();
        mSlots.clear();
    }

    // Decrypt the objects loaded from now on with inHandler.
    void Install(std::shared_ptr<fm::SecurityHandler> inHandler) {
        // Strings are decrypted while an object is parsed, and FetchElement keeps what it parsed.
        // An object fetched before this call therefore keeps its undecrypted strings, so a test
        // must install the handler before it asks for Title.
        mHandler = std::move(inHandler);
    }

    // The handle shares the parsed dictionary. A key removed through it, as the test without
    // Length does, is gone for a handler made afterwards.
    const TPdfElement<LPdfDict>& Encrypt() const { return mEncrypt; }
    const std::string& FileID() const { return mFileID; }

    // The Info dictionary's Title.
    std::string Title() {
        // Needs a file whose trailer has an Info dictionary. Without a Title entry the result is
        // empty.
        std::string title;
        Dict(mTrailer, "Info")->FetchStringWithKey("Title", title);
        return title;
    }
    // The first page's content stream and the catalog's metadata stream,
    // decoded.
    std::string Content() {
        // Walks Root, Pages, the first kid and its Contents. The first kid must be the page
        // itself, not a nested page tree node, and Contents a single stream, not an array. The
        // marker texts returned on failure differ from the expected content, so a broken path
        // shows in the test output.
        TPdfElement<LPdfDict> pages = Dict(Dict(mTrailer, "Root"), "Pages");
        TPdfElement<LPdfArray> kids;
        StPdfElement page;
        if (!pages->FetchArrayWithKey("Kids", kids) || !kids->FetchElementAt(0, page, true))
            return "<no page>";
        return Decoded(Dict(page, "Contents"));
    }
    std::string Metadata() { return Decoded(Dict(Dict(mTrailer, "Root"), "Metadata")); }
    // The object number of the Info dictionary.
    int32_t InfoNumber() const {
        // The object key is made from the number of the object that holds the string, so a test
        // that decrypts the Title by hand needs this number.
        SPdfObjRef info;
        mTrailer.getDict()->FetchRefWithKey("Info", info);
        return info.mObjNum;
    }

    // LPdfDocServices
    bool FetchElement(const SPdfObjRef& inRef, StPdfElement& outElement) override {
        // Loads an object on first use and then shares the one parsed element from its slot. The
        // lookup uses number and generation together, so a reference with another generation is
        // not found and gives false with outElement reset.
        outElement.Reset();
        auto loaded = mSlots.find(inRef);
        if (loaded == mSlots.end()) {
            const auto offset = mOffsets.find(inRef);
            if (offset == mOffsets.end())
                return false;
            // The offset points at the object's header. With "7 0 obj" at offset 100 the search
            // finds 104, and parsing starts at 107, just past the keyword.
            const size_t body = mInput.find("obj", offset->second);
            if (body == std::string::npos)
                return false;
            auto slot = std::make_unique<elemtest::Slot>(this, inRef);
            // Each load reads through a stream of its own, so an object fetched while another is
            // being parsed does not move the other's read position.
            std::istringstream in(mInput);
            in.seekg(std::streamoff(body + 3));
            LPdfTokenizer tokenizer(in);
            LPdfIParser parser(this, &tokenizer, slot.get());
            StPdfElement element;
            // The object's own reference goes along with the parse because number and generation
            // are needed to decrypt the strings and streams inside it.
            parser.ReadElement(element, &inRef, nullptr, &inRef);
            slot->SetElement(element.get());
            loaded = mSlots.emplace(inRef, std::move(slot)).first;
        }
        outElement.SetElementPtr(loaded->second->mElement);
        return true;
    }
    bool CreateNewClone(const StPdfElement&, StPdfElement&, int32_t, LPdfCloneMap*) override {
        return false;
    }
    bool DeleteElement(const SPdfObjRef&) override { return false; }

    // LPdfParseServices
    bool IsEncrypted() const override { return mHandler != nullptr; }
    // Without a handler, or for a string outside any numbered object (number 0), the bytes pass
    // through unchanged. Trailer strings such as the file ID are of that kind, as encryption
    // covers strings of numbered objects.
    void DecryptString(std::string& outBytes, const std::string& inBytes,
                       const SPdfObjRef& inId) override {
        outBytes = mHandler != nullptr && inId.mObjNum != 0
                       ? mHandler->DecryptString(inBytes, inId.mObjNum, inId.mGenNum)
                       : inBytes;
    }
    bool NewStreamFromInput(std::istream& ioInput, LPdfDict& ioDict, int64_t& outLength,
                            const SPdfObjRef& inId, int32_t inExpectedSize,
                            PdfStreamPlace& ioPlace) override {
        ioDict.SetStream(LPdfPDFStream::NewFromFile(ioInput, this, &ioDict, outLength, inId,
                                                    inExpectedSize, &ioPlace));
        return true;
    }

    // LPdfStreamServices
    LPdfFilterManager* GetFilterManager() override { return &mFilters; }
    // A null filter means the stream is read without decryption. That happens before Install, and
    // also when the handler itself gives none, as for an Identity stream filter. Note that the
    // handler takes the metadata flag before the object number.
    std::unique_ptr<LPdfFilter> NewDecryptFilter(LPdfPDFStream* inStream, const SPdfObjRef& inRef,
                                                 bool inIsMetadata) override {
        if (mHandler == nullptr)
            return nullptr;
        return mHandler->NewDecryptFilter(inStream, inIsMetadata, inRef.mObjNum, inRef.mGenNum);
    }

  private:
    // The last xref table and its trailer (the fixtures have one of each).
    void ReadXRef() {
        // Starts from the last "startxref", whose 9 letters are skipped to reach the offset.
        // GoogleTest's fatal assertions need a function returning void. They leave this function
        // alone, so after a failure the constructor goes on with an empty trailer and its isDict
        // tests skip the lookups.
        const size_t startxref = mInput.rfind("startxref");
        ASSERT_NE(startxref, std::string::npos);
        std::istringstream in(mInput.substr(startxref + 9));
        size_t xref = 0;
        in >> xref;
        ASSERT_EQ(mInput.compare(xref, 4, "xref"), 0);
        std::istringstream table(mInput.substr(xref + 4));
        std::string word;
        // Each subsection starts with its first object number and a count. The header "0 6" is
        // followed by six entries for objects 0 to 5. The loop ends when the word read in place of
        // a first number is "trailer".
        while (table >> word && word != "trailer") {
            int32_t first = std::stoi(word);
            int32_t count = 0;
            table >> count;
            for (int32_t i = 0; i < count; ++i) {
                size_t offset = 0;
                int32_t generation = 0;
                std::string kind;
                table >> offset >> generation >> kind;
                // Free entries (kind "f") are left out, so a reference to a freed object is
                // reported as not found.
                if (kind == "n")
                    mOffsets[SPdfObjRef(first + i, generation)] = offset;
            }
        }
        std::istringstream trailer(mInput);
        // The table stream has just read the word "trailer", and its position counts from the end
        // of "xref". With xref at 1000 and 150 characters read, parsing starts at 1154, right
        // before the trailer dictionary.
        trailer.seekg(std::streamoff(xref + 4 + size_t(table.tellg())));
        LPdfTokenizer tokenizer(trailer);
        LPdfIParser parser(this, &tokenizer);
        parser.ReadElement(mTrailer);
    }

    // Gives an empty handle when inFrom is no dictionary or the key does not lead to one. Streams
    // count too, through their dictionary, which is how Contents and Metadata are reached.
    TPdfElement<LPdfDict> Dict(const StPdfElement& inFrom, const char* inKey) {
        TPdfElement<LPdfDict> dict;
        if (inFrom.isDict())
            inFrom.getDict()->FetchDictOrStreamWithKey(inKey, dict);
        return dict;
    }
    // Takes the result of another Dict call, so lookups can be nested: an empty handle from an
    // inner step is passed on as an empty handle.
    TPdfElement<LPdfDict> Dict(const TPdfElement<LPdfDict>& inFrom, const char* inKey) {
        TPdfElement<LPdfDict> dict;
        if (inFrom)
            inFrom->FetchDictOrStreamWithKey(inKey, dict);
        return dict;
    }
    // The decoded bytes have gone through the stream's filters, including the one from
    // NewDecryptFilter if there is one.
    static std::string Decoded(const TPdfElement<LPdfDict>& inStream) {
        std::shared_ptr<LPdfPDFStream> stream;
        if (!inStream || !inStream->GetStreamPtr(stream))
            return "<no stream>";
        return stream->GetDecodedBytes();
    }

    // The whole file. The offsets in mOffsets count from its first byte, so it must not change
    // once they are read.
    std::string mInput;
    std::map<SPdfObjRef, size_t> mOffsets;
    // Objects already parsed, by reference. FetchElement hands out the element held here, so two
    // fetches of one object see the same element.
    std::map<SPdfObjRef, std::unique_ptr<elemtest::Slot>> mSlots;
    StPdfElement mTrailer;
    TPdfElement<LPdfDict> mEncrypt;
    std::string mFileID;
    // Null until Install, and the switch for IsEncrypted, DecryptString and NewDecryptFilter.
    std::shared_ptr<fm::SecurityHandler> mHandler;
    LPdfFilterManager mFilters;
};

// The plain texts the fixtures are compared with, read from disk during static initialisation,
// before a test body runs.
const std::string kTitle = ReadFile(Fixture("expected-title.txt"));
const std::string kContent = ReadFile(Fixture("expected-content.txt"));
const std::string kMetadata = ReadFile(Fixture("expected-metadata.txt"));

// Makes a new handler on each call. It decrypts nothing until unlock succeeds, and since an
// unlocked handler stays unlocked, a check for refused passwords needs a fresh one.
std::shared_ptr<fm::SecurityHandler> HandlerFor(const EncryptedFileDoc& inDoc) {
    return fm::NewSecurityHandler(inDoc.Encrypt().get());
}

// ---- encrypted files ------------------------------------------------------------------------

// A fixture's file name as a test name: "aes-128.pdf" gives "aes_128".
std::string TestNameOf(const std::string& inFile) {
    // GoogleTest takes only letters, digits and underscores in a parameter's test name, so the
    // extension is cut and hyphens are replaced. The results must also differ within one suite.
    std::string name = inFile.substr(0, inFile.find('.'));
    for (char& ch : name)
        if (ch == '-')
            ch = '_';
    return name;
}

// A fixture with its user password and the V, R and key length in bits its handler must report. An
// empty password means the file opens without one.
struct FileCase {
    const char* mFile;
    const char* mUserPassword;
    int32_t mV;
    int32_t mR;
    int32_t mLength;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name instead of the raw
// bytes of the struct. It must stay in the namespace of the type.
void PrintTo(const FileCase& inCase, std::ostream* outStream) {
    *outStream << inCase.mFile;
}

class EncryptedFiles : public ::testing::TestWithParam<FileCase> {};

// One handler goes through the whole sequence: refused passwords, the right one, then reading.
// This also checks that failed tries leave nothing behind that would spoil a later success.
TEST_P(EncryptedFiles, UnlocksWithTheUserPasswordOnlyAndDecryptsStringsAndStreams) {
    const FileCase& c = GetParam();
    EncryptedFileDoc doc(c.mFile);
    ASSERT_TRUE(doc.Encrypt());
    auto handler = HandlerFor(doc);
    ASSERT_NE(handler, nullptr);
    auto* standard = dynamic_cast<fm::StandardSecurityHandler*>(handler.get());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(handler->GetHandlerName(), "Standard");
    EXPECT_EQ(standard->GetV(), c.mV);
    EXPECT_EQ(standard->GetR(), c.mR);
    EXPECT_EQ(standard->GetLength(), c.mLength);

    const std::string user = c.mUserPassword;
    // A file with an empty user password skips this block. The first try would unlock the handler,
    // and as it then stays unlocked, the checks for refusal below could not hold.
    if (!user.empty()) {
        // The document's first try with the empty password fails, and so
        // does the owner password: it unlocks nothing here.
        EXPECT_FALSE(handler->unlock(doc.FileID(), ""));
        EXPECT_FALSE(handler->unlock(doc.FileID(), "owner"));
        EXPECT_FALSE(handler->IsUnlocked());
        // While locked the handler gives out no filter at all, rather than one that would work
        // with a wrong key.
        EXPECT_EQ(handler->NewDecryptFilter(nullptr, false, 1, 0), nullptr);
        // The right password with another file's ID is wrong too.
        EXPECT_FALSE(handler->unlock("another file id", user));
    }
    ASSERT_TRUE(handler->unlock(doc.FileID(), user));
    EXPECT_TRUE(handler->IsUnlocked());
    // Once unlocked it stays so, whatever is tried next.
    EXPECT_TRUE(handler->unlock("", "wrong"));

    doc.Install(handler);
    EXPECT_EQ(doc.Title(), kTitle);
    EXPECT_EQ(doc.Content(), kContent);
    EXPECT_EQ(doc.Metadata(), kMetadata);
}

// rc4-128-v4.pdf and aes-128.pdf expect the same V, R and length. What differs is the cipher their
// crypt filters name, so a mix-up shows only in the decrypted text, not in the numbers.
INSTANTIATE_TEST_SUITE_P(Files, EncryptedFiles,
                         ::testing::Values(FileCase{"rc4-40.pdf", "user", 1, 2, 40},
                                           FileCase{"rc4-128.pdf", "user", 2, 3, 128},
                                           FileCase{"rc4-128-v4.pdf", "user", 4, 4, 128},
                                           FileCase{"aes-128.pdf", "user", 4, 4, 128},
                                           // Empty user password and EncryptMetadata false: the
                                           // metadata stream is read as it is.
                                           FileCase{"aes-128-meta.pdf", "", 4, 4, 128}),
                         [](const auto& info) { return TestNameOf(info.param.mFile); });

TEST(EncryptedFile, VersionTwoWithoutLengthIsTriedAt128Bits) {
    // A 128-bit file whose Encrypt dictionary lost its Length: 40 bits (the
    // default) fails, 128 bits unlocks.
    EncryptedFileDoc doc("rc4-128.pdf");
    ASSERT_TRUE(doc.Encrypt());
    // Must come before HandlerFor, which reads Length when it makes the handler.
    doc.Encrypt()->RemoveKey("Length");
    auto handler = HandlerFor(doc);
    ASSERT_NE(handler, nullptr);
    auto* standard = dynamic_cast<fm::StandardSecurityHandler*>(handler.get());
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(standard->GetLength(), 40);
    // A wrong password fails at both key lengths. The reported length must then be 40 again, so
    // that the next unlock starts from the same state as the first.
    EXPECT_FALSE(handler->unlock(doc.FileID(), "wrong"));
    EXPECT_EQ(standard->GetLength(), 40);
    ASSERT_TRUE(handler->unlock(doc.FileID(), "user"));
    // The length that worked is kept, because the object keys for the strings and streams read
    // below are built from a file key of that size.
    EXPECT_EQ(standard->GetLength(), 128);
    doc.Install(handler);
    EXPECT_EQ(doc.Title(), kTitle);
    EXPECT_EQ(doc.Content(), kContent);
}

TEST(EncryptedFile, CountsOnlyTheFirst32BytesOfAPassword) {
    EncryptedFileDoc doc("long-password.pdf");
    auto handler = HandlerFor(doc);
    ASSERT_NE(handler, nullptr);
    // Ten digits and the letters a to u make 31 bytes, one short of the real password. With the v
    // it is 32 bytes, and " and more" after it does not count.
    EXPECT_FALSE(handler->unlock(doc.FileID(), "0123456789abcdefghijklmnopqrstu"));
    EXPECT_TRUE(handler->unlock(doc.FileID(), "0123456789abcdefghijklmnopqrstuv and more"));
}

// V and the length are not listed because they are the same for these files: version 5 with 256
// bits.
struct AES256Case {
    const char* mFile;
    const char* mUserPassword;
    int32_t mR;
};

void PrintTo(const AES256Case& inCase, std::ostream* outStream) {
    *outStream << inCase.mFile;
}

class AES256Files : public ::testing::TestWithParam<AES256Case> {};

TEST_P(AES256Files, UnlockWithTheUserOrTheOwnerPasswordAndDecryptStringsAndStreams) {
    const AES256Case& c = GetParam();
    // Each password gets its own document and handler, since a handler unlocked with the first
    // would accept the second whatever it was. For aes-256-empty.pdf the first round uses the
    // empty password.
    for (const std::string& password : {std::string(c.mUserPassword), std::string("owner")}) {
        SCOPED_TRACE(password);
        EncryptedFileDoc doc(c.mFile);
        ASSERT_TRUE(doc.Encrypt());
        auto handler = HandlerFor(doc);
        auto* standard = dynamic_cast<fm::StandardSecurityHandler*>(handler.get());
        ASSERT_NE(standard, nullptr);
        EXPECT_EQ(standard->GetV(), 5);
        EXPECT_EQ(standard->GetR(), c.mR);
        EXPECT_EQ(standard->GetLength(), 256);

        // Wrong passwords, and the empty one when there is a user password,
        // leave it locked.
        EXPECT_FALSE(handler->unlock(doc.FileID(), "wrong"));
        // The owner password with a space added must fail: the password is compared as given,
        // without trimming.
        EXPECT_FALSE(handler->unlock(doc.FileID(), "owner "));
        // For the file with an empty user password this try would succeed and the locked checks
        // after it would fail.
        if (std::string(c.mUserPassword) != "") {
            EXPECT_FALSE(handler->unlock(doc.FileID(), ""));
        }
        EXPECT_FALSE(handler->IsUnlocked());
        EXPECT_EQ(handler->NewDecryptFilter(nullptr, false, 4, 0), nullptr);

        // The file ID plays no part in a version 5 key.
        ASSERT_TRUE(handler->unlock("another file id", password));
        doc.Install(handler);
        EXPECT_EQ(doc.Title(), kTitle);
        EXPECT_EQ(doc.Content(), kContent);
        EXPECT_EQ(doc.Metadata(), kMetadata);
    }
}

// In the last password the two escapes are the UTF-8 bytes of one letter. The second escape ends
// where it should only because the "s" after it is not a hex digit. A letter from a to f there
// would be drawn into the escape.
INSTANTIATE_TEST_SUITE_P(Files, AES256Files,
                         ::testing::Values(AES256Case{"aes-256.pdf", "user", 6},
                                           AES256Case{"aes-256-r5.pdf", "user", 5},
                                           AES256Case{"aes-256-empty.pdf", "", 6},
                                           AES256Case{"aes-256-utf8.pdf", "p\xC3\xA4sswort", 6}),
                         [](const auto& info) { return TestNameOf(info.param.mFile); });

TEST(EncryptedFile, AES256PasswordsAreTheirUTF8Bytes) {
    // The same password in Latin-1 is another password.
    EncryptedFileDoc doc("aes-256-utf8.pdf");
    auto handler = HandlerFor(doc);
    // In Latin-1 the umlaut is the single byte E4 instead of C3 A4, so the handler sees other
    // bytes and refuses. The next try has the right encoding but lacks the last letter.
    EXPECT_FALSE(handler->unlock(doc.FileID(), "p\xE4sswort"));
    EXPECT_FALSE(handler->unlock(doc.FileID(), "p\xC3\xA4sswor"));
    EXPECT_TRUE(handler->unlock(doc.FileID(), "p\xC3\xA4sswort"));
}

TEST(EncryptedFile, AES256KeyThatDoesNotMatchPermsStaysLocked) {
    // A UE whose bytes were changed gives another file key: the password is
    // right, but Perms decrypted under that key is not the permissions block,
    // so nothing is decrypted with it. The owner's OE still holds the key.
    EncryptedFileDoc doc("aes-256.pdf");
    ASSERT_TRUE(doc.Encrypt());
    std::string ue;
    ASSERT_TRUE(doc.Encrypt()->FetchStringWithKey("UE", ue));
    // Flips the lowest bit of the sixth byte. UE is two AES blocks in CBC mode, so the change
    // scrambles the first half of the decrypted file key and flips one bit in the second half.
    ue[5] = char(ue[5] ^ 1);
    // The change goes into a copy, so the document's own Encrypt dictionary stays as read from the
    // file.
    TPdfElement<LPdfDict> damaged(LPdfDict::NewClone(nullptr, *doc.Encrypt()));
    damaged->SetStringWithKey("UE", ue, true);
    // Must exist before unlock is called, as the message looked for below is logged during that
    // call.
    elemtest::LogCapture log;
    auto handler = fm::NewSecurityHandler(damaged.get());
    EXPECT_FALSE(handler->unlock(doc.FileID(), "user"));
    EXPECT_FALSE(handler->IsUnlocked());
    EXPECT_NE(log.Text().find("Perms does not match the file key"), std::string::npos);
    // The same handler still accepts the owner password after the failed try, because OE wraps the
    // file key separately and was not touched.
    EXPECT_TRUE(handler->unlock(doc.FileID(), "owner"));
}

TEST(EncryptedFile, FixturesKeepMetadataInClearOnlyWhenAsked) {
    // Read without a handler: the raw metadata of aes-128.pdf is encrypted,
    // that of aes-128-meta.pdf is not (so a crypter must not touch it).
    EncryptedFileDoc raw("aes-128.pdf");
    // With no handler installed, Metadata undoes just the stream's own filters. The pair of checks
    // shows that the two fixtures really differ. Otherwise the metadata check in EncryptedFiles
    // could pass without testing the EncryptMetadata rule.
    EXPECT_NE(raw.Metadata(), kMetadata);
    EncryptedFileDoc clear("aes-128-meta.pdf");
    EXPECT_EQ(clear.Metadata(), kMetadata);
}

TEST(EncryptedFile, StreamsOfAnIdentityFilterAreReadAsTheyAre) {
    // The AES file's Encrypt dictionary with StmF Identity: streams get no
    // crypter while strings are still decrypted with AES.
    EncryptedFileDoc raw("aes-128.pdf");
    // Read without a handler, so this is the Title still encrypted, ready to be decrypted by hand
    // below.
    const std::string encryptedTitle = raw.Title();
    TPdfElement<LPdfDict> encrypt(LPdfDict::NewClone(nullptr, *raw.Encrypt()));
    // Only StmF is replaced. StrF keeps naming the AES filter, so strings and streams must be
    // handled differently by one handler.
    encrypt->SetNameWithKey("StmF", "Identity");
    auto handler = fm::NewSecurityHandler(encrypt.get());
    ASSERT_TRUE(handler->unlock(raw.FileID(), "user"));
    // The handler is unlocked here, so the null result comes from the Identity filter and not from
    // a missing password.
    EXPECT_EQ(handler->NewDecryptFilter(nullptr, false, 4, 0), nullptr);
    EXPECT_EQ(handler->DecryptString(encryptedTitle, raw.InfoNumber(), 0), kTitle);
}

TEST(EncryptedFile, LockedHandlerDecryptsNothing) {
    EncryptedFileDoc doc("rc4-128.pdf");
    auto handler = HandlerFor(doc);
    int32_t code = 0;
    // FailureText runs the call and returns the message of its failure, here the text of the
    // failed condition, with the error code placed in code.
    EXPECT_EQ(elemtest::FailureText([&] { handler->DecryptString("abc", 3, 0); }, &code),
              "!( mUnlocked )");
    EXPECT_EQ(code, kPdfErrAssert);
    elemtest::LogCapture log;
    // From here on a failure no longer throws. The same call then returns its input unchanged, so
    // a caller gets the encrypted bytes back and no wrongly decrypted ones.
    StPdfThrowRefused refuse;
    EXPECT_EQ(handler->DecryptString("abc", 3, 0), "abc");
}

// ---- Encrypt dictionary rules ---------------------------------------------------------------

StPdfElement ParseObject(const std::string& inText) {
    // The parser gets no document, so the texts passed in are made of direct objects without
    // references.
    std::istringstream in(inText);
    LPdfTokenizer tokenizer(in);
    LPdfIParser parser(nullptr, &tokenizer);
    StPdfElement element;
    parser.ReadElement(element);
    return element;
}

// Two hex digits make one byte, so Hex(32) writes 64 letters and parses to 32 bytes of AA. The
// dictionary rules tested with it depend on the length of a string, not on its content.
std::string Hex(size_t inBytes) {
    return "<" + std::string(2 * inBytes, 'a') + ">";
}

// An Encrypt dictionary with O and U of the given sizes and further entries.
std::string EncryptText(const std::string& inEntries, size_t inO = 32, size_t inU = 32) {
    return "<< /Filter /Standard /O " + Hex(inO) + " /U " + Hex(inU) + " " + inEntries + " >>";
}

// A version 5 Encrypt dictionary with entries of the given sizes (0: left
// out), crypt filters AESV3 unless inEntries names others.
std::string V5Text(const std::string& inEntries, size_t inO = 48, size_t inU = 48, size_t inOE = 32,
                   size_t inUE = 32, size_t inPerms = 16, const std::string& inR = "6") {
    // R is passed as text so that a case can write something that is no number, such as the string
    // "(6)".
    std::string text = "<< /Filter /Standard /V 5 /R " + inR;
    const std::pair<const char*, size_t> entries[] = {
        {"O", inO}, {"U", inU}, {"OE", inOE}, {"UE", inUE}, {"Perms", inPerms}};
    // A size of 0 leaves the key out completely, which tests a missing entry rather than an empty
    // string.
    for (const auto& [key, size] : entries)
        if (size != 0)
            text += std::string(" /") + key + " " + Hex(size);
    // The default crypt filters are added as a group. A case that brings its own CF must therefore
    // also name StmF and StrF, because neither is added for it.
    if (inEntries.find("/CF") == std::string::npos)
        text += " /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF";
    return text + " " + inEntries + " >>";
}

// The error text of NewSecurityHandler, "ok" with a handler, "none" without.
std::string Outcome(const std::string& inText,
                    std::shared_ptr<fm::SecurityHandler>* outHandler = nullptr) {
    // A text that is no dictionary, like the array case, passes a null pointer and must give
    // "none". The parsed dictionary ends with this function while the handler may live on, so the
    // handler has to hold on to whatever it needs.
    StPdfElement dict = ParseObject(inText);
    try {
        auto handler = fm::NewSecurityHandler(dict.isDict() ? dict.getDict().get() : nullptr);
        // Set when no exception is thrown, even if the handler is null. After a refused dictionary
        // *outHandler keeps its earlier value, so callers assert on the outcome first.
        if (outHandler != nullptr)
            *outHandler = handler;
        return handler != nullptr ? "ok" : "none";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

// Both members are std::string because the texts are put together at run time by EncryptText and
// V5Text.
struct DictCase {
    std::string mText;
    std::string mOutcome;
};

void PrintTo(const DictCase& inCase, std::ostream* outStream) {
    *outStream << inCase.mText;
}

class EncryptDictionaryRule : public ::testing::TestWithParam<DictCase> {};

TEST_P(EncryptDictionaryRule, IsAcceptedOrRefusedWithItsMessage) {
    EXPECT_EQ(Outcome(GetParam().mText), GetParam().mOutcome) << GetParam().mText;
}

// The cases probe both sides of each limit. Length must be a whole number, a multiple of 8, from
// 40 to 128: 36 is too small, 136 too large, 41 no multiple and 128.0 a real number. Below version
// 5, O and U must have exactly 32 bytes, so both 31 and 48 are refused, while version 5 refuses 47
// but takes 127. There is no name generator here, so the tests are numbered by position and a new
// row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Rules, EncryptDictionaryRule,
    ::testing::Values(
        DictCase{EncryptText("/V 1 /R 2"), "ok"},
        DictCase{EncryptText("/V 2 /R 3 /Length 128"), "ok"},
        DictCase{EncryptText("/R 2"), "Encrypt dictionary: missing V entry"},
        DictCase{EncryptText("/V null /R 2"), "Encrypt dictionary: missing V entry"},
        DictCase{EncryptText("/V 3 /R 3"), "Encrypt dictionary: invalid V entry"},
        DictCase{EncryptText("/V 6 /R 7"), "Encrypt dictionary: invalid V entry"},
        DictCase{EncryptText("/V /Two /R 3"), "Encrypt dictionary: invalid V entry"},
        DictCase{EncryptText("/V 2 /R 3 /Length 36"), "Encrypt dictionary: invalid Length entry"},
        DictCase{EncryptText("/V 2 /R 3 /Length 41"), "Encrypt dictionary: invalid Length entry"},
        DictCase{EncryptText("/V 2 /R 3 /Length 136"), "Encrypt dictionary: invalid Length entry"},
        DictCase{EncryptText("/V 2 /R 3 /Length 0"), "Encrypt dictionary: invalid Length entry"},
        DictCase{EncryptText("/V 2 /R 3 /Length -128"), "Encrypt dictionary: invalid Length entry"},
        DictCase{EncryptText("/V 2 /R 3 /Length 128.0"),
                 "Encrypt dictionary: invalid Length entry"},
        DictCase{EncryptText("/V 2 /R 3", 31), "Encrypt dictionary: invalid O entry"},
        DictCase{EncryptText("/V 2 /R 3", 48), "Encrypt dictionary: invalid O entry"},
        DictCase{EncryptText("/V 2 /R 3", 32, 31), "Encrypt dictionary: invalid U entry"},
        DictCase{EncryptText("/V 2 /R 3", 32, 48), "Encrypt dictionary: invalid U entry"},
        DictCase{"<< /Filter /Standard /V 2 /R 3 /U " + Hex(32) + " >>",
                 "Encrypt dictionary: invalid O entry"},
        DictCase{"<< /Filter /Standard /V 2 /R 3 /O " + Hex(32) + " >>",
                 "Encrypt dictionary: invalid U entry"},
        DictCase{"<< /Filter /Standard /V 2 /R 3 /O /Name /U " + Hex(32) + " >>",
                 "Encrypt dictionary: invalid O entry"},
        // AES-128 cannot use a file key below 128 bits.
        DictCase{EncryptText("/V 4 /R 4 /Length 40 /CF << /StdCF << /CFM /AESV2 >> >> "
                             "/StmF /StdCF /StrF /StdCF"),
                 "Encrypt dictionary: invalid Length entry"},
        // Version 5: O and U of at least 48 bytes (the first 48 count), OE
        // and UE of 32, Perms of 16, R 5 or 6, crypt filters AESV3 or none.
        DictCase{V5Text(""), "ok"},
        DictCase{V5Text("/CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /Identity"), "ok"},
        DictCase{V5Text("", 127, 127), "ok"}, DictCase{V5Text("/Length 128"), "ok"},
        DictCase{V5Text("/Length /L"), "Encrypt dictionary: invalid Length entry"},
        DictCase{V5Text("", 47), "Encrypt dictionary: invalid O entry"},
        DictCase{V5Text("", 48, 32), "Encrypt dictionary: invalid U entry"},
        DictCase{V5Text("", 48, 48, 31), "Encrypt dictionary: invalid OE entry"},
        DictCase{V5Text("", 48, 48, 32, 0), "Encrypt dictionary: invalid UE entry"},
        DictCase{V5Text("", 48, 48, 32, 32, 15), "Encrypt dictionary: invalid Perms entry"},
        DictCase{"<< /Filter /Standard /V 5 /R 6 /O " + Hex(48) + " /U " + Hex(48) + " /OE " +
                     Hex(32) + " /UE /Name /Perms " + Hex(16) + " >>",
                 "Encrypt dictionary: invalid UE entry"},
        DictCase{"<< /Filter /Standard /V 5 /R 6 /O " + Hex(48) + " /U " + Hex(48) + " /OE " +
                     Hex(32) + " /UE " + Hex(32) + " /Perms 7 >>",
                 "Encrypt dictionary: invalid Perms entry"},
        DictCase{"<< /Filter /Standard /V 5 /O " + Hex(48) + " /U " + Hex(48) + " /OE " + Hex(32) +
                     " /UE " + Hex(32) + " /Perms " + Hex(16) + " >>",
                 "Encrypt dictionary: invalid R entry"},
        DictCase{V5Text("", 48, 48, 32, 32, 16, "4"), "Encrypt dictionary: invalid R entry"},
        DictCase{V5Text("", 48, 48, 32, 32, 16, "(6)"), "Encrypt dictionary: invalid R entry"},
        DictCase{V5Text("/CF << /StdCF << /CFM /AESV2 >> >> /StmF /StdCF /StrF /StdCF"),
                 "Encrypt dictionary: invalid CF entry"},
        DictCase{V5Text("/CF << /StdCF << /CFM /AESV3 >> >> /StmF /Other /StrF /StdCF"),
                 "Encrypt dictionary: invalid CF entry"},
        // Only the Standard filter makes a handler.
        DictCase{"<< /Filter /Standardx /V 2 >>", "none"},
        DictCase{"<< /Filter (Standard) /V 2 >>", "none"}, DictCase{"<< /V 2 >>", "none"},
        DictCase{"[ /Filter /Standard ]", "none"}));

TEST(EncryptDictionary, ReadsDefaultsAndCryptFilters) {
    std::shared_ptr<fm::SecurityHandler> handler;
    // 4294963392 is 4294967296 minus 3904, so read as a signed 32-bit number it is -3904.
    ASSERT_EQ(Outcome(EncryptText("/V 2 /R 3 /P 4294963392"), &handler), "ok");
    auto* standard = dynamic_cast<fm::StandardSecurityHandler*>(handler.get());
    EXPECT_EQ(standard->GetLength(), 40);
    // P written unsigned is the same 32 bits as -3904.
    EXPECT_EQ(standard->GetP(), -3904);

    // StmF is left out to test its default, Identity. CF holds four entries, but C is the number 5
    // and no dictionary, so three filters remain: A, B and D. D is an empty dictionary and gets
    // the method "None".
    ASSERT_EQ(Outcome(EncryptText("/V 4 /R 4 /EncryptMetadata false /CF << /A << /CFM /AESV2 >> "
                                  "/B << /CFM /V2 >> /C 5 /D << >> >> /StrF /A"),
                      &handler),
              "ok");
    // Outcome has replaced the handler, so the pointer taken from the earlier one must not be used
    // any more and is fetched again.
    standard = dynamic_cast<fm::StandardSecurityHandler*>(handler.get());
    EXPECT_FALSE(standard->GetEncryptMetadata());
    EXPECT_EQ(standard->GetStmF(), "Identity");
    EXPECT_EQ(standard->GetStrF(), "A");
    ASSERT_EQ(standard->GetCryptFilters().size(), 3u);
    EXPECT_EQ(standard->GetCryptFilters().at("A").mCFM, "AESV2");
    EXPECT_EQ(standard->GetCryptFilters().at("D").mCFM, "None");
    // AES without a Length entry: the only length AES-128 can have.
    EXPECT_EQ(standard->GetLength(), 128);

    // Without CF the names stay empty; EncryptMetadata is read for V 4 only.
    ASSERT_EQ(Outcome(EncryptText("/V 2 /R 3 /EncryptMetadata false"), &handler), "ok");
    standard = dynamic_cast<fm::StandardSecurityHandler*>(handler.get());
    EXPECT_TRUE(standard->GetEncryptMetadata());
    EXPECT_EQ(standard->GetStmF(), "");
}

TEST(EncryptDictionary, RevisionRules) {
    elemtest::LogCapture log;
    std::shared_ptr<fm::SecurityHandler> handler;
    // V 4 goes with revision 4. The R of 3 is not refused but replaced by 4, with a message in the
    // log.
    ASSERT_EQ(Outcome(EncryptText("/V 4 /R 3 /Length 128"), &handler), "ok");
    EXPECT_EQ(dynamic_cast<fm::StandardSecurityHandler*>(handler.get())->GetR(), 4);
    EXPECT_NE(log.Text().find("Encrypt dictionary: R should be 4"), std::string::npos);

    // An unknown revision still makes a handler. It is unlock that refuses, whatever the password.
    ASSERT_EQ(Outcome(EncryptText("/V 2 /R 1"), &handler), "ok");
    EXPECT_FALSE(handler->unlock("id", ""));
    EXPECT_FALSE(handler->unlock("id", "user"));
    // Both unlock calls must have logged the message, so the second search starts one character
    // after the first hit and has to find another.
    const std::string text = log.Text();
    const size_t first = text.find("unknown security handler revision");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("unknown security handler revision", first + 1), std::string::npos);
}

// ---- keys and ciphers -----------------------------------------------------------------------

TEST(ObjectKey, UsesThreeBytesOfTheObjectNumberAndTwoOfTheGeneration) {
    const uint8_t fileKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    fm::PdfDigest a{}, b{};
    // 16777217 is 2^24 + 1, so its low three bytes are just 1, and the low two bytes of 65536 + 7
    // are 7. The key must match the one for object 1, generation 7. Its length is the file key
    // plus 5 bytes, here 10.
    EXPECT_EQ(fm::PdfObjectKey(fileKey, 5, 16777217, 65536 + 7, false, a), 10u);
    EXPECT_EQ(fm::PdfObjectKey(fileKey, 5, 1, 7, false, b), 10u);
    EXPECT_EQ(a, b);
    // A 16-byte file key plus 5 would give 21 bytes, but the length is capped at 16, the size of
    // an MD5 digest.
    EXPECT_EQ(fm::PdfObjectKey(fileKey, 16, 1, 7, false, a), 16u);
    fm::PdfObjectKey(fileKey, 16, 1, 7, true, b);
    EXPECT_NE(a, b); // AES keys are salted
}

// A widely known RC4 test vector. It checks the cipher against outside values, which a round trip
// through the same class could not do, as an error in the key stream would cancel out.
TEST(RC4, MatchesTheKnownKeyStream) {
    const std::string key = "Key";
    fm::PdfRC4 rc4(reinterpret_cast<const uint8_t*>(key.data()), key.size());
    const std::string plain = "Plaintext";
    std::string out(plain.size(), '\0');
    rc4.Process(reinterpret_cast<const uint8_t*>(plain.data()),
                reinterpret_cast<uint8_t*>(out.data()), plain.size());
    EXPECT_EQ(out, filtertest::Bytes({0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));
}

TEST(RC4Crypter, StreamInSmallPiecesMatchesTheStringAndRestartsOnReset) {
    const uint8_t key[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    std::string data;
    for (int i = 0; i < 10000; ++i)
        data.push_back(char(i * 7));
    fm::StandardSecurityCrypter crypter(nullptr, key, sizeof key);
    const std::string plain = crypter.decryptString(data);
    ASSERT_EQ(plain.size(), data.size());
    // The data reaches the crypter 13 bytes at a time, so the cipher state has to carry over from
    // piece to piece to match the string result, which was made in one go.
    filtertest::Chain chain(crypter, data, 13);
    EXPECT_EQ(chain.Decode(1000), plain);
    // The second pass must start the key stream from its beginning. Had it gone on after byte
    // 10000, the result would differ from plain.
    EXPECT_EQ(chain.Decode(), plain);
    EXPECT_EQ(crypter.GetFilterName(false), "RC4");
    EXPECT_EQ(crypter.Clone(nullptr), nullptr);
    // Decrypting is its own inverse.
    EXPECT_EQ(crypter.decryptString(plain), data);
}

// AES-128-CBC of whole blocks without padding (the test adds its own).
std::string EncryptAES(const uint8_t* inKey, const std::string& inIV, const std::string& inData,
                       size_t inKeyLength = 16) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // A key length of 32 selects AES-256 and any other value AES-128, so inKey must have at least
    // 16 bytes.
    EVP_EncryptInit_ex(ctx, inKeyLength == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc(), nullptr,
                       inKey, reinterpret_cast<const uint8_t*>(inIV.data()));
    // With padding off, inData has to be a whole number of 16-byte blocks. There is no final call,
    // so a partial block would stay in the context and be missing from the result.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::string out(inData.size() + 16, '\0');
    int length = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<uint8_t*>(out.data()), &length,
                      reinterpret_cast<const uint8_t*>(inData.data()), int(inData.size()));
    EVP_CIPHER_CTX_free(ctx);
    out.resize(size_t(length));
    // The vector goes in front of the ciphertext, where PDF stores it and where the crypter reads
    // it.
    return inIV + out;
}

const uint8_t kAESKey[16] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                             0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};
// Sixteen characters, exactly one AES block.
const std::string kIV = "0123456789ABCDEF";

// The alphabet repeats every 26 bytes and the cipher works in blocks of 16, so equal blocks are
// 208 bytes apart. Neighbouring blocks that were swapped or read twice would show up in a
// comparison.
std::string Text(size_t inLength) {
    std::string text;
    for (size_t i = 0; i < inLength; ++i)
        text.push_back(char('a' + i % 26));
    return text;
}

// An encrypted input with the result expected from both the stream and the string path.
struct AESCase {
    const char* mName;
    std::string mRaw;   // vector and ciphertext
    std::string mPlain; // expected result
    const char* mLog;   // expected log text, or empty
};

// inLength bytes of text and the standard padding after them.
std::string Padded(size_t inLength) {
    // The count is 1 to 16 and never 0: 11 bytes get five bytes of value 5, and 16 bytes get a
    // whole extra block of value 16.
    const size_t count = 16 - inLength % 16;
    return Text(inLength) + std::string(count, char(count));
}

// In Padding17 the last of three blocks ends in 17, more than a block holds, so that block is
// dropped and 32 bytes remain. Padding255 has a single block and ends up empty. Its count must be
// read as an unsigned byte, or it would be -1. In PartialLastBlock "xyz" is ignored, and the
// padding of 3 is taken from the last whole block, leaving 16 + 13 bytes.
std::vector<AESCase> AESCases() {
    return {
        {"Empty", "", "", "AES encryption block too short"},
        {"VectorOnly", kIV, "", "AES encryption block too short"},
        {"ShortFirstBlock", kIV + "0123456789", "", "AES encryption block too short"},
        {"Padding5", EncryptAES(kAESKey, kIV, Padded(11)), Text(11), ""},
        {"Padding16", EncryptAES(kAESKey, kIV, Padded(16)), Text(16), ""},
        {"PaddingZeroKeepsTheBlock", EncryptAES(kAESKey, kIV, Text(15) + '\0'), Text(15) + '\0',
         ""},
        {"Padding17", EncryptAES(kAESKey, kIV, Text(32) + Text(15) + '\x11'), Text(32),
         "AES padding count out of range: 17"},
        {"Padding255", EncryptAES(kAESKey, kIV, Text(15) + '\xFF'), "",
         "AES padding count out of range: 255"},
        {"LongerThanTheBuffer", EncryptAES(kAESKey, kIV, Padded(5000)), Text(5000), ""},
        // The short block after the last whole block is dropped.
        {"PartialLastBlock", EncryptAES(kAESKey, kIV, Text(16) + Padded(13)) + "xyz",
         Text(16) + Text(13), "AES encryption data is not a whole number of blocks"},
    };
}

void PrintTo(const AESCase& inCase, std::ostream* outStream) {
    *outStream << inCase.mName;
}

class AESCrypter : public ::testing::TestWithParam<AESCase> {};

TEST_P(AESCrypter, StreamAndStringGiveTheSameBytes) {
    const AESCase& c = GetParam();
    // Pieces of 7 and 1 bytes split the vector and the blocks across several reads, so the crypter
    // has to collect whole blocks itself. The result must not depend on how the input arrives.
    for (const size_t piece : {size_t(4096), size_t(7), size_t(1)}) {
        elemtest::LogCapture log;
        fm::StandardAESSecurityCrypter crypter(nullptr, kAESKey, 16);
        filtertest::Chain chain(crypter, c.mRaw, piece);
        EXPECT_EQ(chain.Decode(), c.mPlain) << piece;
        // A reset reads a new vector: the second pass gives the same.
        EXPECT_EQ(chain.Decode(333), c.mPlain) << piece;
        if (*c.mLog != '\0') {
            EXPECT_NE(log.Text().find(c.mLog), std::string::npos) << log.Text();
        }
    }
    elemtest::LogCapture log;
    fm::StandardAESSecurityCrypter crypter(nullptr, kAESKey, 16);
    EXPECT_EQ(crypter.decryptString(c.mRaw), c.mPlain);
    if (*c.mLog != '\0') {
        EXPECT_NE(log.Text().find(c.mLog), std::string::npos) << log.Text();
    } else {
        // A case without an expected message must log nothing. This is checked for the string path
        // alone. The loop above looks just for the messages that are expected.
        EXPECT_EQ(log.Text(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Data, AESCrypter, ::testing::ValuesIn(AESCases()),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST(AESCrypterRead, StopsWithMinusOneAndAShortKeyDecryptsNothing) {
    // 20 bytes of text and twelve padding bytes of value 12 make two whole blocks.
    const std::string raw = EncryptAES(kAESKey, kIV, Text(20) + std::string(12, '\x0C'));
    fm::StandardAESSecurityCrypter crypter(nullptr, kAESKey, 16);
    // Connects raw to the crypter as its input, so it must exist before ResetFilter and stay alive
    // during the reads.
    filtertest::Chain chain(crypter, raw);
    crypter.ResetFilter(false);
    uint8_t out[64];
    // The first read takes 5 of the 20 bytes. The next asks for 64 and gets the 15 that are left,
    // without the padding. After that the end is reported as -1, not 0.
    EXPECT_EQ(crypter.read(out, 5), 5);
    EXPECT_EQ(crypter.read(out, 64), 15);
    EXPECT_EQ(crypter.read(out, 64), -1);

    elemtest::LogCapture log;
    // Only 10 bytes of the key are passed on, which fits no AES size. Both paths then give an
    // empty result and the reason goes to the log.
    fm::StandardAESSecurityCrypter shortKey(nullptr, kAESKey, 10);
    filtertest::Chain shortChain(shortKey, raw);
    EXPECT_EQ(shortChain.Decode(), "");
    EXPECT_EQ(shortKey.decryptString(raw), "");
    EXPECT_NE(log.Text().find("AES key is not 128 or 256 bits long"), std::string::npos);
}

TEST(AESCrypterRead, A32ByteKeyDecryptsAES256) {
    uint8_t key[32];
    for (size_t i = 0; i < sizeof key; ++i)
        key[i] = uint8_t(7 * i + 1);
    const std::string raw = EncryptAES(key, kIV, Padded(5000), 32);
    // The same 32 bytes are offered as a key of three lengths. 24 bytes would be AES-192, which
    // this crypter does not take, so it gives nothing.
    for (size_t length : {size_t(32), size_t(16), size_t(24)}) {
        SCOPED_TRACE(length);
        fm::StandardAESSecurityCrypter crypter(nullptr, key, length);
        filtertest::Chain chain(crypter, raw);
        // Under a 16-byte key the same bytes decrypt to something else; a
        // 24-byte key is neither AES-128 nor AES-256.
        const std::string expected = length == 32 ? Text(5000) : "";
        if (length != 16) {
            EXPECT_EQ(chain.Decode(), expected);
            EXPECT_EQ(crypter.decryptString(raw), expected);
        } else {
            // With a 16-byte key the padding is garbage too, so neither the length nor the content
            // of the result can be foretold. The check is therefore just that it is not the plain
            // text.
            EXPECT_NE(crypter.decryptString(raw), Text(5000));
        }
    }
}

} // namespace

} // namespace security_handler_test
