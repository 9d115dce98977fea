// The depth-first list of an item model's indexes, for windows that act on
// every row of a tree (select all, expand, export).
#include "widgets/ModelIndexes.h"

#include <QAbstractItemModel>
#include <vector>

namespace {

// One level of the walk: the parent and the next row to visit under it.
struct Level {
    QModelIndex parent;
    int row;
    int rows;
};

} // namespace

void collectModelIndexes(const QAbstractItemModel* model, QList<QModelIndex>& indexes,
                         const QModelIndex& parent) {
    if (model == nullptr)
        return;
    std::vector<Level> stack;
    stack.push_back({parent, 0, model->rowCount(parent)});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.row >= level.rows) {
            stack.pop_back();
            continue;
        }
        const QModelIndex index = model->index(level.row++, 0, level.parent);
        indexes.append(index);
        // The stack holds one level per depth: indexes of the last allowed
        // depth are listed, nothing below them.
        if (model->hasChildren(index) && stack.size() < std::size_t(kMaxModelIndexDepth))
            stack.push_back({index, 0, model->rowCount(index)});
    }
}
