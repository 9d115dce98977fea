// Fuzzes the CCITT fax decoder: the first five bytes choose the DecodeParms
// (K, the flags, Columns, Rows) and the piece size of the raw data; the rest
// is the coded data. Every row must have the size Columns gives.
#include "IO/Filters/LPdfCCITTFaxFilter.h"
#include "filter_fuzz_chain.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize) {
    if (inSize < 5)
        return 0;
    SPdfCCITTFaxParams params;
    params.mK = int8_t(inData[0]) % 5;
    params.mEndOfLine = inData[1] & 1;
    params.mEncodedByteAlign = inData[1] & 2;
    params.mBlackIs1 = inData[1] & 4;
    params.mEndOfBlock = !(inData[1] & 8);
    params.mColumns =
        (inData[1] & 16) ? int32_t(inData[2] << 8 | inData[3]) - 8 : int32_t(inData[2] % 64) + 1;
    params.mRows = inData[4] & 15;
    const size_t piece = size_t(inData[4] >> 4) * 17 + 1;
    LPdfCCITTFaxFilter filter(nullptr, params);
    constexpr int64_t kMaxBytes = 1 << 22;
    const int64_t total = filterfuzz::Drain(filter, inData + 5, inSize - 5, piece, kMaxBytes, true);
    if (params.ColumnsValid() && total < kMaxBytes && total % params.RowBytes() != 0)
        std::abort();
    if (params.mRows > 0 && total > params.mRows * params.RowBytes())
        std::abort();
    return 0;
}
