#include "pdfInspector/InspectorTabSupport.h"

#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/ResourceImages.h"

#include <QTreeView>

#include <algorithm>
#include <climits>
#include <cmath>

int wholeNumberOf(const umessage& record, const ustring& key, int fallback) {
    using namespace umessage_details;
    int whole = 0;
    if (record.contains(key, type_int, 0) && record.get_int(key, 0, whole))
        return whole;
    double real = 0;
    if (record.contains(key, type_double, 0) && record.get_double(key, 0, real)) {
        const double truncated = std::trunc(real);
        if (!(truncated >= double(INT_MIN) && truncated <= double(INT_MAX)))
            return fallback;
        return static_cast<int>(truncated);
    }
    int64_t wide = 0;
    if (record.contains(key, type_int64, 0) && record.get_int64(key, 0, wide))
        return wide < INT_MIN || wide > INT_MAX ? fallback : static_cast<int>(wide);
    return fallback;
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

std::shared_ptr<const ItemsOnPage> itemsOnPageOf(const umessage& structure) {
    auto pages = std::make_shared<ItemsOnPage>();
    static const ustring kPage("page");
    forEachPageItem(structure, [&](uint64_t index, const AnalysisPageItem& item) {
        (*pages)[wholeNumberOf(*item.record(), kPage, 0)].push_back(index);
    });
    return pages;
}

std::vector<ItemUnderPoint> itemsUnderPoint(const PDFInspectorView& view,
                                            std::shared_ptr<const ItemsOnPage>& cache,
                                            const tsu::Point2D& point) {
    std::vector<ItemUnderPoint> found;
    if (!view.structure())
        return found;
    const umessage& structure = *view.structure();
    if (!cache)
        cache = itemsOnPageOf(structure);
    const auto page = cache->find(view.currentPage());
    if (page == cache->end())
        return found;
    std::shared_ptr<umessage> entry;
    for (uint64_t index : page->second) {
        if (!structure.get_message_ptr("pageItems", index, entry) || !entry)
            continue;
        AnalysisPageItem item(entry);
        if (view.hitsPageItem(point, item))
            found.push_back({index, std::move(item)});
    }
    return found;
}

void fitColumns(QTreeView* view, std::initializer_list<std::pair<int, int>> columns) {
    if (!view)
        return;
    for (const auto& [column, narrowest] : columns) {
        // The header and the rows (the first thousand) as Qt measures them.
        view->resizeColumnToContents(column);
        view->setColumnWidth(column, std::max(view->columnWidth(column), narrowest));
    }
}
