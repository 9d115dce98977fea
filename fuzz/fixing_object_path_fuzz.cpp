// Object paths of a check report resolved in a document: the first part of
// the input is the path, the rest the document's objects from 2 on (object 1
// is the catalog over the page tree 2 0 R), separated by "\n%%\n". The walk
// must end in as many steps as the path has components, whatever the path
// and the objects say.
#include "Fixing/PdfObjectPath.h"
#include "colour_fuzz_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    colourfuzz::SilenceLog();
    if (inSize > 64 * 1024)
        return 0;
    std::vector<std::string> parts = colourfuzz::SplitObjects(inData, inSize, 32);
    const std::string path = parts.front();
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Info 3 0 R >>"};
    objects.insert(objects.end(), parts.begin() + 1, parts.end());
    auto doc = std::make_shared<LPdfPDFDoc>();
    try {
        if (!doc->OpenBytes(MakeFuzzPdfText(objects)))
            return 0;
    } catch (const LPdfException&) {
        return 0;
    }
    ResolveObjectPathNumber(*doc, path);
    return 0;
}
