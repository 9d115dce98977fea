#include "Parsing/LPdfIParser.h"

#include "Element/LPdfDocServices.h"
#include "Element/PdfElements.h"
#include "Parsing/LPdfParseServices.h"
#include "Parsing/LPdfTokenizer.h"

#include <istream>
#include <limits>

namespace {

// Colour spaces may refer to each other (Indexed over Indexed, an alternate
// space through a reference); a damaged file can make that chain circular.
constexpr int kMaxColorSpaceDepth = 16;

int32_t ComponentCount(const StPdfElement& inCS, int inDepth) {
    if (inDepth > kMaxColorSpaceDepth)
        return 0;
    StPdfElement cs;
    if (!inCS.Resolve(cs) || cs.IsEmpty())
        return 0;
    if (cs.isName()) {
        const std::string& name = cs->getName();
        if (name == "DeviceGray")
            return 1;
        if (name == "DeviceRGB")
            return 3;
        if (name == "DeviceCMYK")
            return 4;
        return 0;
    }
    if (!cs.isArray())
        return 0;
    const auto* array = static_cast<const LPdfArray*>(cs.get());
    std::string family;
    if (!array->FetchNameAt(0, family))
        return 0;
    if (family == "CalGray")
        return 1;
    if (family == "CalRGB" || family == "Lab")
        return 3;
    StPdfElement next;
    if (family == "ICCBased") {
        TPdfElement<LPdfDict> profile;
        if (!array->FetchStreamAt(1, profile) && !array->FetchDictAt(1, profile))
            return 0;
        if (!profile->FetchElementWithKey("Alternate", next, true))
            return 0;
        return ComponentCount(next, inDepth + 1);
    }
    int64_t index = family == "Separation"                         ? 2
                    : (family == "DeviceN" || family == "Indexed") ? 1
                                                                   : -1;
    if (index < 0 || !array->FetchElementAt(index, next, true))
        return 0;
    return ComponentCount(next, inDepth + 1);
}

// True when the Filter entry (a name or an array of names) holds one of the
// names.
bool FilterHasAny(const LPdfDict& inDict, std::initializer_list<std::string_view> inNames) {
    StPdfElement filter;
    if (!inDict.FetchElementWithKey("Filter", filter, true))
        return false;
    auto matches = [&](const std::string& name) {
        for (std::string_view n : inNames)
            if (name == n)
                return true;
        return false;
    };
    if (filter.isName())
        return matches(filter->getName());
    if (!filter.isArray())
        return false;
    const auto* array = static_cast<const LPdfArray*>(filter.get());
    for (int64_t i = 0; i < array->GetCount(); ++i) {
        std::string name;
        if (array->FetchNameAt(i, name) && matches(name))
            return true;
    }
    return false;
}

} // namespace

LPdfIParser::LPdfIParser(LPdfDocServices* inDoc, LPdfTokenizer* inTokenizer, LPdfObject* inHolder)
    : TPdfObjectReader(inDoc, inHolder, nullptr), mTokenizer(inTokenizer), mObjectSlot(inHolder) {
    ReadFreshTokens(); // the current token and the look-ahead
}

LPdfIParser::~LPdfIParser() = default;

bool LPdfIParser::ReadElement(StPdfElement& outElement, const SPdfObjRef* inStreamId,
                              LPdfContainer* inParent, const SPdfObjRef* inStringId) {
    mStreamId = inStreamId;
    mStringId = inStringId;
    ReadRoot(outElement, inParent);
    return true;
}

bool LPdfIParser::ReadStreamData(LPdfDict& ioDict, PdfStreamContainer inContainer,
                                 bool& outEndMissing) {
    mTokenizer->SkipToEndOfLine();
    const int64_t dataStart = mTokenizer->Tell();
    const int32_t expected = ExpectedDecodedSize(ioDict);
    int64_t length = 0;
    SPdfObjRef id = mStreamId ? *mStreamId : SPdfObjRef();
    PdfStreamPlace place;
    place.mContainer = inContainer;
    place.mBound = mObjectEnd;
    bool made = mServices && mServices->NewStreamFromInput(mTokenizer->GetStream(), ioDict, length,
                                                           id, expected, place);
    outEndMissing = place.mEnding == PdfStreamEnds::Ending::kNone;
    if (made && length > 0 && dataStart >= 0 &&
        length <= std::numeric_limits<int64_t>::max() - dataStart)
        mTokenizer->Seek(dataStart + length);
    else
        mTokenizer->Seek(dataStart);
    return made;
}

SPdfObjRef LPdfIParser::ObjectRead() const {
    // The slot names the object; a free tree read for a numbered object
    // (a test, a tool) may still have been given its identity.
    SPdfObjRef ref = mObjectSlot ? mObjectSlot->GetRef() : SPdfObjRef();
    if (!ref.IsValid() && mStreamId)
        ref = *mStreamId;
    return ref;
}

void LPdfIParser::NoteNameAsWritten(std::string_view inName) {
    if (mServices)
        mServices->NoteNameAsWritten(ObjectRead(), inName);
}

void LPdfIParser::NoteHexStringRepairs(uint8_t inRepairs) {
    if (mServices)
        mServices->NoteHexStringRepairs(ObjectRead(), inRepairs);
}

int32_t LPdfIParser::ColorComponentCount(const StPdfElement& inColorSpace) {
    return ComponentCount(inColorSpace, 0);
}

int32_t LPdfIParser::ExpectedDecodedSize(const LPdfDict& inDict) {
    // The filters whose output can outgrow their input many times over; JPEG
    // and JPEG 2000 data are laid out by their own headers.
    if (!FilterHasAny(inDict, {"FlateDecode", "Fl", "LZWDecode", "LZW", "RunLengthDecode", "RL",
                               "CCITTFaxDecode", "CCF", "JBIG2Decode"}))
        return -1;
    std::string subtype;
    int32_t width = 0, height = 0;
    if (!inDict.FetchNameWithKey("Subtype", subtype) || subtype != "Image" ||
        !inDict.FetchIntWithKey("Width", width) || !inDict.FetchIntWithKey("Height", height))
        return -1;
    int32_t bits = 1, colors = 1;
    if (!FilterHasAny(inDict, {"CCITTFaxDecode", "CCF", "JBIG2Decode"})) {
        if (!inDict.FetchIntWithKey("BitsPerComponent", bits))
            return -1;
        TPdfElement<LPdfDict> parms;
        if (!(inDict.FetchDictWithKey("DecodeParms", parms) &&
              parms->FetchIntWithKey("Colors", colors))) {
            StPdfElement cs;
            colors =
                inDict.FetchElementWithKey("ColorSpace", cs, true) ? ColorComponentCount(cs) : 0;
        }
        if (colors == 0)
            return -1;
    }
    if (width <= 0 || height <= 0 || bits <= 0 || colors <= 0)
        return -1;
    // Whole bytes per row times rows, computed wide: a size beyond 32 bits is
    // held at the largest limit rather than wrapped into a small one that
    // would cut the image short.
    using Wide = __int128;
    Wide rowBits = Wide(width) * bits * colors + 7;
    Wide size = (rowBits / 8) * height;
    const Wide limit = std::numeric_limits<int32_t>::max();
    return size > limit ? int32_t(limit) : int32_t(size);
}
