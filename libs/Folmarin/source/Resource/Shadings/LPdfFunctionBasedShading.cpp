#include "Resource/Shadings/LPdfFunctionBasedShading.h"

#include "Element/LPdfArray.h"
#include "Element/LPdfDict.h"
#include "Resource/Shadings/PdfMatrixArray.h"
#include "Support/Error/UPdfDebugging.h"
#include "Support/Functions/LPdfFunction.h"
#include "Support/Functions/PdfBuildGuard.h"

LPdfFunctionBasedShading::~LPdfFunctionBasedShading() = default;

bool LPdfFunctionBasedShading::InitFunctionBasedShading() {
    return PdfReadGuarded("Invalid Function Based Shading Dictionary (error: %1)", [&] {
        if (!InitShading())
            return false;
        if (!PDF_ASSERT(mFunction.get() != nullptr, "mFunction.get() == NULL"))
            return false;
        TPdfElement<LPdfArray> arrDomain;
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
        mDomain = PdfDoubles{0.0, 1.0, 0.0, 1.0};
        if (!InitFunctionBasedShading())
            return false;
        if (!PDF_ASSERT(mFunction->GetInputCount() == 2, "mFunction->GetInputCount() != 2"))
            return false;
        StPdfElement matrix;
        if (mShadingDict->FetchElementWithKey("Matrix", matrix, true) && matrix.isArray())
            return PdfMatrixFromArray(matrix, mMatrix);
        return true;
    });
}

void LPdfFunctionShading::GetShadingBounds(Rect2D& outRect, tsu::Matrix2D& outMatrix) {
    outRect = Rect2D(mDomain[0], mDomain[2], mDomain[1] - mDomain[0], mDomain[3] - mDomain[2]);
    outMatrix = mMatrix;
}
