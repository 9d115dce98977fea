#pragma once

#include <QList>
#include <QModelIndex>

class QAbstractItemModel;

// The deepest level below the start that collectModelIndexes descends to; a
// model that claims children without end stops there.
constexpr int kMaxModelIndexDepth = 65536;

// Appends every column-0 index under the parent to the list, depth first:
// each index, then the indexes under it, then its next sibling. The walk
// keeps its own stack, so deep trees do not exhaust the thread's stack.
void collectModelIndexes(const QAbstractItemModel* model, QList<QModelIndex>& indexes,
                         const QModelIndex& parent = QModelIndex());
