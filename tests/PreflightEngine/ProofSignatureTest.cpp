// The proof-of-preflight signature: made with a throwaway key and a chain
// of three certificates that openssl makes for the test, checked by our
// reader, by openssl and by qpdf.
#include "../Folmarin/document_fixture.h"
#include "../support/numbered_pdf.h"
#include "Signing/SignFileForUniversalProofOfPreflight.h"
#include "run_program.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Element/PdfElements.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using pdfroundtrip::RunProgram;

// The chains live in one folder shared by the suite, while each test has its own folder for
// documents and its own copy of the settings. A test that changes a file in the shared folder must
// put it back.
class ProofSignature : public ::testing::Test {
  protected:
    // Key making is slow: the two chains are made once for the suite.
    static void SetUpTestSuite() {
        // Held by a raw pointer so that the suite decides when the folder is made and when it
        // goes. It must exist before MakeChain, which writes through Chain().
        sChain = new doctest::TempFolder;
        MakeChain("");
        MakeChain("other-");
    }
    static void TearDownTestSuite() {
        delete sChain;
        sChain = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(pdfroundtrip::IsProgramInstalled("openssl")) << "openssl is needed";
        ASSERT_FALSE(HasFatalFailure());
        // The settings name the signer's key and then its certificates from the leaf up to the
        // root, so the first certificate belongs to the key.
        settings.keyFile = UFileSpecCore(Chain("leaf.key").c_str());
        for (const char* cert : {"leaf.pem", "int.pem", "root.pem"})
            settings.certificateFiles.emplace_back(Chain(cert).c_str());
    }

    static std::string Chain(const std::string& inName) { return sChain->Path(inName); }

    // Runs openssl and fails the test with the program's output when the exit code is not 0. The
    // assertion leaves only this helper, so the caller goes on with its next step.
    static void Openssl(const std::vector<std::string>& inArgs) {
        std::vector<std::string> argv = {"openssl"};
        argv.insert(argv.end(), inArgs.begin(), inArgs.end());
        const auto result = RunProgram(argv);
        ASSERT_EQ(result.exitCode, 0) << result.output;
    }

    // Root, intermediate and leaf (the signer) with its key, named with the
    // prefix.
    static void MakeChain(const std::string& inPrefix) {
        // Puts the prefix before each file name, so "other-" gives other-leaf.pem beside leaf.pem
        // in the same folder.
        const auto p = [&](const std::string& inName) { return Chain(inPrefix + inName); };
        // The root signs itself. The -nodes option leaves the key without a passphrase, so nothing
        // waits for input.
        Openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("root.key"), "-out",
                 p("root.pem"), "-days", "2", "-subj", "/CN=Test Root"});
        // The order matters: the leaf is signed with int.pem and int.key, which the first round
        // makes.
        for (const auto& [name, issuer] : {std::pair{"int", "root"}, std::pair{"leaf", "int"}}) {
            Openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout",
                     p(std::string(name) + ".key"), "-out", p(std::string(name) + ".csr"), "-subj",
                     std::string("/CN=Test ") + name});
            Openssl({"x509", "-req", "-in", p(std::string(name) + ".csr"), "-CA",
                     p(std::string(issuer) + ".pem"), "-CAkey", p(std::string(issuer) + ".key"),
                     "-CAcreateserial", "-out", p(std::string(name) + ".pem"), "-days", "2"});
        }
        ::chmod(p("leaf.key").c_str(), 0600);
    }

    // Objects are numbered from 1 in list order: catalog 1, page tree 2, page 3, so the first
    // extra object is number 4. The file is always ad.pdf in the test's folder, so a second call
    // in the same test overwrites the first document.
    std::string OnePage(const std::string& inCatalogExtra = "",
                        const std::vector<std::string>& inMore = {}) {
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R " + inCatalogExtra + " >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"};
        objects.insert(objects.end(), inMore.begin(), inMore.end());
        return folder.Write("ad.pdf", testpdf::BuildPdf(objects));
    }

    static doctest::TempFolder* sChain;
    doctest::TempFolder folder;
    ProofSigningSettings settings;
};

// Stays null until SetUpTestSuite makes the folder.
doctest::TempFolder* ProofSignature::sChain = nullptr;

// Signs a page, then has the result judged by our reader, by its structure, by openssl and by
// qpdf, and last checks that changed files are turned down.
TEST_F(ProofSignature, SignedFileVerifiesHereWithOpensslAndQpdf) {
    const std::string path = OnePage();
    const UFileSpecCore file(path.c_str());
    SignFileWithPreflightProof(file, settings, "Checked for GWG 2015 Magazine Ads");
    ustring reason;
    ASSERT_TRUE(VerifyPreflightSignature(file, settings, reason));
    EXPECT_EQ(reason, "Checked for GWG 2015 Magazine Ads");

    // The structure: AcroForm with the field, SigFlags 3, the page's Annots.
    {
        // The document is opened in a block of its own, so it and its elements are gone before the
        // file is written again further down.
        auto doc = doctest::Open(path);
        ASSERT_TRUE(doc);
        TPdfElement<LPdfDict> form, widget, signature;
        TPdfElement<LPdfArray> fields, annots, byteRange;
        ASSERT_TRUE(doc->GetCatalog()->GetCatalogDict()->FetchDictWithKey("AcroForm", form));
        int32_t flags = 0;
        EXPECT_TRUE(form->FetchIntWithKey("SigFlags", flags));
        // 3 is the sum of two flags: 1 says that signatures exist, 2 that the file should only be
        // appended to.
        EXPECT_EQ(flags, 3);
        ASSERT_TRUE(form->FetchArrayWithKey("Fields", fields));
        ASSERT_EQ(fields->GetCount(), 1);
        ASSERT_TRUE(
            doc->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchArrayWithKey("Annots", annots));
        EXPECT_EQ(annots->GetCount(), 1);
        ASSERT_TRUE(fields->FetchDictAt(0, widget));
        ASSERT_TRUE(widget->FetchDictWithKey("V", signature));
        ASSERT_TRUE(signature->FetchArrayWithKey("ByteRange", byteRange));
        // The four numbers are two pairs of offset and length. The first range starts at 0, so
        // r[1] is also where the gap begins, and the gap holds just the Contents string.
        int32_t r[4];
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(byteRange->FetchIntAt(i, r[i]));
        const std::string bytes = doctest::ReadFile(path);
        EXPECT_EQ(bytes[r[1]], '<');
        // The signature is wrapped as a DER octet string: tag 04, then 82 for a length in two
        // bytes, then 0100, which is 256.
        EXPECT_EQ(bytes.substr(r[1] + 1, 8), "04820100"); // 256-byte RSA signature
        // The gap ends right after the closing bracket, and the second range runs to the last
        // byte, so nothing but the signature itself is left unsigned.
        EXPECT_EQ(bytes[r[2] - 1], '>');
        EXPECT_EQ(size_t(r[2] + r[3]), bytes.size());
        EXPECT_EQ(bytes.find("com.corvalen.placeholder"), std::string::npos);

        // openssl checks the signature over the two ranges.
        std::string signed_ = bytes.substr(0, r[1]) + bytes.substr(r[2]);
        // Skips the opening bracket and the eight header digits, 9 characters, and leaves out the
        // closing bracket as well, 10 in all. A gap of 522 characters gives 512 digits, which are
        // the 256 signature bytes.
        std::string hex = bytes.substr(r[1] + 9, r[2] - r[1] - 10);
        std::string sig;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            sig += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        folder.Write("ranges.bin", signed_);
        folder.Write("sig.bin", sig);
        // openssl checks a signature against a bare public key, so the key is first taken out of
        // the leaf certificate.
        Openssl({"x509", "-in", Chain("leaf.pem"), "-pubkey", "-noout", "-out",
                 folder.Path("leaf.pub")});
        // A signature that does not match gives a nonzero exit code, which the helper reports as a
        // failure.
        Openssl({"dgst", "-sha256", "-verify", folder.Path("leaf.pub"), "-signature",
                 folder.Path("sig.bin"), folder.Path("ranges.bin")});
    }
    // Unlike openssl, qpdf is optional: without it this check is skipped and the test can still
    // pass.
    if (pdfroundtrip::IsProgramInstalled("qpdf")) {
        const auto check = RunProgram({"qpdf", "--check", path});
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }

    // One changed byte, or another signer's certificate, and it no longer holds.
    ProofSigningSettings other = settings;
    // The file is unchanged here. Only the expected certificate differs, and that alone must make
    // the check fail.
    other.certificateFiles = {UFileSpecCore(Chain("other-leaf.pem").c_str())};
    EXPECT_FALSE(VerifyPreflightSignature(file, other, reason));
    // A changed byte the reader still takes (in the reason), and one that
    // leaves the signature dictionary unreadable (a hex digit of the
    // certificate): neither verifies, neither throws.
    const std::string signedBytes = doctest::ReadFile(path);
    const size_t certAt = signedBytes.find("/Cert [<");
    ASSERT_NE(certAt, std::string::npos);
    // The first pair turns GWG into HWG in the reason. The second goes 20 characters on from the
    // start of "/Cert [<", which is 8 long, so it hits the certificate's hex digit at index 12 and
    // puts a G there, which is no hex digit.
    for (const auto& [at, byte] :
         {std::pair{signedBytes.find("GWG 2015"), 'H'}, std::pair{certAt + 20, 'G'}}) {
        ASSERT_NE(at, std::string::npos);
        std::string bytes = signedBytes;
        bytes[at] = byte;
        folder.Write("ad.pdf", bytes);
        EXPECT_FALSE(VerifyPreflightSignature(file, settings, reason)) << "byte " << at;
    }
}

// Signature fields that carry our certificate and byte ranges of the right
// shape over a file with a bogus signature: each distinct range is read
// once, however many fields name it, and only a few distinct ranges are
// read at all.
TEST_F(ProofSignature, EachDistinctRangeIsReadOnce) {
    // The fields below carry the signer's real certificate, so they cannot be dismissed for naming
    // another signer.
    Openssl({"x509", "-in", Chain("leaf.pem"), "-outform", "DER", "-out", folder.Path("leaf.der")});
    std::string certHex;
    // The bytes must be unsigned: with a signed char, values from 80 hex up would shift to a
    // negative index. Example: 3A hex gives the characters 3 and A.
    for (unsigned char c : doctest::ReadFile(folder.Path("leaf.der"))) {
        static const char kHex[] = "0123456789ABCDEF";
        certHex += kHex[c >> 4];
        certHex += kHex[c & 15];
    }
    ASSERT_FALSE(certHex.empty());
    // As long as the real range text, three numbers of ten digits each, so it can be replaced in
    // place without moving any object the file's cross-reference table points to.
    const std::string placeholder = "[0 0000000000 0000000000 0000000000]";
    struct Case {
        const char* what;
        int fields;
        bool distinct; // each field its own range, else all the same
        // How many ranges must actually be read. Twelve distinct ones stop at 8, while twenty
        // fields with the same range need one reading.
        int64_t digested;
    } cases[] = {
        {"one field", 1, false, 1},
        {"twenty fields, one range", 20, false, 1},
        {"twelve fields, twelve ranges", 12, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The catalog's place is kept free at index 0, because its Fields list is known only after
        // the loop.
        std::vector<std::string> objects = {
            "", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"};
        std::string fields;
        for (int i = 0; i < c.fields; ++i) {
            // Taken before the push, so it is the number of the object about to be added: with
            // three objects present, the first field is number 4.
            fields += std::to_string(objects.size() + 1) + " 0 R ";
            objects.push_back("<< /FT /Sig /T (F" + std::to_string(i) +
                              ") /V << /Type /Sig /Filter /Adobe.PPKLite /SubFilter "
                              "/adbe.x509.rsa_sha1 /Cert <" +
                              certHex + "> /Contents <0403AABBCC> /ByteRange " + placeholder +
                              " >> >>");
        }
        objects[0] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [" + fields +
                     "] /SigFlags 3 >> >>";
        std::string bytes = testpdf::BuildPdf(objects);
        // Each range leaves out a Contents string of the right length and
        // runs to the end of the file.
        const int64_t length = int64_t(bytes.size());
        // Moves forward from field to field. In each one Contents stands before ByteRange, so
        // searching on from the last range finds the next field's Contents first.
        size_t at = 0;
        for (int i = 0; i < c.fields; ++i) {
            const size_t contents = bytes.find("<0403AABBCC>", at);
            at = bytes.find(placeholder, contents);
            ASSERT_NE(at, std::string::npos);
            // With distinct ranges the gap lies over the field's own Contents string, otherwise
            // over that of the first field for all of them.
            const int64_t start =
                c.distinct ? int64_t(contents) : int64_t(bytes.find("<0403AABBCC>"));
            char range[64];
            // The Contents string is 12 characters long with its brackets. Example: for a start of
            // 1000 in a file of 5000 bytes the range is 0, 1000, 1012, 3988, and 1012 + 3988 ends
            // at 5000.
            std::snprintf(range, sizeof range, "[0 %010lld %010lld %010lld]",
                          static_cast<long long>(start), static_cast<long long>(start + 12),
                          static_cast<long long>(length - start - 12));
            // A number with more than ten digits would make the text longer and shift everything
            // behind it.
            ASSERT_EQ(std::string(range).size(), placeholder.size());
            bytes.replace(at, placeholder.size(), range);
        }
        const std::string path = folder.Write("fields.pdf", bytes);
        ustring reason;
        SignatureScan scan;
        EXPECT_FALSE(
            VerifyPreflightSignature(UFileSpecCore(path.c_str()), settings, reason, &scan));
        // All fields are still looked at when the limit on ranges is reached: in the last case 12
        // are checked and 8 digested.
        EXPECT_EQ(scan.fieldsChecked, c.fields);
        EXPECT_EQ(scan.rangesDigested, c.digested);
    }

    // A signed file: its one range, read once.
    const std::string path = OnePage();
    // The counterpart with a valid signature, which shows that the counts are also filled in on
    // success.
    SignFileWithPreflightProof(UFileSpecCore(path.c_str()), settings, "proof");
    ustring reason;
    SignatureScan scan;
    EXPECT_TRUE(VerifyPreflightSignature(UFileSpecCore(path.c_str()), settings, reason, &scan));
    EXPECT_EQ(scan.fieldsChecked, 1);
    EXPECT_EQ(scan.rangesDigested, 1);
}

// Byte ranges are 64-bit: offsets past 2 GiB are read whole, anything but
// four whole numbers from 0 is refused.
TEST_F(ProofSignature, ByteRangesAreReadAs64BitOffsets) {
    // 3000000000 is above the largest signed 32-bit number, and 4294967296 is 2 to the power of
    // 32, which would become 0 if cut to 32 bits.
    struct Case {
        const char* range;
        bool read;
        ByteRange values;
    } cases[] = {
        {"[0 3000000000 3000000012 5]", true, {0, 3000000000LL, 3000000012LL, 5}},
        {"[0 10 5000000000 4294967296]", true, {0, 10, 5000000000LL, 4294967296LL}},
        {"[0 10 22 100]", true, {0, 10, 22, 100}},
        {"[0 -1 22 100]", false, {}},
        {"[0 1.5 22 100]", false, {}},
        {"[0 10 22]", false, {}},
        {"[0 10 22 (x)]", false, {}},
        {"[0 10 22 100 7]", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        // The dictionary is placed straight in the catalog, so the reader of the range is tested
        // alone. No signature is needed, and the offsets may lie far beyond the end of this small
        // file.
        const std::string path = OnePage(std::string("/Sig << /ByteRange ") + c.range + " >>");
        auto doc = doctest::Open(path);
        ASSERT_TRUE(doc);
        TPdfElement<LPdfDict> signature;
        ASSERT_TRUE(doc->GetCatalog()->GetCatalogDict()->FetchDictWithKey("Sig", signature));
        ByteRange values{};
        EXPECT_EQ(ReadByteRange(signature, values), c.read);
        // The values are compared only after a successful read. What a refused range leaves in
        // them is not laid down here.
        if (c.read) {
            EXPECT_EQ(values, c.values);
        }
    }
}

TEST_F(ProofSignature, OurEarlierProofIsReplacedAnotherPartysIsRefused) {
    const std::string path = OnePage();
    const UFileSpecCore file(path.c_str());
    // Both calls sign the same path, so the second one finds the proof of the first in the file.
    SignFileWithPreflightProof(file, settings, "first");
    SignFileWithPreflightProof(file, settings, "second");
    ustring reason;
    ASSERT_TRUE(VerifyPreflightSignature(file, settings, reason));
    EXPECT_EQ(reason, "second");
    {
        auto doc = doctest::Open(path);
        TPdfElement<LPdfDict> form;
        TPdfElement<LPdfArray> fields, annots;
        ASSERT_TRUE(doc->GetCatalog()->GetCatalogDict()->FetchDictWithKey("AcroForm", form));
        ASSERT_TRUE(form->FetchArrayWithKey("Fields", fields));
        // One field and one annotation mean that the earlier proof was taken out of both lists,
        // and not merely joined by a second one.
        EXPECT_EQ(fields->GetCount(), 1);
        ASSERT_TRUE(
            doc->GetCatalog()->GetPageAt(0)->GetPageDict()->FetchArrayWithKey("Annots", annots));
        EXPECT_EQ(annots->GetCount(), 1);
    }

    // A field signed with another certificate: the file is left as it is.
    const std::string foreign =
        OnePage("/AcroForm << /Fields [4 0 R] /SigFlags 3 >>",
                {"<< /FT /Sig /T (Theirs) /V << /Type /Sig /Filter /Adobe.PPKLite "
                 "/SubFilter /adbe.pkcs7.detached /Contents <00> /ByteRange [0 1 2 3] >> >>"});
    // OnePage has written over ad.pdf by now, so the proof signed above is gone and the foreign
    // field is the only one in the file.
    const std::string before = doctest::ReadFile(foreign);
    EXPECT_THROW(SignFileWithPreflightProof(UFileSpecCore(foreign.c_str()), settings, "x"),
                 std::runtime_error);
    EXPECT_EQ(doctest::ReadFile(foreign), before);
    // No copy is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
        EXPECT_EQ(entry.path().string().find(".signing-"), std::string::npos) << entry.path();
}

TEST_F(ProofSignature, SettingsAndFilesThatAreRefused) {
    const std::string path = OnePage();
    const std::string before = doctest::ReadFile(path);
    const UFileSpecCore file(path.c_str());
    // Signs with the given settings and expects an error whose message contains the given words.
    // Whether or not it throws, the document must still have its old bytes afterwards.
    const auto refused = [&](const ProofSigningSettings& inSettings, const std::string& inWhy) {
        try {
            SignFileWithPreflightProof(file, inSettings, "x");
            ADD_FAILURE() << "signed: " << inWhy;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(inWhy), std::string::npos) << e.what();
        }
        EXPECT_EQ(doctest::ReadFile(path), before);
    };
    // Default settings name no key file.
    refused(ProofSigningSettings(), "no signing key");
    // The settings are the usual ones. What changes is the mode of the key file on disk, which
    // belongs to the whole suite and so has to go back to 0600 before the next step.
    ProofSigningSettings open = settings;
    ::chmod(Chain("leaf.key").c_str(), 0644);
    refused(open, "read by others");
    ::chmod(Chain("leaf.key").c_str(), 0600);
    ProofSigningSettings fifo = settings;
    // Opening a FIFO for reading normally waits for a writer, and there is none here, so the
    // signer has to judge the kind of file first. Its mode is 0600, so the permissions cannot be
    // the reason for the refusal.
    ASSERT_EQ(::mkfifo(folder.Path("key.fifo").c_str(), 0600), 0);
    fifo.keyFile = UFileSpecCore(folder.Path("key.fifo").c_str());
    refused(fifo, "not a regular file");
    // The key stays valid, so only the empty certificate list can lead to the error.
    ProofSigningSettings noCert = settings;
    noCert.certificateFiles.clear();
    refused(noCert, "no signing certificate");

    // Placeholder text the file brings along never takes the signature's
    // place: the copy is refused, the file kept.
    const std::string planted = folder.Write(
        "planted.pdf",
        testpdf::BuildPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>",
             testpdf::StreamObject("", "<636F6D2E636F7276616C656E2E706C616365686F6C6465722E666F"
                                       "722E636F6E74656E7473> pop")}));
    // This document has its own path, so the helper above, which is bound to ad.pdf, cannot be
    // used. The error type and the unchanged bytes are checked directly.
    const std::string plantedBefore = doctest::ReadFile(planted);
    EXPECT_THROW(SignFileWithPreflightProof(UFileSpecCore(planted.c_str()), settings, "x"),
                 std::runtime_error);
    EXPECT_EQ(doctest::ReadFile(planted), plantedBefore);
}

} // namespace
