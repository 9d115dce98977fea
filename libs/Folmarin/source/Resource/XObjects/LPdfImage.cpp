// LPdfImage: reading the dictionary, the Decode array, the sample rows.
#include "Resource/XObjects/LPdfImage.h"

#include "Base/PdfSampleSizes.h"
#include "Base/UPdfDebugging.h"
#include "Document/LPdfPDFDoc.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "IO/Filters/LPdfFilter.h"
#include "IO/Filters/LPdfJPXFilter.h"
#include "IO/LPdfPDFStream.h"
#include "Resource/Color/Color_Space/LPdfColorSpace.h"
#include "Resource/Color/Color_Space/LPdfColorSpaceManager.h"
#include "Resource/Color/Color_Utility/UPdfColorSpaceUtils.h"
#include "Resource/Resources/LPdfResources.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Reads an image dictionary into fields, judges whether the samples are usable and hands them out
// in rows. InitImage runs at construction and again through ReInitImage; the size, depth, colour
// space and Decode values it leaves are what GetRowBytes, ValidateImage and the sample methods
// work from. ReadSampleRows decodes the stream, fills a small buffer, applies DecodeSamples in
// place if asked and passes the rows to a visitor, the path that AreAllSamplesZero takes. An empty
// mDecode means that samples are used as they are. Methods that change the colour space or Decode
// write the dictionary as well as the field.
bool IsValidDepth(int32_t inBits) {
    return inBits == 1 || inBits == 2 || inBits == 4 || inBits == 8 || inBits == 16;
}

// Sample k of a packed row, most significant bit first; 16-bit samples are
// big-endian.
uint32_t SampleAt(const uint8_t* inRow, int64_t inIndex, int32_t inBits) {
    if (inBits == 8)
        return inRow[inIndex];
    if (inBits == 16)
        return (uint32_t(inRow[2 * inIndex]) << 8) | inRow[2 * inIndex + 1];
    // Depths 1, 2 and 4 divide 8, so a sample never crosses a byte. Sample 5 at 2 bits starts at
    // bit 10: byte 1, shift 8 - 2 - 2 = 4, which picks bits 5 and 4 of that byte.
    const int64_t bit = inIndex * inBits;
    const int shift = 8 - inBits - int(bit % 8);
    return (inRow[bit / 8] >> shift) & ((1u << inBits) - 1);
}

void SetSampleAt(uint8_t* ioRow, int64_t inIndex, int32_t inBits, uint32_t inValue) {
    if (inBits == 8) {
        ioRow[inIndex] = uint8_t(inValue);
        return;
    }
    if (inBits == 16) {
        ioRow[2 * inIndex] = uint8_t(inValue >> 8);
        ioRow[2 * inIndex + 1] = uint8_t(inValue);
        return;
    }
    const int64_t bit = inIndex * inBits;
    const int shift = 8 - inBits - int(bit % 8);
    // The mask keeps the neighbours in the same byte. Sample 1 at 4 bits has shift 0 and mask
    // 0x0F, so the upper half of the byte, sample 0, stays. Bits of inValue above the depth are
    // cut off.
    const uint8_t mask = uint8_t(((1u << inBits) - 1) << shift);
    ioRow[bit / 8] = uint8_t((ioRow[bit / 8] & ~mask) | ((inValue << shift) & mask));
}

// A decoded value truncated toward zero and kept inside the sample range,
// so that a Decode array outside the usual ranges (or not finite) cannot
// wrap a sample around.
uint32_t ToSample(double inValue, uint32_t inMax) {
    // Written as a negated comparison so that NaN also ends as 0. Both range tests must come
    // before the cast, because converting a double outside the range of uint32_t is undefined.
    // With a maximum of 255, 254.9 gives 254 and 300 gives 255.
    if (!(inValue > 0.0))
        return 0;
    if (inValue >= double(inMax))
        return inMax;
    return uint32_t(inValue);
}

// The device family name of a family code the JPEG 2000 decoder reports.
const char* DeviceNameOfFamily(int32_t inFamily) {
    switch (inFamily) {
    case kColorSpace_DeviceGray:
        return "DeviceGray";
    case kColorSpace_DeviceRGB:
        return "DeviceRGB";
    case kColorSpace_DeviceCMYK:
        return "DeviceCMYK";
    default:
        return nullptr;
    }
}

// What the JPEG 2000 decoder found in the codestream: the depth of the
// first component and the colour family (0 when none). Asked of the filter
// itself after decoding.
bool JPXFound(LPdfPDFStream& ioStream, int32_t& outBits, int32_t& outFamily) {
    // Cleared first, so a stream without a JPEG 2000 filter leaves both at 0 along with the false
    // result.
    outBits = 0;
    outFamily = 0;
    ioStream.Decode();
    for (LPdfFilter* filter = ioStream.GetFilters(); filter != nullptr;
         filter = filter->GetNext()) {
        if (auto* jpx = dynamic_cast<LPdfJPXFilter*>(filter)) {
            outBits = jpx->GetBitsPerComponent();
            outFamily = jpx->GetColorFamily();
            return true;
        }
    }
    return false;
}

} // namespace

std::shared_ptr<LPdfImage> LPdfImage::NewImage(const TPdfElement<LPdfDict>& inElement,
                                               const PdfResourceStack& inResources) {
    // The stack is passed by address because the constructor also accepts null, which means that
    // no colour space is looked up.
    return std::make_shared<LPdfImage>(inElement, &inResources);
}

LPdfImage::LPdfImage(const TPdfElement<LPdfDict>& inElement, const PdfResourceStack* inResources)
    : LPdfXObject(inElement, kKindImage) {
    InitImage(inResources);
}

LPdfImage::~LPdfImage() {
    // The handles are released inside the lifetime of refuse; implicit member destruction would
    // come only after it has ended.
    StPdfThrowRefused refuse;
    mColorSpace.reset();
    mMask.Reset();
    mSMask.Reset();
    mAlternates.Reset();
    mID.Reset();
}

// ---- reading ---------------------------------------------------------------------

bool LPdfImage::FetchImageElem(const char* inKey, const char* inShortKey, StPdfElement& outElement,
                               bool inResolve) const {
    // A null value counts as absent, so for an inline image the short key is still tried after it.
    // The long key wins when both are present.
    if (mXObjectDict->FetchElementWithKey(inKey, outElement, inResolve) && !outElement.isNull())
        return true;
    return inShortKey != nullptr && IsInlineImage() &&
           mXObjectDict->FetchElementWithKey(inShortKey, outElement, inResolve) &&
           !outElement.isNull();
}

bool LPdfImage::FetchImageInt(const char* inKey, const char* inShortKey, int32_t& outValue) const {
    return mXObjectDict->FetchIntWithKey(inKey, outValue) ||
           (IsInlineImage() && mXObjectDict->FetchIntWithKey(inShortKey, outValue));
}

bool LPdfImage::FetchImageBool(const char* inKey, const char* inShortKey, bool& outValue) const {
    return mXObjectDict->FetchBoolWithKey(inKey, outValue) ||
           (IsInlineImage() && mXObjectDict->FetchBoolWithKey(inShortKey, outValue));
}

void LPdfImage::InitImage(const PdfResourceStack* inResources) {
    if (!PDF_ASSERT(mXObjectDict.isStream(), "!( mXObjectDict.isStream() )"))
        return;
    // Read before the depth and the colour space, since it decides whether a missing depth is
    // accepted and which of the two branches below applies.
    mImageMask = false;
    FetchImageBool("ImageMask", "IM", mImageMask);
    mWidth = 0;
    // The fetch is the asserted condition itself: evaluating the assertion is what fills mWidth,
    // and the same holds for mHeight below.
    PDF_ASSERT(FetchImageInt("Width", "W", mWidth),
               "!( ( mXObjectDict->FetchIntWithKey( \"Width\", mWidth ) || ( IsInlineImage() && "
               "mXObjectDict->FetchIntWithKey( \"W\", mWidth ) ) ) )");
    mHeight = 0;
    PDF_ASSERT(FetchImageInt("Height", "H", mHeight),
               "!( ( mXObjectDict->FetchIntWithKey( \"Height\", mHeight ) || ( IsInlineImage() && "
               "mXObjectDict->FetchIntWithKey( \"H\", mHeight ) ) ) )");
    mBitsPerComponent = 0;
    // A missing depth is taken from the codestream for JPEG 2000 data. For other data it is
    // expected only of an image mask, and 1 is used after the report. A codestream that gives no
    // positive depth also ends at 1.
    if (!FetchImageInt("BitsPerComponent", "BPC", mBitsPerComponent)) {
        std::shared_ptr<LPdfPDFStream> stream;
        int32_t family = 0;
        if (IsJPX() && StreamOf(stream)) {
            JPXFound(*stream, mBitsPerComponent, family);
            if (mBitsPerComponent <= 0)
                mBitsPerComponent = 1;
        } else {
            if (!mImageMask)
                PDF_ASSERT(mImageMask, "!( mImageMask )");
            mBitsPerComponent = 1;
        }
    }
    mInterpolate = false;
    FetchImageBool("Interpolate", "I", mInterpolate);
    // -1 stands for no recognised intent; an unknown name further down leaves it so.
    mIntent = -1;
    mMask.Reset();
    mAlternates.Reset();
    mSMask.Reset();

    if (mImageMask) {
        // A mask has one component, hence one pair. The entries that contradict a mask, which are
        // Mask, a colour space and a depth other than 1, are reported in turn.
        mDecode.assign({0.0, 1.0});
        if (mXObjectDict->FetchElementWithKey("Mask", mMask, false) && !mMask.isNull())
            PDF_ASSERT(false, "GetImageElem_( \"Mask\", \"Mask\", mMask, false )");
        StPdfElement space;
        if (FetchImageElem("ColorSpace", "CS", space, false))
            PDF_ASSERT(false, "GetImageElem_( \"ColorSpace\", \"CS\", csElem, false )");
        if (mBitsPerComponent != 1)
            PDF_ASSERT(false, "mBitsPerComponent != 1");
    } else {
        // ReInitImage passes null here, and mColorSpace then keeps the space found earlier.
        if (inResources != nullptr)
            ResolveColorSpace(*inResources);
        if (!PDF_ASSERT(mColorSpace != nullptr, "No colour space for image."))
            return;
        // Starts with one 0 to 1 pair for each component, so three components give six values. The
        // size reached here is what the Decode array is compared with later.
        mDecode.clear();
        const int64_t components = std::max<int64_t>(mColorSpace->GetCSComponentCount(), 0);
        // A DeviceN space has at most 32 components; anything beyond is a
        // damaged space, not a reason to allocate.
        for (int64_t i = 0; i < std::min<int64_t>(components, 64); ++i)
            mDecode.insert(mDecode.end(), {0.0, 1.0});
        std::string intent;
        if (mXObjectDict->FetchNameWithKey("Intent", intent)) {
            if (intent == "Perceptual")
                mIntent = 0;
            else if (intent == "RelativeColorimetric")
                mIntent = 1;
            else if (intent == "Saturation")
                mIntent = 2;
            else if (intent == "AbsoluteColorimetric")
                mIntent = 3;
        }
        // Resolved, so that ValidateImage can tell a colour-key array from a mask stream. A null
        // value is reset because the later checks use IsEmpty to mean that there is no mask.
        mXObjectDict->FetchElementWithKey("Mask", mMask, true);
        if (mMask.isNull())
            mMask.Reset();
        StPdfElement alternates;
        if (mXObjectDict->FetchElementWithKey("Alternates", alternates, true) &&
            alternates.isArray())
            mAlternates = alternates;
        if (!IsInlineImage())
            mXObjectDict->FetchStreamWithKey("SMask", mSMask);
    }

    StPdfElement decodeElem;
    // Read after both branches because mDecode must already have its expected size and defaults.
    if (FetchImageElem("Decode", "D", decodeElem, true) && decodeElem.isArray()) {
        TPdfElement<LPdfArray> decode = decodeElem.getArray();
        PDF_ASSERT(size_t(decode->GetCount()) == mDecode.size(),
                   "size_t( arrDecode->GetCount() ) != mDecode.size()");
        // The loop follows mDecode and not the array, so surplus numbers are ignored. The fetch
        // goes into a local, which leaves the default in place for an entry that is missing or not
        // a number.
        for (size_t i = 0; i < mDecode.size(); ++i) {
            double value = mDecode[i];
            if (PDF_ASSERT(decode->FetchNumberAt(int64_t(i), value),
                           "!( arrDecode->FetchNumberAt( i, mDecode[i] ) )"))
                mDecode[i] = value;
        }
    }
    // Only pairs of exactly 0 and 1 count as identity, whatever the colour space. An Indexed image
    // with [0 255] at 8 bits therefore keeps its array, and DecodeSamples gives index v back as 0
    // + v * 255 / 255 = v.
    bool identity = true;
    for (size_t i = 0; i + 1 < mDecode.size(); i += 2)
        identity = identity && mDecode[i] == 0.0 && mDecode[i + 1] == 1.0;
    if (identity)
        mDecode.clear();

    mID.Reset();
    // Only a string is kept as the ID; an element of another type is dropped.
    mXObjectDict->FetchElementWithKey("ID", mID, true);
    if (!mID.isString())
        mID.Reset();
    mPZ = 0.0;
    mXObjectDict->FetchNumberWithKey("PZ", mPZ);
    // Must stay last: the bound is computed from the width, height, depth and component count set
    // above.
    LimitInlineImageData();
}

void LPdfImage::LimitInlineImageData() {
    // An image XObject's decoding is bounded when its object is read; an
    // inline image's only here, where its colour space is resolved. JPEG
    // and JPEG 2000 data are laid out by their own headers, not by the
    // dictionary. The margin keeps data longer than the image visible as
    // such. A size beyond 64 bits gives no bound: the document's cap on
    // decoded data stays.
    constexpr int64_t kMargin = 4096;
    std::shared_ptr<LPdfPDFStream> stream;
    if (!IsInlineImage() || !StreamOf(stream) || stream->GetFilters() == nullptr ||
        stream->HasDCTFilter() || stream->HasJPXFilter())
        return;
    const int64_t needed = GetImageBytes();
    // A result that is not positive sets no bound. Near the 64-bit limit the margin is left out of
    // the sum, which would overflow, and the largest value is used. An image needing 15000 bytes
    // is bounded at 19096.
    if (needed > 0)
        stream->LimitDecodedSize(needed <= std::numeric_limits<int64_t>::max() - kMargin
                                     ? needed + kMargin
                                     : std::numeric_limits<int64_t>::max());
}

void LPdfImage::ResolveColorSpace(const PdfResourceStack& inResources) {
    LPdfPDFDoc* doc = GetDocument();
    StPdfElement element;
    // Searches from the back of the stack, so resources pushed last hide a space of the same name
    // further down. Null entries are skipped, and mColorSpace changes only on a hit.
    auto lookUp = [&](const std::string& inName) {
        for (auto it = inResources.rbegin(); it != inResources.rend(); ++it) {
            std::shared_ptr<LPdfColorSpace> found;
            if (*it && (*it)->FetchColorSpace(inName, found)) {
                mColorSpace = found;
                return true;
            }
        }
        return false;
    };
    // Fetched unresolved, so the manager is handed the reference itself when the entry is
    // indirect.
    if (FetchImageElem("ColorSpace", "CS", element, false)) {
        std::shared_ptr<LPdfColorSpace> space;
        if (doc != nullptr && doc->GetColorSpaceManager() != nullptr)
            space = doc->GetColorSpaceManager()->FetchColorSpace(element);
        // A resource name is looked up through the stack before the
        // failure is reported.
        StPdfElement resolved;
        // The entry may be a reference to a name, so the name test is made on the resolved
        // element.
        const bool isName = element.Resolve(resolved) && resolved.isName();
        // The manager is asked first, so a name it recognises is not searched for in the
        // resources. For another name it may give null or a space of unknown type, and both lead
        // to the stack. An unknown space that the stack cannot replace is still stored, and
        // ValidateImage refuses it.
        if ((space == nullptr || space->GetCSType() == kColorSpace_Unknown) && isName) {
            if (lookUp(resolved.getName()))
                return;
        }
        if (!PDF_ASSERT_CODE(space != nullptr, kPdfErrNull, "( mColorSpace.get() ) == NULL"))
            return;
        mColorSpace = space;
        return;
    }
    // JPEG 2000 data may leave out ColorSpace. The family in the codestream is then turned into a
    // device name, which is looked up through the resource stack like any other name.
    if (IsJPX()) {
        std::shared_ptr<LPdfPDFStream> stream;
        int32_t bits = 0, family = 0;
        const char* name = StreamOf(stream) && JPXFound(*stream, bits, family)
                               ? DeviceNameOfFamily(family)
                               : nullptr;
        // The null test must come first, since lookUp would build a std::string from the null
        // pointer.
        if (name == nullptr || !lookUp(name))
            PDF_ASSERT(false, "JPEG2000 colour space cannot be fixed.");
    }
}

void LPdfImage::ReInitImage() {
    // With no stack to search, the colour space stays as it is while the other entries are read
    // from the dictionary again.
    InitImage(nullptr);
}

// ---- encodings -----------------------------------------------------------------------

bool LPdfImage::StreamOf(std::shared_ptr<LPdfPDFStream>& outStream) const {
    // Reset first, so a false result never leaves an older stream in the caller's pointer. Stream
    // data of another class also counts as no stream.
    outStream.reset();
    if (!mXObjectDict.isStream())
        return false;
    outStream = std::dynamic_pointer_cast<LPdfPDFStream>(mXObjectDict->GetStreamData());
    return outStream != nullptr;
}

bool LPdfImage::IsInlineImage() const {
    return IsInlineImageElement(mXObjectDict);
}

bool LPdfImage::IsJPX() const {
    std::shared_ptr<LPdfPDFStream> stream;
    return StreamOf(stream) && stream->HasJPXFilter();
}

bool LPdfImage::IsDCT() const {
    std::shared_ptr<LPdfPDFStream> stream;
    return StreamOf(stream) && stream->HasDCTFilter();
}

bool LPdfImage::IsJBIG2() const {
    std::shared_ptr<LPdfPDFStream> stream;
    if (!StreamOf(stream))
        return false;
    // The whole chain is searched, because this filter may follow another one such as a text
    // encoding.
    for (LPdfFilter* filter = stream->GetFilters(); filter != nullptr; filter = filter->GetNext())
        if (filter->GetFilterName(false) == "JBIG2Decode")
            return true;
    return false;
}

bool LPdfImage::CanDecodeSamples() const {
    std::shared_ptr<LPdfPDFStream> stream;
    return StreamOf(stream) && stream->CanDecode();
}

// ---- geometry -------------------------------------------------------------------------

int64_t LPdfImage::GetComponentCount() const {
    // Tested before the colour space, so a mask has one component whatever mColorSpace holds.
    if (mImageMask)
        return 1;
    return mColorSpace ? std::max<int64_t>(mColorSpace->GetCSComponentCount(), 0) : 0;
}

int64_t LPdfImage::GetRowBytes() const {
    const int64_t components = GetComponentCount();
    // One result of -1 covers an unusable size, depth or component count, and callers test the
    // sign. These tests keep zero and negative values out of the packed-size arithmetic.
    if (mWidth <= 0 || mHeight <= 0 || !IsValidDepth(mBitsPerComponent) || components <= 0 ||
        components > 64)
        return -1;
    // Rows fill whole bytes: ten 1-bit samples take 2 bytes, and ten pixels of three 4-bit
    // components take 15.
    return PdfPackedRowBytes(mWidth, components, mBitsPerComponent);
}

int64_t LPdfImage::GetImageBytes() const {
    return PdfPackedImageBytes(GetRowBytes(), mHeight);
}

bool LPdfImage::ValidateImage(std::string& outProblem) {
    // The first problem found ends the check. Size, depth and components are tested one by one
    // although GetRowBytes covers them too, because its -1 could not say which of them was wrong.
    outProblem.clear();
    if (mWidth <= 0 || mHeight <= 0) {
        outProblem =
            "Invalid image size (" + std::to_string(mWidth) + " x " + std::to_string(mHeight) + ")";
        return false;
    }
    if (!IsValidDepth(mBitsPerComponent)) {
        outProblem = "Invalid bits per component (" + std::to_string(mBitsPerComponent) + ")";
        return false;
    }
    if (!mImageMask) {
        if (!mColorSpace) {
            outProblem = "No colour space for image.";
            return false;
        }
        const PdfColorFamily family = mColorSpace->GetCSType();
        if (family == kColorSpace_Pattern || family == kColorSpace_Unknown ||
            GetComponentCount() <= 0 || GetComponentCount() > 64) {
            outProblem = std::string("Invalid image colour space (") +
                         mColorSpace->GetFamilyNameConstant() + ")";
            return false;
        }
        // A colour-key mask holds a lowest and a highest value for each component, so three
        // components need 6 numbers.
        if (mMask.isArray() && mMask.getArray()->GetCount() != 2 * GetComponentCount()) {
            outProblem = "Invalid colour-key Mask (" +
                         std::to_string(mMask.getArray()->GetCount()) + " values for " +
                         std::to_string(GetComponentCount()) + " components)";
            return false;
        }
        if (!mMask.IsEmpty() && !mMask.isArray() && !mMask.isStream()) {
            outProblem = "Invalid Mask entry";
            return false;
        }
        // Matte is a colour in the image's own space, so it needs one value per component and not
        // a pair.
        TPdfElement<LPdfArray> matte;
        if (!mSMask.IsEmpty() && mSMask->FetchArrayWithKey("Matte", matte) &&
            matte->GetCount() != GetComponentCount()) {
            outProblem = "Invalid SMask Matte (" + std::to_string(matte->GetCount()) +
                         " values for " + std::to_string(GetComponentCount()) + " components)";
            return false;
        }
    }
    // Empty is accepted, as it stands for the identity.
    if (!mDecode.empty() && mDecode.size() != size_t(2 * GetComponentCount())) {
        outProblem = "Invalid Decode array";
        return false;
    }
    // Tested ahead of the general decoding check so that the message names the encoding.
    if (IsJBIG2()) {
        outProblem = "JBIG2 image data cannot be decoded";
        return false;
    }
    std::shared_ptr<LPdfPDFStream> stream;
    if (!StreamOf(stream) || !stream->CanDecode()) {
        outProblem = "Image data cannot be decoded";
        return false;
    }
    // Size, depth and component count have passed by now, so a negative result here means that the
    // byte count does not fit.
    const int64_t needed = GetImageBytes();
    if (needed < 0) {
        outProblem = "Image too large";
        return false;
    }
    // JPEG and JPEG 2000 decoders give their own layout; the sample count
    // of the other encodings must be present.
    if (!IsJPX()) {
        const int64_t present = stream->GetSize();
        // Surplus data is accepted; only a shortfall is a problem.
        if (present < needed) {
            outProblem = "Image data too short (" + std::to_string(present) + " of " +
                         std::to_string(needed) + " bytes)";
            return false;
        }
    }
    return true;
}

// ---- samples -------------------------------------------------------------------------

// Each sample v (max = 2^bpc - 1) becomes, by the own family of the space:
// Indexed: D0 + v (D1 - D0) / max, an index; Lab: the value in the default
// ranges L 0..100, a and b -128..127, scaled to the sample range; any other
// space (and an image mask): (D0 + v (D1 - D0) / max) x max, rounded. The
// results need no Decode array any more. Other depths are left unchanged.
void LPdfImage::DecodeSamples(uint8_t* ioRows, int64_t inRowCount) const {
    if (mDecode.empty() || ioRows == nullptr || !IsValidDepth(mBitsPerComponent))
        return;
    const int64_t pairs = int64_t(mDecode.size() / 2);
    const int64_t rowBytes = GetRowBytes();
    if (rowBytes <= 0 || pairs <= 0)
        return;
    const int32_t bits = mBitsPerComponent;
    const uint32_t maxValue = (1u << bits) - 1;
    const double max = double(maxValue);
    const PdfColorFamily family = mColorSpace ? mColorSpace->GetCSType() : kColorSpace_Unknown;
    const int64_t samples = int64_t(mWidth) * GetComponentCount();
    const auto decoded = [&](int64_t inPair, uint32_t inSample) {
        const double d0 = mDecode[size_t(2 * inPair)];
        const double d1 = mDecode[size_t(2 * inPair + 1)];
        // For [1 0] at 8 bits, sample 200 maps to 1 - 200 / 255 = 0.2157. Times 255 plus 0.5 this
        // is 55.5, which ToSample cuts to 55.
        const double mapped = d0 + double(inSample) * (d1 - d0) / max;
        double value = 0.0;
        // An index is already in sample units and is not scaled. In Lab at 8 bits, L = 100 becomes
        // 255.5, stored as 255, and a = 0 becomes (0 + 128) * 255 / 255 + 0.5 = 128.5, stored as
        // 128.
        if (family == kColorSpace_Indexed)
            value = mapped;
        else if (family == kColorSpace_Lab)
            value = inPair == 0 ? mapped * max / 100.0 + 0.5 : (mapped + 128.0) * max / 255.0 + 0.5;
        else
            value = mapped * max + 0.5;
        return ToSample(value, maxValue);
    };
    if (bits <= 8) {
        // Samples of up to 8 bits take few values: each component's are
        // decoded once into a table.
        std::vector<uint8_t> table(size_t(pairs) << bits);
        // The table has 2^bits entries per component, one block after another. For three
        // components at 8 bits that is 768 entries, and value v of the second component is at 256
        // + v.
        for (int64_t pair = 0; pair < pairs; ++pair)
            for (uint32_t v = 0; v <= maxValue; ++v)
                table[size_t(pair << bits) + v] = uint8_t(decoded(pair, v));
        for (int64_t r = 0; r < inRowCount; ++r) {
            uint8_t* row = ioRows + r * rowBytes;
            // Starts again at the first component in each row and wraps after the last one, so
            // padding bits at the end of a row do not shift the components.
            int64_t pair = 0;
            for (int64_t k = 0; k < samples; ++k) {
                const uint8_t* entries = &table[size_t(pair << bits)];
                if (bits == 8)
                    row[k] = entries[row[k]];
                else
                    SetSampleAt(row, k, bits, entries[SampleAt(row, k, bits)]);
                if (++pair == pairs)
                    pair = 0;
            }
        }
        return;
    }
    // At 16 bits a table would need 65536 entries per component, so each sample is computed
    // directly. k % pairs gives its component.
    for (int64_t r = 0; r < inRowCount; ++r) {
        uint8_t* row = ioRows + r * rowBytes;
        for (int64_t k = 0; k < samples; ++k)
            SetSampleAt(row, k, bits, decoded(k % pairs, SampleAt(row, k, bits)));
    }
}

void LPdfImage::RemoveDecode() {
    // Meant for samples that already carry the decoded values. Clearing the field too keeps a
    // later ReadSampleRows from applying the array a second time.
    mXObjectDict->RemoveKey("Decode");
    if (IsInlineImage())
        mXObjectDict->RemoveKey("D");
    mDecode.clear();
}

int64_t
LPdfImage::ReadSampleRows(bool inApplyDecode,
                          const std::function<bool(uint8_t* ioRows, int64_t inRowCount)>& inVisit) {
    std::shared_ptr<LPdfPDFStream> stream;
    const int64_t rowBytes = GetRowBytes();
    // -1 tells the caller that the image cannot be read, while 0 below means that no complete row
    // is present.
    if (rowBytes <= 0 || !StreamOf(stream) || !stream->CanDecode())
        return -1;
    stream->Open(LPdfPDFStream::kModeRead | LPdfPDFStream::kModeDecoded);
    // Only rows that are present are read, so the buffer never exceeds the
    // decoded data.
    const int64_t present = stream->GetSize();
    // The division drops an incomplete last row: 1000 bytes at 300 per row give 3 rows even if the
    // height is 50.
    const int64_t rows = std::min<int64_t>(mHeight, present / rowBytes);
    if (rows <= 0)
        return 0;
    // Two rows are read at once while they fit the limit. An odd count ends with a single row, so
    // five rows arrive as 2, 2 and 1, and visitors must use the count they are given.
    const int64_t perChunk = rows >= 2 && 2 * rowBytes <= kTwoRowLimit ? 2 : 1;
    std::vector<uint8_t> buffer(size_t(perChunk * rowBytes));
    stream->SetMarker(0, 0);
    int64_t done = 0;
    while (done < rows) {
        const int64_t count = std::min(perChunk, rows - done);
        int64_t length = count * rowBytes;
        stream->Read(buffer.data(), length);
        // Read reports through length how much it delivered. A short chunk is neither visited nor
        // counted, so the result covers only rows that the visitor received.
        if (length < count * rowBytes)
            break;
        if (inApplyDecode)
            DecodeSamples(buffer.data(), count);
        // Counted before the visit, so the rows on which the visitor stops are part of the result.
        done += count;
        if (!inVisit(buffer.data(), count))
            break;
    }
    return done;
}

// ---- colour space --------------------------------------------------------------------

void LPdfImage::SetColorSpace(const std::shared_ptr<LPdfColorSpace>& inSpace,
                              const std::shared_ptr<LPdfResources>& inResources) {
    // The same space object, or another object over the same element, needs no change to the
    // dictionary.
    if (!inSpace || inSpace == mColorSpace ||
        (mColorSpace && inSpace->GetCSElem().get() == mColorSpace->GetCSElem().get()))
        return;
    const StPdfElement element = inSpace->GetCSElem();
    // Looks for an indirect object behind the space: the element may be a reference, may have
    // object numbers of its own or may know a reference to itself. The outcome decides between
    // copying the space and referring to it.
    SPdfObjRef ref = element.isRef() ? element.getRef() : element->GetObjectRef();
    if (!ref.IsValid() && element.GetReference() != nullptr)
        ref = StPdfElement(element.GetReference()).getRef();
    LPdfPDFDoc* doc = GetDocument();
    if (!ref.IsValid()) {
        LPdfObject* holder =
            mXObjectDict->GetHolder() != nullptr ? mXObjectDict->GetHolder() : mXObjectDict.get();
        // A direct space belongs to its present container, so the image receives a clone of its
        // own instead of sharing the element.
        LPdfElement* copy = element->NewClone(doc, holder, mXObjectDict.get(), nullptr);
        if (IsInlineImage()) {
            // FetchImageElem prefers the long key, so a ColorSpace entry left behind would hide
            // the new CS value at the next InitImage.
            mXObjectDict->AssignElementWithKey("CS", copy);
            mXObjectDict->RemoveKey("ColorSpace");
        } else {
            mXObjectDict->AssignElementWithKey("ColorSpace", copy);
        }
        std::shared_ptr<LPdfColorSpace> space;
        // The space is fetched again from the copy, so that mColorSpace rests on the element now
        // in this dictionary and not on inSpace.
        if (doc != nullptr && doc->GetColorSpaceManager() != nullptr)
            space = doc->GetColorSpaceManager()->FetchColorSpace(StPdfElement(copy));
        if (PDF_ASSERT_CODE(space != nullptr, kPdfErrNull, "( mColorSpace.get() ) == NULL"))
            mColorSpace = space;
        return;
    }
    // An inline image cannot hold an indirect reference. The space is listed in the resources
    // instead, and the dictionary gets its resource name.
    if (IsInlineImage()) {
        if (!PDF_ASSERT_NOT_NULL(inResources.get(), "( csRes.get() ) == NULL"))
            return;
        std::shared_ptr<LPdfColorSpace> listed;
        // AddColorSpace runs only when the reference is not listed yet, so repeated calls do not
        // add the space again.
        if (!inResources->FetchColorSpaceByRef(ref, listed) &&
            !PDF_ASSERT(inResources->AddColorSpace(ref, listed),
                        "!( csRes->AddColorSpace( csRef, cSpace ) )"))
            return;
        std::string name;
        if (!PDF_ASSERT(inResources->FetchColorSpaceName(listed, name),
                        "!( csRes->FetchColorSpaceName( cSpace, cSpaceName ) )"))
            return;
        mXObjectDict->SetNameWithKey("CS", name);
        mXObjectDict->RemoveKey("ColorSpace");
    } else {
        mXObjectDict->SetRefWithKey("ColorSpace", ref);
    }
    // Reached only after the dictionary was changed; the failure exits above leave the old space
    // in the field.
    mColorSpace = inSpace;
}

void LPdfImage::FixJPXColorSpace() {
    // An explicit ColorSpace takes precedence over what the codestream says, so it is never
    // overwritten.
    if (!IsJPX() || mXObjectDict->HasKey("ColorSpace"))
        return;
    std::shared_ptr<LPdfPDFStream> stream;
    if (!StreamOf(stream))
        return;
    int32_t bits = 0, family = 0;
    if (!JPXFound(*stream, bits, family))
        return;
    // A family without a device name leaves the dictionary as it is. Only the entry is written;
    // mColorSpace does not change here.
    if (const char* name = DeviceNameOfFamily(family))
        mXObjectDict->SetNameWithKey("ColorSpace", name);
}

bool LPdfImage::AreAllSamplesZero() {
    // These cases answer true without a sample being read. HasNoInk asks ZeroSamplesMeanNoInk
    // first, so a mask or an image without a space does not count as free of ink through this
    // answer.
    if (mImageMask || !mColorSpace || mColorSpace->GetCSType() == kColorSpace_Unknown)
        return true;
    if (!CanDecodeSamples() || GetRowBytes() <= 0)
        return false;
    const int64_t outComponents = std::max<int64_t>(mColorSpace->GetMaxComponentCount(true), 1);
    std::vector<uint8_t> converted;
    bool allZero = true;
    // Decode is applied first because an inverted array turns stored zeros into full values. The
    // test is then made on the converted 8-bit output and not on the stored samples.
    const int64_t rows = ReadSampleRows(true, [&](uint8_t* ioRows, int64_t inCount) {
        const int64_t outRow = UPdfColorSpaceUtils::RowBytes(8, outComponents, mWidth);
        converted.resize(size_t(outRow * inCount));
        mColorSpace->ConvertBitmap(ioRows, true, mBitsPerComponent, mWidth, inCount, 8,
                                   converted.data());
        // Returning false at the first non-zero byte ends the reading, so a painted image is
        // usually settled after a few rows.
        allZero = std::all_of(converted.begin(), converted.end(), [](uint8_t b) { return b == 0; });
        return allZero;
    });
    // Rows that are missing or cannot be decoded leave the answer unknown:
    // only an image read to its last row has no non-zero sample.
    return rows == mHeight && allZero;
}

bool LPdfImage::ZeroSamplesMeanNoInk() const {
    if (mImageMask || !mColorSpace)
        return false;
    // The space the samples are measured in: through Indexed bases and the
    // alternates of Separation and DeviceN spaces as AreAllSamplesZero
    // converts them.
    std::shared_ptr<LPdfColorSpace> space = mColorSpace;
    // The bound of 8 steps ends the walk even if the spaces refer to each other in a circle.
    for (int depth = 0; depth < 8 && space && space->ConvertsThroughBaseAlt(true); ++depth)
        space = space->GetBaseAltColorSpace();
    if (!space)
        return false;
    // Zero means no colorant in these spaces, whereas in grey or RGB it is black. An Indexed image
    // over DeviceCMYK therefore answers true, and one over DeviceRGB false.
    switch (space->GetCSType()) {
    case kColorSpace_DeviceCMYK:
    case kColorSpace_Separation:
    case kColorSpace_DeviceN:
        return true;
    case kColorSpace_ICCBased:
        // Four components are taken as a CMYK profile; profiles with one or three are treated like
        // grey and RGB.
        return space->GetCSComponentCount() == 4;
    default:
        return false;
    }
}

bool LPdfImage::HasNoInk() {
    // The colour space test goes first because it is cheap and spares decoding the samples when
    // zeros would prove nothing.
    return ZeroSamplesMeanNoInk() && AreAllSamplesZero();
}
