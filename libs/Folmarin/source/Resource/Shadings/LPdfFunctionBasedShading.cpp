/*
 * Reads the entries that function-driven shadings share and gives the two-input kind its bounds.
 * LPdfFunctionShading first fills mDomain with defaults, then the base reader overwrites them from
 * the dictionary, and last come the check of the input count and the Matrix. GetShadingBounds
 * answers from mDomain and mMatrix alone, so Init has to run before it.
 */
#include "Resource/Shadings/LPdfFunctionBasedShading.h"

#include "Base/PdfBuildGuard.h"
#include "Base/UPdfDebugging.h"
#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Gfx/Gfx_Core/UPdfMatrixUtils.h"
#include "Resource/Functions/LPdfFunction.h"

LPdfFunctionBasedShading::~LPdfFunctionBasedShading() = default;

bool LPdfFunctionBasedShading::InitFunctionBasedShading() {
    return PdfReadGuarded("Invalid Function Based Shading Dictionary (error: %1)", [&] {
        if (!InitShading())
            return false;
        if (!PDF_ASSERT(mFunction.get() != nullptr, "mFunction.get() == NULL"))
            return false;
        TPdfElement<LPdfArray> arrDomain;
        // Without a Domain the caller's defaults stand. With one, its count must equal the count
        // of those defaults.
        if (mShadingDict->FetchArrayWithKey("Domain", arrDomain)) {
            if (!PDF_ASSERT(size_t(arrDomain->GetCount()) == mDomain.size(),
                            "size_t( arrDomain->GetCount() ) != mDomain.size()"))
                return false;
            for (size_t i = 0; i < mDomain.size(); ++i)
                if (!PDF_ASSERT(arrDomain->FetchNumberAt(int64_t(i), mDomain[i]),
                                "!( arrDomain->FetchNumberAt( i, mDomain[i] ) )"))
                    return false;
        }
        return true;
    });
}

LPdfFunctionShading::~LPdfFunctionShading() = default;

bool LPdfFunctionShading::InitFunctionShading() {
    return PdfReadGuarded("Invalid Function Shading Dictionary (error: %1)", [&] {
        // Must come before the base reader, which takes the expected Domain count, here 4, from
        // the size of mDomain.
        mDomain = PdfDoubles{0.0, 1.0, 0.0, 1.0};
        if (!InitFunctionBasedShading())
            return false;
        if (!PDF_ASSERT(mFunction->GetInputCount() == 2, "mFunction->GetInputCount() != 2"))
            return false;
        StPdfElement matrix;
        if (mShadingDict->FetchElementWithKey("Matrix", matrix, true) && matrix.isArray()) {
            double v[6] = {1, 0, 0, 1, 0, 0};
            UPdfMatrixUtils::MatrixFromArray(v, matrix);
            mMatrix = tsu::Matrix2D(v[0], v[1], v[2], v[3], v[4], v[5]);
        }
        return true;
    });
}

void LPdfFunctionShading::GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
    // Domain holds low x, high x, low y, high y, while the rectangle takes an origin and a size:
    // [0 2 1 4] gives (0, 1, 2, 3).
    outRect = Rect2D(mDomain[0], mDomain[2], mDomain[1] - mDomain[0], mDomain[3] - mDomain[2]);
    outMatrix = mMatrix;
}
