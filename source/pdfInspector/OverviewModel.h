// The overview tab's tree: the colour spaces in use, the fonts of the text
// and the images of a check run's structure record, one branch each, every
// row with its 18 × 18 image. One column; the nodes are plain classes owned
// by their parents, the root by the model.
#pragma once

#include "app/AnalysisRecord.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <vector>

class QAbstractItemView;
class ColourTableModel;
class FontTableModel;
class ImageTableModel;

class OverviewNode {
  public:
    enum Kind { Root = 0, List = 1, ColourSpace = 2, Font = 3, Image = 4, Note = 5 };

    OverviewNode(int kind, int row, OverviewNode* parent)
        : mKind(kind), mRow(row), mParent(parent) {}
    virtual ~OverviewNode() = default;
    virtual int childCount() const { return 0; }
    virtual OverviewNode* childAt(int) const { return nullptr; }

    int kind() const { return mKind; }
    // Position in the parent's children; -1 for the root.
    int row() const { return mRow; }
    void setRow(int row) { mRow = row; }
    OverviewNode* parent() const { return mParent; }

  private:
    int mKind;
    int mRow;
    OverviewNode* mParent;
};

class OverviewListNode : public OverviewNode {
  public:
    OverviewListNode(QString title, int row, OverviewNode* parent)
        : OverviewNode(List, row, parent), mTitle(std::move(title)) {}
    int childCount() const override { return static_cast<int>(mChildren.size()); }
    OverviewNode* childAt(int index) const override;
    const QString& title() const { return mTitle; }
    // Takes the node, which names this list as its parent; its row is the
    // position it is appended at.
    void append(std::unique_ptr<OverviewNode> child) { mChildren.push_back(std::move(child)); }
    std::vector<std::unique_ptr<OverviewNode>>& children() { return mChildren; }

  private:
    QString mTitle;
    std::vector<std::unique_ptr<OverviewNode>> mChildren;
};

class OverviewRootNode : public OverviewNode {
  public:
    OverviewRootNode();
    int childCount() const override { return 3; }
    OverviewNode* childAt(int index) const override;
    OverviewListNode& colourSpaces() { return mColourSpaces; }
    OverviewListNode& fonts() { return mFonts; }
    OverviewListNode& images() { return mImages; }

  private:
    OverviewListNode mColourSpaces;
    OverviewListNode mFonts;
    OverviewListNode mImages;
};

class OverviewColourspaceNode : public OverviewNode {
  public:
    OverviewColourspaceNode(AnalysisColourSpace space, int row, OverviewNode* parent)
        : OverviewNode(ColourSpace, row, parent), space(std::move(space)) {}
    AnalysisColourSpace space;
};

class OverviewFontNode : public OverviewNode {
  public:
    OverviewFontNode(AnalysisFont font, ustring type, QString title, int row, OverviewNode* parent)
        : OverviewNode(Font, row, parent), font(std::move(font)), type(std::move(type)),
          title(std::move(title)) {}
    AnalysisFont font;
    ustring type;
    QString title; // the font's printer name
};

class OverviewImageNode : public OverviewNode {
  public:
    OverviewImageNode(AnalysisPageItem item, ustring title, int row, OverviewNode* parent)
        : OverviewNode(Image, row, parent), item(std::move(item)), title(std::move(title)) {}
    AnalysisPageItem item;
    ustring title; // AnalysisPageItem::displayName
};

class OverviewNoteNode : public OverviewNode {
  public:
    OverviewNoteNode(QString text, int row, OverviewNode* parent)
        : OverviewNode(Note, row, parent), text(std::move(text)) {}
    QString text;
};

class OverviewModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit OverviewModel(QObject* parent = nullptr);
    ~OverviewModel() override;

    // Drops the old tree and, with a structure, builds the new one. The
    // caller signals the model reset around it.
    void setStructure(std::shared_ptr<const umessage> structure);
    // setStructure inside a model reset (null: an empty model).
    void resetStructure(std::shared_ptr<const umessage> structure);
    const std::shared_ptr<const umessage>& structure() const { return mStructure; }
    OverviewRootNode* root() const { return mRoot.get(); }
    // The node of an index of this model (null for an invalid one).
    static OverviewNode* nodeOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    OverviewNode* nodeOrRoot(const QModelIndex& index) const;

    std::shared_ptr<const umessage> mStructure;
    std::unique_ptr<OverviewRootNode> mRoot;
};

// The model behind a view with every proxy unwrapped, or null when it is
// not of that class.
OverviewModel* overviewModelOf(const QAbstractItemView* view);
ColourTableModel* colourTableModelOf(const QAbstractItemView* view);
FontTableModel* fontTableModelOf(const QAbstractItemView* view);
ImageTableModel* imageTableModelOf(const QAbstractItemView* view);
// The index of the view's model mapped through every proxy to the source.
QModelIndex sourceIndexOf(const QModelIndex& index);
// A source index mapped up through the view's proxies to the view's model.
QModelIndex viewIndexOf(const QAbstractItemView* view, const QModelIndex& sourceIndex);
