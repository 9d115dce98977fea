// Small pieces the inspector's tabs share: the tabs' texts, whole-number
// links of a record read as the accessors read them, the walk over the
// structure's "pageItems", and the items that lie under a click.
#pragma once

#include "app/AnalysisRecord.h"
#include "utils/geom/Point2D.h"

#include <QImage>
#include <QString>

class QTreeView;

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class PDFInspectorView;

// The text of the key in the "PDFInspector" table.
QString inspectorText(const char* key);
QString qText(const ustring& text);

// An 18 × 18 transparent image (a row without a resource image).
QImage transparentResourceImage();

// "–" for the accessors' absent resolution, else the number in decimal.
QString resolutionText(int dpi);
constexpr const char* kAbsentText = "\u2013";

// Fields of a record read as the accessors read them. intOf: an int, a
// truncated double or a narrowed 64-bit int; the fallback when the value is
// missing, not finite or outside int. boolOf: a true bool.
class RecordFields : public AnalysisRecord {
  public:
    using AnalysisRecord::AnalysisRecord;
    explicit RecordFields(const AnalysisRecord& record) : AnalysisRecord(record) {}
    int intOf(const char* key, int fallback = -1) const { return readInt(key, 0, fallback); }
    bool boolOf(const char* key) const { return readBool(key); }
};

// A whole-number field read as RecordFields::intOf reads it, for loops over
// many records: the key is made once by the caller.
int wholeNumberOf(const umessage& record, const ustring& key, int fallback = -1);

// Calls body(index, item) for the records of "pageItems" from index 0 up to
// the first index that holds none.
template <class Body> void forEachPageItem(const umessage& root, Body&& body) {
    static const ustring kPageItems("pageItems");
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; root.get_message_ptr(kPageItems, i, entry) && entry; ++i)
        body(i, AnalysisPageItem(entry));
}

// A page item under a click: its position in "pageItems" and the record.
struct ItemUnderPoint {
    uint64_t index;
    AnalysisPageItem item;
};

// The items of each page: "pageItems" indexes by the item's page.
using ItemsOnPage = std::unordered_map<int, std::vector<uint64_t>>;
std::shared_ptr<const ItemsOnPage> itemsOnPageOf(const umessage& structure);

// Every page item of the view's structure that lies on the current page
// under the point (PDFInspectorView::hitsPageItem), in list order. A click
// gathers these once and tests the list rows against them; the items of
// each page are sorted out once per record (cache, filled when empty).
std::vector<ItemUnderPoint> itemsUnderPoint(const PDFInspectorView& view,
                                            std::shared_ptr<const ItemsOnPage>& cache,
                                            const tsu::Point2D& point);

// Widens each of these columns (column, narrowest width) to its header text
// and to the texts of its rows when they need more; never narrower than the
// width given.
void fitColumns(QTreeView* view, std::initializer_list<std::pair<int, int>> columns);
