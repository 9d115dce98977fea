// LPdfFilterManager: the filter factory of a document. Makes a filter from
// its PDF name and counts the filters made under each name (the document
// analysis reads the counts). One manager per document, owned by it.
//
// The concrete filters of the standard names are made through the table of
// FilterRegistry.cpp; a name without a filter in the table (an unknown name,
// or a filter not built into this library) yields an UnimplementedFilter, so
// that the stream falls back to its raw bytes.
#pragma once

#include "Element/TPdfElement.h"
#include "IO/Filters/LPdfFilter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class LPdfDocServices;
class LPdfDict;
class LPdfPDFStream;

class LPdfFilterManager {
  public:
    LPdfFilterManager() = default;
    LPdfFilterManager(const LPdfFilterManager&) = delete;
    LPdfFilterManager& operator=(const LPdfFilterManager&) = delete;
    virtual ~LPdfFilterManager() = default;

    // MakeFilter, then counts the filter's GetFilterName(false) (or inName
    // when none was made). Null only when no filter could be made.
    virtual std::unique_ptr<LPdfFilter> NewFilter(LPdfPDFStream* inStream, std::string_view inName,
                                                  const TPdfElement<LPdfDict>& inDecodeParms);

    // The factory by name (byte for byte, case-sensitive): the standard names
    // and their inline abbreviations; anything else an UnimplementedFilter of
    // that name. inDecodeParms is the resolved DecodeParms dictionary (empty
    // handle when there is none); filters that take none ignore it.
    static std::unique_ptr<LPdfFilter> MakeFilter(LPdfPDFStream* inStream, std::string_view inName,
                                                  const TPdfElement<LPdfDict>& inDecodeParms);

    // The document's manager's NewFilter when the document has a manager,
    // else MakeFilter.
    static std::unique_ptr<LPdfFilter> NewFilterFor(LPdfDocServices* inDoc, LPdfPDFStream* inStream,
                                                    std::string_view inName,
                                                    const TPdfElement<LPdfDict>& inDecodeParms);
    // NewFilterFor with "FlateDecode" and no DecodeParms.
    static std::unique_ptr<LPdfFilter> NewFlateFilter(LPdfDocServices* inDoc,
                                                      LPdfPDFStream* inStream);

    // Filters made so far, by name.
    const std::map<std::string, int64_t, std::less<>>& GetFilterCounts() const { return mCounts; }
    int64_t GetFilterCount(std::string_view inName) const;

  private:
    std::map<std::string, int64_t, std::less<>> mCounts;
};

// The registry behind MakeFilter (FilterRegistry.cpp): the filter for a
// standard name or abbreviation, or null when the name is not one of them or
// its filter is not built in.
std::unique_ptr<LPdfFilter> PdfMakeRegisteredFilter(LPdfPDFStream* inStream,
                                                    std::string_view inName,
                                                    const TPdfElement<LPdfDict>& inDecodeParms);
