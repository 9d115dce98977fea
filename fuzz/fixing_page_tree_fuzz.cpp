// Fuzzes the page tree as the checks, the fixes and a split read it: the
// input describes up to 24 objects (numbers 2 on; object 1 is the catalog
// over the root node 2), each a page-tree node whose Kids (direct, or an
// object that other nodes may share) reference any object number (also ones
// the file does not have, the node itself and its ancestors) or hold null,
// a number or a page dictionary, with a Count of any value or none; a page
// with or without Type and MediaBox; a leaf typed Pages with page content;
// an array of kids; null; a number; a dictionary of another Type; or the
// input's remaining bytes as they are. The file is opened, its pages counted and built, the tree
// walked a second time, the document saved and opened again, and its first pages extracted one by
// one into new documents.
//
// What must hold: the second walk finds the pages of the first and mends
// nothing more; the saved file reads back with the same number of pages and
// nothing to mend.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Document/LPdfPage.h"
#include "PageExtractor/UPageExtractor.h"
#include "utils/log/Logger.h"

#include "fuzz_page_extract.h"
#include "fuzz_pdf_text.h"
#include "fuzz_private_folder.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxObjects = 24;
// Pages built and extracted per input, to keep one run short.
constexpr int32_t kMaxPagesBuilt = 64;
constexpr int32_t kMaxPagesExtracted = 3;

const std::string& Folder() {
    return FuzzPrivateFolder("page-tree-fuzz");
}

// Reads the input a byte at a time; 0 once it is used up.
class Bytes {
  public:
    Bytes(const uint8_t* inData, size_t inSize) : mData(inData), mSize(inSize) {}
    uint8_t Next() { return mPos < mSize ? mData[mPos++] : 0; }
    std::string Rest() {
        std::string rest(reinterpret_cast<const char*>(mData) + mPos, mSize - mPos);
        mPos = mSize;
        return rest;
    }

  private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

std::string Ref(int inNumber) {
    return std::to_string(inNumber) + " 0 R";
}

// A Kids item: mostly a reference to any number from 1 to two past the
// last object (so to the catalog, to missing objects, to the node itself).
std::string KidItem(Bytes& ioBytes, size_t inObjects) {
    const uint8_t b = ioBytes.Next();
    if (b < 0xF0)
        return Ref(1 + int(b % (inObjects + 3)));
    if (b < 0xF4)
        return "null";
    if (b < 0xF8)
        return std::to_string(int(b) - 0xF6);
    return "<< /Type /Page /MediaBox [0 0 7 7] >>";
}

std::string KidArray(Bytes& ioBytes, size_t inObjects) {
    const int kids = ioBytes.Next() % 7;
    std::string text = "[";
    for (int i = 0; i < kids; ++i)
        text += KidItem(ioBytes, inObjects) + " ";
    return text + "]";
}

std::string Node(Bytes& ioBytes, size_t inObjects, bool inRoot) {
    const uint8_t shape = ioBytes.Next();
    std::string text = "<< ";
    switch (shape % 4) {
    case 0:
    case 1:
        text += "/Type /Pages ";
        break;
    case 2:
        break; // Kids without Type
    default:
        text += "/Type /Page "; // a page that lists kids
        break;
    }
    if ((shape & 8) != 0) {
        // Kids by reference: an array object, possibly another node's too.
        text += "/Kids " + Ref(1 + int(ioBytes.Next() % (inObjects + 3))) + " ";
    } else {
        text += "/Kids " + KidArray(ioBytes, inObjects) + " ";
    }
    const uint8_t count = ioBytes.Next();
    if (count == 0xFF)
        text += "/Count 2.5 ";
    else if (count != 0xFE)
        text += "/Count " + std::to_string(int(count % 12) - 1) + " ";
    if (inRoot)
        text += "/MediaBox [0 0 612 792] ";
    else if ((shape & 4) != 0)
        text += "/Parent " + Ref(2) + " ";
    return text + ">>";
}

std::string Object(Bytes& ioBytes, size_t inObjects, bool inRoot) {
    if (inRoot)
        return Node(ioBytes, inObjects, true);
    switch (ioBytes.Next() % 11) {
    case 0:
    case 1:
    case 2:
        return Node(ioBytes, inObjects, false);
    case 3:
        return "<< /Type /Page /Parent 2 0 R >>";
    case 4:
        return "<< /Parent 2 0 R /MediaBox [0 0 100 100] >>";
    case 5:
        return "null";
    case 6:
        return "42";
    case 7:
        return "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    case 8:
        // A leaf whose Type says node but whose entries make it a page.
        return "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 50 50] /Resources << >> >>";
    case 9:
        // A Kids array of its own, which nodes may refer to.
        return KidArray(ioBytes, inObjects);
    default:
        return ioBytes.Rest();
    }
}

std::shared_ptr<LPdfPDFDoc> Open(const std::string& inPath) {
    auto doc = std::make_shared<LPdfPDFDoc>();
    if (!doc->OpenDoc(UFileSpecCore(inPath.c_str())) || doc->IsSecure())
        return nullptr;
    return doc;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged trees log on every run; the lines are not wanted here.
    static const bool quiet = (tsu::g_logger.redirect_sink_for_testing(nullptr), true);
    (void)quiet;
    Bytes bytes(data, size);
    const size_t objects = 1 + bytes.Next() % kMaxObjects;
    std::vector<std::string> texts = {"<< /Type /Catalog /Pages 2 0 R >>"};
    for (size_t i = 0; i < objects; ++i)
        texts.push_back(Object(bytes, objects, i == 0));

    const std::string input = Folder() + "/input.pdf";
    const std::string saved = Folder() + "/saved.pdf";
    const std::string page = Folder() + "/page.pdf";
    const std::string file = MakeFuzzPdfText(texts);
    if (!WriteFuzzFile(input, reinterpret_cast<const uint8_t*>(file.data()), file.size()))
        return 0;
    try {
        std::shared_ptr<LPdfPDFDoc> doc = Open(input);
        LPdfCatalog* catalog = doc != nullptr ? doc->GetCatalog() : nullptr;
        if (catalog == nullptr)
            return 0;
        const int32_t count = catalog->GetPageCount();
        for (int32_t i = 0; i < std::min(count, kMaxPagesBuilt); ++i) {
            try {
                catalog->GetPageAt(i)->GetMediaBox();
            } catch (const std::exception&) {
            }
        }
        // The tree is mended: a second walk finds the same pages and
        // mends nothing more.
        const size_t repairs = doc->GetRepairs().size();
        catalog->InvalidatePageIndex();
        if (catalog->GetPageCount() != count || doc->GetRepairs().size() != repairs)
            __builtin_trap();

        if (doc->SavePDFDocAs(UFileSpecCore(saved.c_str()))) {
            std::shared_ptr<LPdfPDFDoc> again = Open(saved);
            LPdfCatalog* reread = again != nullptr ? again->GetCatalog() : nullptr;
            if (reread == nullptr || reread->GetPageCount() != count ||
                !again->GetRepairs().empty())
                __builtin_trap();
            for (int32_t i = 0; i < std::min(count, kMaxPagesExtracted); ++i)
                ExtractOnePage(*again, i, page, false);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
