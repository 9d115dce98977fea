// The colour tab's tree: the colour spaces in use, under each the shadings
// and colours painted in it (under the Pattern space its pattern colours),
// under a shading its colour stops. Two columns: name and description.
//
// The top-level rows are made with the tree; the rows under them when the
// view first asks for them. What goes under which colour space, and the
// shadings' numbers ("Shading #n": the colour spaces in list order, then
// the "shadings" order), is worked out when the tree is built, so the
// numbers do not depend on which rows a view, a tester or an accessibility
// client happens to open first.
#pragma once

#include "app/AnalysisRecord.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class ColourTableNode {
  public:
    // The kind of a node's record, tested in this order.
    enum Kind { ColourSpace, Shading, Colour, PatternColour, Other };
    static Kind kindOf(const umessage* record);

    int number = 0; // a shading's number; 0 for other nodes
    std::shared_ptr<const umessage> record;
    int row = -1;
    ColourTableNode* parent = nullptr;
    std::vector<std::unique_ptr<ColourTableNode>> children;
    bool loaded = false;

    Kind kind() const { return kindOf(record.get()); }
    // The record as a handle of the accessors (AnalysisColour…).
    template <class Handle> Handle as() const { return Handle(record); }
};

class ColourTableModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit ColourTableModel(QObject* parent = nullptr);
    ~ColourTableModel() override;

    // Clears, keeps the structure and, when it holds a "colourspaces" list,
    // makes one top-level row per colour space whose "used" flag is set.
    // The caller signals the model reset around it.
    void setStructure(std::shared_ptr<const umessage> structure);
    // setStructure inside a model reset (null: an empty model).
    void resetStructure(std::shared_ptr<const umessage> structure);
    void clear();
    const std::shared_ptr<const umessage>& structure() const { return mStructure; }
    // The shadings numbered for the current tree.
    int shadingCount() const { return mShadingCounter; }
    static ColourTableNode* nodeOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    // What goes under one listed colour space: its shadings with their
    // numbers, then its colours.
    struct SpaceContents {
        std::vector<std::pair<std::shared_ptr<const umessage>, int>> shadings;
        std::vector<std::shared_ptr<const umessage>> colours;
    };
    ColourTableNode* nodeOrRoot(const QModelIndex& index) const;
    void loadChildren(ColourTableNode& node) const;

    QString mHeaders[2];
    std::shared_ptr<const umessage> mStructure;
    std::unique_ptr<ColourTableNode> mRoot;
    std::unordered_map<const umessage*, SpaceContents> mContents;
    int mShadingCounter = 0;
};
