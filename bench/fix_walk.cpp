// fix-walk IN.pdf [OUT.pdf]: the fixer's content pass (FixPages) and its
// graphics-state walk (FixPageExtGStates on every page) with every content,
// XObject and graphics-state switch on, and nothing else, so that
// /usr/bin/time measures them beside mutool or gs on the same file. Prints
// the tally of what each fix did and how many forms were skipped because
// they paint themselves or nest too deep; OUT.pdf receives the result.
#include "Document/LPdfCatalog.h"
#include "Document/LPdfPDFDoc.h"
#include "Fixing/FixWalkMemo.h"
#include "Fixing/PDFFixer.h"
#include "Resource/Font/Common/PdfFontFolders.h"
#include "fix_walk_settings.h"
#include "pdf_roundtrip_lib.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: fix-walk IN.pdf [OUT.pdf]\n");
        return 2;
    }
    try {
        InitPdfLibrary();
        std::shared_ptr<LPdfPDFDoc> doc = pdfroundtrip::OpenDocument(argv[1], {});
        LPdfCatalog* catalog = doc ? doc->GetCatalog() : nullptr;
        if (catalog == nullptr) {
            std::fprintf(stderr, "fix-walk: cannot open %s\n", argv[1]);
            return 1;
        }
        fixwalk::ContentFixSettings settings;
        PDFFixer fixer(*doc, settings);
        fixer.PlanFixes(false);
        fixer.FixPages();
        for (int32_t i = 0; i < catalog->GetPageCount(); ++i)
            fixer.FixPageExtGStates(*catalog->GetPageAt(i));
        std::printf("%sforms skipped on the path: %lld\n", fixer.tally().Format().c_str(),
                    static_cast<long long>(fixer.walkMemo().cyclesSkipped));
        if (argc == 3 && !doc->SavePDFDocAs(UFileSpecCore(argv[2]))) {
            std::fprintf(stderr, "fix-walk: cannot save %s\n", argv[2]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fix-walk: %s\n", e.what());
        return 1;
    }
}
