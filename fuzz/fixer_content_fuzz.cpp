// Fuzzes the fixer's content pass and graphics-state walk over the first
// pages of a document, with every content, XObject and graphics-state fix
// switched on: forms that paint themselves or share their resources, hidden
// optional content and its marked-content sequences, PostScript and inline
// images, damaged XObject entries. Errors end the run as exceptions; the
// walks must leave no form entered.
#include "fix_walk_settings.h"

#include "Document/LPdfCatalog.h"
#include "Document/LPdfPage.h"
#include "Fixing/FixWalkMemo.h"
#include "Fixing/PDFFixer.h"
#include "fuzz_document_file.h"

#include <exception>

namespace {

constexpr int32_t kMaxPages = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    try {
        // Opening throws for what is not a PDF at all.
        std::shared_ptr<LPdfPDFDoc> doc = OpenQuietFuzzDocument(inData, inSize);
        if (!doc)
            return 0;
        LPdfCatalog* catalog = doc->GetCatalog();
        if (catalog == nullptr || catalog->GetPageCount() > kMaxPages)
            return 0;
        fixwalk::ContentFixSettings settings;
        PDFFixer fixer(*doc, settings);
        fixer.PlanFixes(false);
        try {
            fixer.FixPages();
        } catch (const std::exception&) {
        }
        for (int32_t i = 0; i < catalog->GetPageCount(); ++i) {
            try {
                fixer.FixPageExtGStates(*catalog->GetPageAt(i));
            } catch (const std::exception&) {
            }
        }
        if (fixer.walkMemo().contentPath.GetDepth() != 0 ||
            fixer.walkMemo().extGStatePath.GetDepth() != 0)
            __builtin_trap();
    } catch (const std::exception&) {
    }
    return 0;
}
