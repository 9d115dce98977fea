// Files for the document-level facts: a one-page document made in the test,
// its copies rewritten by qpdf (object streams, encryption), and one
// analysis run over a file (annotations of every page, then the
// document-level facts).
#pragma once

#include "../Folmarin/document_fixture.h"
#include "Analyse/BDocumentStructure.h"
#include "Analyse/DocumentLevelFacts.h"
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "pdf_file_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace factstest {

// Objects: 1 catalog, 2 page tree, 3 the page, 4 its content (Flate), 5 the
// Info dictionary; inExtra from 6.
struct FileParts {
    std::string catalog; // entries added to the catalog
    std::string page;    // entries added to the page
    std::string pageTree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    std::string info = "/Title (facts)";
    std::vector<std::string> extra;
    bool withId = true;
};

inline std::string BuildFile(const FileParts& inParts) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R " + inParts.catalog + " >>", inParts.pageTree,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + inParts.page +
            " >>",
        analysetest::StreamObject("/Filter /FlateDecode", "x\x9c\x03\x00\x00\x00\x00\x01"),
        "<< " + inParts.info + " >>"};
    objects.insert(objects.end(), inParts.extra.begin(), inParts.extra.end());
    std::string pdf = analysetest::BuildPdf(objects);
    std::string trailer = "/Root 1 0 R /Info 5 0 R";
    if (inParts.withId)
        trailer += " /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]";
    const size_t root = pdf.rfind("/Root 1 0 R");
    return pdf.replace(root, 11, trailer);
}

// The ways a file is stored: as written, and rewritten by qpdf with its
// stream data kept as it is.
enum class Storage { kPlain, kObjectStreams, kAes128, kAes256 };
constexpr Storage kStorages[] = {Storage::kPlain, Storage::kObjectStreams, Storage::kAes128,
                                 Storage::kAes256};
// The user password of the encrypted copies.
inline const std::string kUserPassword = "u";

// Writes inFile stored as inStorage into the folder; empty when qpdf failed.
inline std::string WriteStored(const doctest::TempFolder& inFolder, const std::string& inName,
                               const std::string& inFile, Storage inStorage) {
    const std::string plain = inFolder.Write(inName + ".pdf", inFile);
    if (inStorage == Storage::kPlain)
        return plain;
    std::string options;
    switch (inStorage) {
    case Storage::kObjectStreams:
        options = "--object-streams=generate";
        break;
    case Storage::kAes128:
        options = "--encrypt " + kUserPassword + " o 128 --use-aes=y --";
        break;
    default:
        options = "--encrypt " + kUserPassword + " o 256 --";
        break;
    }
    const std::string out = inFolder.Path(inName + "-" + std::to_string(int(inStorage)) + ".pdf");
    const std::string command =
        "qpdf --stream-data=preserve " + options + " '" + plain + "' '" + out + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // qpdf exits with 3 when it only warned.
    if (status == -1 || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3) || !std::filesystem::exists(out))
        return {};
    return out;
}

// One analysis of a file: the annotations of every page, then the
// document-level facts. The document is unlocked with inPassword first.
class FactsRun {
  public:
    explicit FactsRun(const std::string& inPath, const std::string& inPassword = {}) {
        InitPdfLibrary();
        doc = doctest::Open(inPath);
        if (!doc)
            return;
        // An encryption the library cannot open refuses the password with
        // an error; the document stays locked and is analysed as such.
        if (!inPassword.empty()) {
            try {
                doc->Unlock(inPassword);
            } catch (const std::exception&) {
            }
        }
        if (!doc->IsSecure()) {
            LPdfCatalog* catalog = doc->GetCatalog();
            for (int32_t i = 0; catalog != nullptr && i < catalog->GetPageCount(); ++i)
                if (LPdfPage* page = catalog->GetPageAt(i))
                    AnalyseAnnotations(structure, *page);
        }
        AnalyseDocumentLevel(structure, *doc);
    }

    std::shared_ptr<LPdfPDFDoc> doc;
    BDocumentStructure structure;
};

} // namespace factstest
