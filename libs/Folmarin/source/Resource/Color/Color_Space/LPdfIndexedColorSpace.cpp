/*
 * Maps an index to an entry of base-space bytes and leaves the colour work to the base space. The
 * constructor loads the entries into mTable, whose size together with the base's component count
 * gives both the highest index and the entry offsets. The sample and pixel methods read an index,
 * find its entry through LookUp and pass it to the base as pixel 0 of 8-bit data.
 * ConvertColorSpace either has the base convert itself or runs the whole table through the
 * converter, writes the result to the element and then swaps the base.
 */
#include "Resource/Color/Color_Space/LPdfIndexedColorSpace.h"

#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Element/LPdfString.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Converter/LPdfColorConverter.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Functions/PdfStreamPrefix.h"

#include <cmath>

LPdfIndexedColorSpace::LPdfIndexedColorSpace(const StPdfElement& inElement)
    : LPdfColorSpace(inElement) {
    if (IsUsable() && !InitIndexedColorSpace())
        SetUsable(false);
}

LPdfIndexedColorSpace::~LPdfIndexedColorSpace() = default;

// Also the size of a table entry in bytes, as each component takes one byte. A missing base counts
// as 0, so callers that divide by it test for that first or rely on a loaded table.
int64_t LPdfIndexedColorSpace::BaseCount() const {
    return mBaseAltColorSpace ? mBaseAltColorSpace->GetCSComponentCount() : 0;
}

bool LPdfIndexedColorSpace::InitIndexedColorSpace() {
    if (!PDF_ASSERT(GetCSType() == kColorSpace_Indexed, "GetCSType() != kColorSpace_Indexed"))
        return false;
    if (!PDF_ASSERT(mBaseAltColorSpace.get() != nullptr, "mBaseAltColorSpace.get() == nullptr"))
        return false;
    TPdfElement<LPdfArray> csArr = mCSElem.getArray();
    int32_t hiVal = 0;
    // With hival held to 255 an index fits in one byte and the table has at most 256 entries.
    if (!PDF_ASSERT(csArr->FetchIntAt(2, hiVal) && (hiVal <= 255),
                    "!( csArr->FetchIntAt( 2, hiVal ) && ( hiVal <= 255 ) )"))
        return false;
    if (!PDF_ASSERT(hiVal >= 0, "hiVal < 0"))
        return false;
    // Entries of a base without components (a Pattern base) would have no
    // size.
    const int64_t baseCount = BaseCount();
    if (!PDF_ASSERT(baseCount > 0, "mBaseAltColorSpace->GetCSComponentCount() <= 0"))
        return false;
    // One more than hival, since index 0 has an entry too: hival 255 over a three-component base
    // gives 256 * 3 = 768 bytes.
    const int64_t length = (int64_t(hiVal) + 1) * baseCount;
    std::vector<uint8_t> table(size_t(length), 0);
    StPdfElement colorTableElem;
    // The count is tested apart from the fetch below, so that an array without a fourth element is
    // refused while a null fourth element passes as an empty table.
    if (!PDF_ASSERT(csArr->GetCount() > 3, "!( csArr->FetchElementAt( 3, colorTableElem, true ) )"))
        return false;
    // A table that is null, or a reference to an object the document does
    // not have (which reads as null), holds no entries: all stay 0, as the
    // entries past a short table do.
    const bool hasTable =
        csArr->FetchElementAt(3, colorTableElem, true) && !colorTableElem.isNull();
    if (hasTable && colorTableElem.isStream()) {
        // Only the table's length is read; missing entries stay 0.
        std::string bytes;
        if (!PdfReadStreamPrefix(colorTableElem.getStream(), length, bytes))
            return false;
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), table.size()), table.begin());
    } else if (hasTable && colorTableElem.isString()) {
        // Bytes past the computed length are dropped: with hival 1 over three components, a string
        // of 8 bytes gives its first 6.
        const std::string& bytes = colorTableElem.getString()->GetBytes();
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), table.size()), table.begin());
    } else if (hasTable) {
        UPdfDebugging::ThrowFmtMsg("Bad Indexed Color Space Table.");
        return false;
    }
    // Stored on success alone, so a refused table leaves mTable empty, the state that the
    // conversion methods test for.
    mTable = std::move(table);
    return true;
}

// Derived from the table rather than stored: 768 bytes over three components give 768 / 3 - 1 =
// 255. An empty table or a base without components gives -1.
int64_t LPdfIndexedColorSpace::GetHiVal() const {
    const int64_t count = BaseCount();
    return count > 0 ? int64_t(mTable.size()) / count - 1 : -1;
}

// The pointer leads into mTable, so it holds until the table is replaced, as ConvertColorSpace
// does. Over a three-component base, index 2.7 is cut to 2 and gives byte offset 6.
const uint8_t* LPdfIndexedColorSpace::LookUp(double inIndex) const {
    static const uint8_t kZeros[64] = {};
    const int64_t count = BaseCount();
    if (mTable.empty() || count <= 0)
        return kZeros;
    const int64_t last = int64_t(mTable.size()) / count - 1;
    int64_t index = 0;
    // The comparisons are made on doubles, so a huge index never reaches the integer cast. A NaN
    // fails both of them and keeps index 0.
    if (inIndex >= double(last))
        index = last;
    else if (inIndex > 0.0)
        index = int64_t(inIndex);
    return mTable.data() + index * count;
}

void LPdfIndexedColorSpace::GetDefaultDecode(PdfDoubles& outDecode) const {
    outDecode.assign({0.0, double(GetHiVal())});
}

void LPdfIndexedColorSpace::ConvertTo16Bit(const PdfDoubles& inColor, bool inWithAlternate,
                                           PdfColor16& outValues) const {
    if (!mBaseAltColorSpace || mTable.empty()) {
        // With no entry to convert, the result still gets GetNumComponents() values, all zero; a
        // negative count is taken as 0.
        outValues.assign(size_t(GetNumComponents() > 0 ? GetNumComponents() : 0), 0);
        return;
    }
    // An empty colour means index 0. The depth is 8 whatever the depth of the index was, because
    // it describes the table's bytes.
    mBaseAltColorSpace->UnpackSamples(LookUp(inColor.empty() ? 0.0 : inColor[0]), inWithAlternate,
                                      0, 8, outValues);
}

void LPdfIndexedColorSpace::ConvertToBaseColor(const PdfDoubles& inColor,
                                               PdfDoubles& outColor) const {
    PdfColor16 values;
    ConvertTo16Bit(inColor, true, values);
    if (mBaseAltColorSpace)
        mBaseAltColorSpace->ConvertFrom16Bit(values, outColor);
    else
        outColor.clear();
}

int64_t LPdfIndexedColorSpace::UnpackSamples(const uint8_t* inData, bool inWithAlternate,
                                             int64_t inPixel, int32_t inBits,
                                             PdfColor16& outValues) const {
    // The sample is the index itself and is not scaled to 0 to 1: a sample of 7 means entry 7.
    const double index = UPdfColorSpaceUtils::ReadSample(inData, inPixel, inBits);
    ConvertTo16Bit(PdfDoubles(1, index), inWithAlternate, outValues);
    return int64_t(outValues.size());
}

void LPdfIndexedColorSpace::ConvertPixel(const uint8_t* inSource, bool inWithAlternate,
                                         int64_t inSourcePixel, int32_t inSourceBits,
                                         int32_t inDestBits, int64_t inDestPixel,
                                         uint8_t* outDest) const {
    // Without an entry nothing is written, and outDest keeps what it held.
    if (!mBaseAltColorSpace || mTable.empty())
        return;
    const double index = UPdfColorSpaceUtils::ReadSample(inSource, inSourcePixel, inSourceBits);
    mBaseAltColorSpace->ConvertPixel(LookUp(index), inWithAlternate, 0, 8, inDestBits, inDestPixel,
                                     outDest);
}

bool LPdfIndexedColorSpace::ConvertColorSpace(LPdfColorConverter* inConverter,
                                              SPdfContext* inContext) {
    if (!PDF_ASSERT_NOT_NULL(inConverter, "( inColorConverter ) == NULL") || !mBaseAltColorSpace)
        return false;
    if (IsConvertedAlready())
        return false;
    // When the converter wants the base itself converted, the base does the work and the entries
    // in mTable stay as they are.
    if (inConverter->WantColorSpaceConversion(mBaseAltColorSpace, inContext, -1))
        return mBaseAltColorSpace->ConvertColorSpace(inConverter, inContext);
    std::shared_ptr<LPdfColorConvData> data;
    const bool deviceNBase = mBaseAltColorSpace->GetCSType() == kColorSpace_DeviceN;
    // The former setting is remembered and put back on both the normal and the throwing path,
    // because the converter belongs to the caller and goes on being used after this call.
    const bool previous = inConverter->IsConvertingDeviceNBase();
    if (deviceNBase)
        inConverter->SetConvertingDeviceNBase(true);
    try {
        // True only when the data is made now; data from the converter's
        // cache serves as well.
        inConverter->FetchCreateColorConvData(mBaseAltColorSpace, inContext, data);
    } catch (...) {
        inConverter->SetConvertingDeviceNBase(previous);
        throw;
    }
    inConverter->SetConvertingDeviceNBase(previous);
    if (!PDF_ASSERT(data && data->GetDesiredColorSpace(),
                    "!( inColorConverter->FetchCreateColorConvData( GetBaseAltColorSpace(), "
                    "inContext, theColorConvData ) )"))
        return false;
    const std::shared_ptr<LPdfColorSpace> theDesiredColorSpace = data->GetDesiredColorSpace();
    // PDF allows neither an Indexed nor a Pattern space as the base of an Indexed space, so such a
    // target cannot take the base's place.
    if (!PDF_ASSERT(!((theDesiredColorSpace->GetCSType() == kColorSpace_Indexed) ||
                      (theDesiredColorSpace->GetCSType() == kColorSpace_Pattern)),
                    "( theDesiredColorSpace->GetCSType() == kColorSpace_Indexed ) || ( "
                    "theDesiredColorSpace->GetCSType() == kColorSpace_Pattern )"))
        return false;
    // Counted with the old base, so this must come before SetBaseAltColorSpace. For example, 768
    // bytes over three components are 256 entries, which a four-component target turns into 1024
    // bytes.
    const int64_t entries = int64_t(mTable.size()) / BaseCount();
    const int64_t desiredCount = std::max<int64_t>(0, theDesiredColorSpace->GetCSComponentCount());
    std::vector<uint8_t> table(size_t(entries * desiredCount), 0);
    auto workSize = [&](const std::shared_ptr<LPdfColorSpace>& inSpace) {
        return size_t(entries *
                      std::max<int64_t>(1, inSpace ? inSpace->GetMaxSampleCount(8, true) : 8));
    };
    std::vector<uint8_t> inputWork(workSize(data->GetInputColorSpace()), 0);
    std::vector<uint8_t> outputWork(workSize(data->GetOutputColorSpace()), 0);
    // The table goes through as an image one row high with one pixel per entry. The result needs
    // its own buffer, since the size of an entry may change.
    inConverter->ConvertBitmap(data, mTable.data(), 8, entries, 1, inputWork.data(),
                               outputWork.data(), table.data());
    mTable = std::move(table);
    TPdfElement<LPdfArray> csArr = mCSElem.getArray();
    StPdfElement colorTableElem;
    if (!PDF_ASSERT(csArr->GetCount() > 3, "!( csArr->FetchElementAt( 3, colorTableElem, true ) )"))
        return false;
    if (!csArr->FetchElementAt(3, colorTableElem, true) || colorTableElem.isNull()) {
        // No table to rewrite (null, or an object the document lacks): the
        // converted entries become a string in its place.
        csArr->SetStringAt(3, std::string(mTable.begin(), mTable.end()), false);
    } else if (colorTableElem.isStream()) {
        std::shared_ptr<LPdfPDFStream> stream;
        if (!colorTableElem.getStream()->GetStreamPtr(stream))
            return false;
        stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeWrite |
                     LPdfPDFStream::kModeReplace);
        stream->MakeFlate();
        if (stream->WriteBlock(mTable.data(), int64_t(mTable.size())) != 0)
            return false;
        // The written table becomes the stream's data now.
        stream->Open(LPdfPDFStream::kModeRead);
    } else if (colorTableElem.isString()) {
        colorTableElem.getString()->SetBytes(std::string(mTable.begin(), mTable.end()));
    } else {
        UPdfDebugging::ThrowFmtMsg("Bad Indexed Color Space Table.");
        return false;
    }
    // The base is swapped after the table, and the two belong together: 1024 bytes over the new
    // four components still give a highest index of 255.
    SetBaseAltColorSpace(theDesiredColorSpace);
    return true;
}
