/*
 * Makes filters from their PDF names and counts them per document. NewFilterFor chooses the way:
 * through the document's manager, which counts, or straight to MakeFilter, which does not. Both
 * end in the registry lookup, with UnimplementedFilter as the fallback.
 */
#include "IO/Filters/LPdfFilterManager.h"

#include "Element/LPdfDict.h"
#include "Element/LPdfDocServices.h"
#include "IO/Filters/UnimplementedFilter.h"
#include "IO/LPdfStreamServices.h"

#include <new>

std::unique_ptr<LPdfFilter>
LPdfFilterManager::NewFilter(LPdfPDFStream* inStream, std::string_view inName,
                             const TPdfElement<LPdfDict>& inDecodeParms) {
    std::unique_ptr<LPdfFilter> filter = MakeFilter(inStream, inName, inDecodeParms);
    // The key comes from the filter made, so short and long names share one count: a Flate filter
    // asked for as "Fl" is counted under "FlateDecode".
    const std::string name = filter != nullptr ? filter->GetFilterName(false) : std::string(inName);
    auto found = mCounts.find(name);
    if (found != mCounts.end())
        ++found->second;
    else
        mCounts.emplace(name, 1);
    return filter;
}

std::unique_ptr<LPdfFilter>
LPdfFilterManager::MakeFilter(LPdfPDFStream* inStream, std::string_view inName,
                              const TPdfElement<LPdfDict>& inDecodeParms) {
    try {
        std::unique_ptr<LPdfFilter> filter =
            PdfMakeRegisteredFilter(inStream, inName, inDecodeParms);
        if (filter == nullptr)
            filter = std::make_unique<UnimplementedFilter>(inStream, inName);
        return filter;
    } catch (const std::bad_alloc&) {
        // Only running out of memory becomes a null result; other exceptions go on to the caller.
        return nullptr;
    }
}

std::unique_ptr<LPdfFilter>
LPdfFilterManager::NewFilterFor(LPdfDocServices* inDoc, LPdfPDFStream* inStream,
                                std::string_view inName,
                                const TPdfElement<LPdfDict>& inDecodeParms) {
    LPdfStreamServices* services = PdfStreamServicesOf(inDoc);
    LPdfFilterManager* manager = services != nullptr ? services->GetFilterManager() : nullptr;
    if (manager != nullptr)
        return manager->NewFilter(inStream, inName, inDecodeParms);
    return MakeFilter(inStream, inName, inDecodeParms);
}

std::unique_ptr<LPdfFilter> LPdfFilterManager::NewFlateFilter(LPdfDocServices* inDoc,
                                                              LPdfPDFStream* inStream) {
    return NewFilterFor(inDoc, inStream, "FlateDecode", TPdfElement<LPdfDict>());
}

int64_t LPdfFilterManager::GetFilterCount(std::string_view inName) const {
    // The map's std::less<> compares a string_view with the keys directly, so no temporary string
    // is built.
    auto found = mCounts.find(inName);
    return found != mCounts.end() ? found->second : 0;
}
