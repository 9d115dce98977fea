// LPdfElementMap: the per-document set of elements that the XObject layer and
// the analysis register, chiefly the file specifications of externally
// referenced content. An element is registered once under its key: an
// indirect object or a reference by "<number> <generation>", a direct string
// by its bytes, any other direct element by its description. The first
// element registered under a key stays.
#pragma once

#include "Element/TPdfElement.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class LPdfPDFDoc;

class LPdfElementMap {
  public:
    explicit LPdfElementMap(LPdfPDFDoc* inDoc);
    ~LPdfElementMap();
    LPdfElementMap(const LPdfElementMap&) = delete;
    LPdfElementMap& operator=(const LPdfElementMap&) = delete;

    // Registers the element under its key; false when the key is present
    // already (nothing changes) or the handle is empty.
    bool AddElement(const StPdfElement& inElement);
    // Registers an indirect object by its numbers; the map holds a new
    // reference element of its document. False when the key is present.
    bool AddReference(int32_t inNumber, int32_t inGeneration);
    // Removes every entry, releasing the handles.
    void Clear();

    size_t GetCount() const { return mEntries.size(); }
    LPdfPDFDoc* GetDoc() const { return mDoc; }

  private:
    LPdfPDFDoc* mDoc;
    // Keys compare byte by byte, unsigned.
    std::map<std::string, StPdfElement> mEntries;
};
