#include "pdfInspector/InspectorTabSupport.h"

#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/ResourceImages.h"
#include "utils/string/StringTableQt.h"

QString inspectorText(const char* key) {
    return localised_qstring(ustring(key), ustring("PDFInspector"));
}

QString qText(const ustring& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QImage transparentResourceImage() {
    QImage image(kResourceImageSize, kResourceImageSize, QImage::Format_ARGB32);
    image.fill(0);
    return image;
}

QString resolutionText(int dpi) {
    if (dpi == AnalysisPageItem::kNoResolution)
        return QString::fromUtf8(kAbsentText);
    return QString::number(dpi);
}

std::vector<ItemUnderPoint> itemsUnderPoint(const PDFInspectorView& view,
                                            const tsu::Point2D& point) {
    std::vector<ItemUnderPoint> found;
    if (!view.structure())
        return found;
    forEachPageItem(*view.structure(), [&](uint64_t index, const AnalysisPageItem& item) {
        if (view.hitsPageItem(point, item))
            found.push_back({index, item});
    });
    return found;
}
