#include "pdfInspector/InspectorTabSupport.h"

#include "pdfInspector/PDFInspectorView.h"
#include "pdfInspector/ResourceImages.h"
#include "widgets/Icons.h"

#include <QTreeView>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

std::optional<int64_t> wholeNumberIn(const umessage& record, const ustring& key, int64_t least,
                                     int64_t most) {
    using namespace umessage_details;
    // 2^53: every whole number below it in size is a double, not all above.
    constexpr double kExactDoubles = 9007199254740992.0;
    const auto inRange = [&](int64_t value) {
        return value >= least && value <= most ? std::optional<int64_t>(value) : std::nullopt;
    };
    int whole = 0;
    if (record.contains(key, type_int, 0) && record.get_int(key, 0, whole))
        return inRange(whole);
    int64_t wide = 0;
    if (record.contains(key, type_int64, 0) && record.get_int64(key, 0, wide))
        return inRange(wide);
    double real = 0;
    if (record.contains(key, type_double, 0) && record.get_double(key, 0, real)) {
        // NaN fails every comparison.
        if (!(real >= double(least) && real <= double(most) && std::abs(real) < kExactDoubles))
            return std::nullopt;
        return static_cast<int64_t>(real);
    }
    return std::nullopt;
}

int wholeNumberOf(const umessage& record, const ustring& key, int fallback) {
    return static_cast<int>(wholeNumberIn(record, key, INT_MIN, INT_MAX).value_or(fallback));
}

int positionInList(const umessage& root, const char* list, const AnalysisRecord& record) {
    if (record.empty())
        return -1;
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; i < INT_MAX && root.get_message_ptr(list, i, entry); ++i)
        if (entry.get() == record.record())
            return static_cast<int>(i);
    return -1;
}

bool renderModeFills(int mode) {
    return mode == 0 || mode == 2 || mode == 4 || mode == 6;
}

bool renderModeStrokes(int mode) {
    return mode == 1 || mode == 2 || mode == 5 || mode == 6;
}

bool renderModeClips(int mode) {
    return mode >= 4 && mode <= 7;
}

const QIcon& sharedIcon(const QString& fileName) {
    static std::map<QString, QIcon> icons;
    auto found = icons.find(fileName);
    if (found == icons.end())
        found = icons.emplace(fileName, resourceIcon(fileName)).first;
    return found->second;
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
