// Documents for the Type 0, CID font and CMap tests: a catalog, an empty page
// tree and the given objects from 3 on; CMap streams and the keys every CID
// font needs.
#pragma once

#include "../page_tree_fixture.h"
#include "Resource/Font/Common/PdfFontFolders.h"

#include <memory>
#include <string>
#include <vector>

namespace cidtest {

inline std::string Stream(const std::string& inDict, const std::string& inBytes) {
    return "<< " + inDict + " /Length " + std::to_string(inBytes.size()) + " >>\nstream\n" +
           inBytes + "\nendstream";
}

// A CMap program around the given sections.
inline std::string CMapProgram(const std::string& inSections) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CMapName /Test def\n" +
           inSections + "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// An embedded CMap stream of the sections; extra dictionary keys may follow.
inline std::string CMapStream(const std::string& inSections, const std::string& inKeys = "") {
    return Stream("/Type /CMap /CMapName /Test /CIDSystemInfo << /Registry (Adobe) /Ordering "
                  "(Test) /Supplement 0 >> " +
                      inKeys,
                  CMapProgram(inSections));
}

// The keys a CID font needs besides Subtype: BaseFont, CIDSystemInfo and a
// descriptor with FontBBox [0 -200 1000 800].
inline const std::string kCIDFontKeys =
    " /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>"
    " /FontDescriptor << /Type /FontDescriptor /FontName /X /Flags 4 /FontBBox [0 -200 1000 800]"
    " /Ascent 800 /Descent -200 /CapHeight 700 /ItalicAngle 0 /StemV 80 >>";

class Docs {
  public:
    Docs() { InitFontFolders(); }
    ~Docs() { InitFontFolders(); }

    LPdfPDFDoc& Load(std::vector<std::string> inObjects) {
        inObjects.insert(inObjects.begin(), {"<< /Type /Catalog /Pages 2 0 R >>",
                                             "<< /Type /Pages /Kids [] /Count 0 >>"});
        mPdfs.push_back(std::make_unique<pagetest::PageTreeTest>(inObjects));
        return mPdfs.back()->Doc();
    }

  private:
    std::vector<std::unique_ptr<pagetest::PageTreeTest>> mPdfs;
};

// The library's failure text of the call, or "no failure".
template <class F> std::string Failure(F&& inCall) {
    try {
        inCall();
    } catch (const LPdfException& e) {
        return e.text().str();
    }
    return "no failure";
}

} // namespace cidtest
