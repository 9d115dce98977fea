// The depth-first list of a model's indexes.
#include "widgets/ModelIndexes.h"

#include <QAbstractItemModel>
#include <QStandardItemModel>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A chain of single children `depth` levels deep (depth < 0: without end);
// the internal id of an index is its depth.
class ChainModel : public QAbstractItemModel {
  public:
    explicit ChainModel(qint64 depth) : m_depth(depth) {}
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        // Row 0, column 0 is the one cell with a valid index; column 1 gives an invalid one
        // although columnCount says 2.
        if (row != 0 || column != 0)
            return QModelIndex();
        // Ids count levels from 1, so a top-level index gets 1 and the child of id 4 gets 5. The
        // id is stored in the index itself, so no node is allocated and the chain can be endless.
        return createIndex(0, 0, quintptr(parent.isValid() ? parent.internalId() + 1 : 1));
    }
    QModelIndex parent(const QModelIndex& child) const override {
        // Id 1 is the top level, whose parent is the invalid root index; id 3 has parent 2.
        if (!child.isValid() || child.internalId() <= 1)
            return QModelIndex();
        return createIndex(0, 0, quintptr(child.internalId() - 1));
    }
    int rowCount(const QModelIndex& parent) const override {
        const qint64 level = parent.isValid() ? qint64(parent.internalId()) : 0;
        // With a depth of 3, the root (level 0) and ids 1 and 2 have one child and id 3 has none.
        return m_depth < 0 || level < m_depth ? 1 : 0;
    }
    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }

  private:
    qint64 m_depth;
};

} // namespace

TEST(CollectModelIndexes, ListsParentsBeforeChildrenInColumnZero) {
    QStandardItemModel model;
    model.setColumnCount(2);
    auto row = [](const char* name) {
        return QList<QStandardItem*>{new QStandardItem(name), new QStandardItem("x")};
    };
    QStandardItem* a = new QStandardItem("a");
    model.appendRow({a, new QStandardItem("x")});
    a->appendRow(row("a1"));
    // child(0) is "a1", so "a1i" sits on the third level and must be listed before "a2".
    a->child(0)->appendRow(row("a1i"));
    a->appendRow(row("a2"));
    model.appendRow(row("b"));
    QStandardItem* c = new QStandardItem("c");
    model.appendRow({c, new QStandardItem("x")});
    c->appendRow(row("c1"));

    QList<QModelIndex> all;
    collectModelIndexes(&model, all);
    QStringList names;
    for (const QModelIndex& index : all) {
        EXPECT_EQ(index.column(), 0);
        names << index.data().toString();
    }
    EXPECT_EQ(names, QStringList({"a", "a1", "a1i", "a2", "b", "c", "c1"}));

    // Under a parent, appended to what the list holds.
    collectModelIndexes(&model, all, model.index(2, 0));
    // Seven from the first call plus "c1"; the parent "c" is not added again.
    EXPECT_EQ(all.size(), 8);
    EXPECT_EQ(all.last().data().toString(), "c1");
}

TEST(CollectModelIndexes, DeepTreesDoNotUseTheThreadStack) {
    // 20,000 levels in a thread with a 256 KiB stack: a walk that recursed
    // once per level would overflow it.
    ChainModel model(20000);
    QList<QModelIndex> all;
    QThread* thread = QThread::create([&] { collectModelIndexes(&model, all); });
    // The stack size takes effect only if it is set before start().
    thread->setStackSize(256 * 1024);
    thread->start();
    // The thread writes to the list by reference, so it must have ended before the list is read.
    ASSERT_TRUE(thread->wait());
    delete thread;
    ASSERT_EQ(all.size(), 20000);
    EXPECT_EQ(all.last().internalId(), quintptr(20000));
}

TEST(CollectModelIndexes, AModelWithoutEndStopsAtTheDepthLimit) {
    ChainModel model(-1);
    QList<QModelIndex> all;
    collectModelIndexes(&model, all);
    // rowCount never answers 0 here, so only the limit ends the walk, with one index per level.
    EXPECT_EQ(all.size(), kMaxModelIndexDepth);
}
