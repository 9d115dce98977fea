// LPdfFontMetricsManager: the per-document metrics cache.
#include "Resource/Font/Simple/LPdfFontMetricsManager.h"

LPdfFontMetricsManager::LPdfFontMetricsManager(LPdfPDFDoc* inDoc) : mDoc(inDoc) {}

LPdfFontMetricsManager::~LPdfFontMetricsManager() = default;

void LPdfFontMetricsManager::Clear() {
    mMetrics.clear();
}
