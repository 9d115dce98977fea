// Builds small PDF files byte by byte for the cross-reference tests: objects,
// classic sections, cross-reference streams (uncompressed, any /W) and object
// streams, with the offsets recorded as they are written.
#pragma once

#include "Document/LPdfXRef.h"
#include "Document/LPdfXRefReader.h"
#include "Document/LPdfXRefTable.h"
#include "Element/PdfElements.h"
#include "IO/LPdfPDFStream.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace xreftest {

struct Entry {
    int type;   // 0 free, 1 at an offset, 2 in an object stream
    int64_t f2; // offset / next free / stream number
    int64_t f3; // generation / index
};

class PdfBuilder {
  public:
    std::string mOut = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, int64_t> mOffsets;
    // Where mOut will lie in the file (the large-file tests put it after a
    // hole); every recorded offset counts from the file's start.
    int64_t mBase = 0;

    int64_t Pos() const { return mBase + int64_t(mOut.size()); }
    // "n g obj" LF body LF "endobj"; the offset is recorded under n.
    int64_t Obj(int inNumber, const std::string& inBody, int inGen = 0,
                const std::string& inPrefix = "") {
        mOut += inPrefix;
        const int64_t at = Pos();
        mOffsets[inNumber] = at;
        mOut += std::to_string(inNumber) + " " + std::to_string(inGen) + " obj\n" + inBody +
                "\nendobj\n";
        return at;
    }
    void Raw(const std::string& inText) { mOut += inText; }

    // A classic section with one subsection per run of (number, entry) and
    // the trailer; answers the section's offset.
    int64_t Classic(const std::vector<std::pair<int, std::string>>& inLines,
                    const std::string& inTrailer) {
        const int64_t at = Pos();
        mOut += "xref\n";
        for (const auto& [first, lines] : Subsections(inLines))
            mOut += lines;
        mOut += "trailer\n" + inTrailer + "\n";
        return at;
    }
    // One classic entry line.
    static std::string Line(int64_t inOffset, int inGen, char inKind) {
        char text[32];
        std::snprintf(text, sizeof text, "%010lld %05d %c\r\n", static_cast<long long>(inOffset),
                      inGen, inKind);
        return text;
    }
    // An uncompressed cross-reference stream object.
    int64_t XRefStream(int inNumber, const std::vector<Entry>& inEntries,
                       const std::vector<int>& inW, const std::string& inExtraKeys) {
        std::string data;
        for (const Entry& e : inEntries) {
            const int64_t fields[3] = {e.type, e.f2, e.f3};
            for (size_t f = 0; f < inW.size(); ++f)
                for (int b = inW[f] - 1; b >= 0; --b)
                    data += char(f < 3 ? (uint64_t(fields[f]) >> (8 * b)) & 0xFF : 0);
        }
        std::string w = "[";
        for (int v : inW)
            w += " " + std::to_string(v);
        w += " ]";
        return Obj(inNumber, "<< /Type /XRef /W " + w + " /Length " + std::to_string(data.size()) +
                                 " " + inExtraKeys + " >>\nstream\n" + data + "\nendstream");
    }
    // An uncompressed object stream holding (number, text) objects.
    int64_t ObjStream(int inNumber, const std::vector<std::pair<int, std::string>>& inObjects) {
        std::string header, body;
        for (const auto& [n, text] : inObjects) {
            header += std::to_string(n) + " " + std::to_string(body.size()) + " ";
            body += text + "\n";
        }
        const std::string data = header + body;
        return Obj(inNumber, "<< /Type /ObjStm /N " + std::to_string(inObjects.size()) +
                                 " /First " + std::to_string(header.size()) + " /Length " +
                                 std::to_string(data.size()) + " >>\nstream\n" + data +
                                 "\nendstream");
    }
    void StartXRef(int64_t inOffset) {
        mOut += "startxref\n" + std::to_string(inOffset) + "\n%%EOF\n";
    }

  private:
    static std::vector<std::pair<int, std::string>>
    Subsections(const std::vector<std::pair<int, std::string>>& inLines) {
        std::vector<std::pair<int, std::string>> out;
        int first = -1, count = 0;
        std::string body;
        auto flush = [&] {
            if (count > 0)
                out.emplace_back(first,
                                 std::to_string(first) + " " + std::to_string(count) + "\n" + body);
            body.clear();
            count = 0;
        };
        for (const auto& [n, line] : inLines) {
            if (count == 0 || n != first + count) {
                flush();
                first = n;
            }
            body += line;
            ++count;
        }
        flush();
        return out;
    }
};

// A classic file of objects 1..n (1 is the catalog) with a correct table.
inline PdfBuilder SimpleFile(int inCount = 3) {
    PdfBuilder b;
    b.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    for (int i = 3; i <= inCount; ++i)
        b.Obj(i, "(object " + std::to_string(i) + ")");
    std::vector<std::pair<int, std::string>> lines{{0, PdfBuilder::Line(0, 65535, 'f')}};
    for (int i = 1; i <= inCount; ++i)
        lines.emplace_back(i, PdfBuilder::Line(b.mOffsets[i], 0, 'n'));
    const int64_t x =
        b.Classic(lines, "<< /Size " + std::to_string(inCount + 1) + " /Root 1 0 R >>");
    b.StartXRef(x);
    return b;
}

// The element of object (n, g) or an empty handle.
inline StPdfElement Fetch(LPdfXRefReader& ioDoc, int inNumber, int inGen = 0) {
    StPdfElement element;
    ioDoc.FetchElement(SPdfObjRef(inNumber, inGen), element);
    return element;
}

// The bytes of a string object, or "<none>".
inline std::string StringOf(LPdfXRefReader& ioDoc, int inNumber, int inGen = 0) {
    StPdfElement element = Fetch(ioDoc, inNumber, inGen);
    if (!element.isString())
        return "<none>";
    return element.getString()->GetBytes();
}

inline int64_t SlotOffset(LPdfXRefReader& ioDoc, int inNumber) {
    LPdfXRef* slot = nullptr;
    return ioDoc.GetTable().FetchXElementAt(inNumber, slot) ? slot->GetOffset() : -2;
}

} // namespace xreftest
