// The font tab's tree: every font that sets text, and under each the sizes
// it is set in, split by how the text is painted (filled, stroked,
// invisible, clipping path) and by colour. Three columns: name, embedding,
// type. Fonts sort by the bytes of their names, sizes ascending; equal
// names and equal sizes keep the order of the page items.
#pragma once

#include "app/AnalysisRecord.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <vector>

namespace FontTable {

// The paint of a size row.
enum SizeKind { Filled = 0, Stroked = 1, Invisible = 2, ClippingPath = 3 };

class Node {
  public:
    virtual ~Node() = default;
    virtual int childCount() const { return 0; }
    virtual Node* childAt(int) const { return nullptr; }
    virtual Node* parent() const { return nullptr; }
    virtual int row() const { return -1; }
};

class SizeNode;

class FontNode : public Node {
  public:
    FontNode(AnalysisFont font, ustring printerName, ustring type, Node* parent)
        : font(std::move(font)), printerName(std::move(printerName)), type(std::move(type)),
          mParent(parent) {}
    int childCount() const override { return static_cast<int>(sizes.size()); }
    Node* childAt(int index) const override;
    Node* parent() const override { return mParent; }
    int row() const override { return position; }

    AnalysisFont font;
    ustring printerName;
    ustring type;
    int position = 0;
    std::vector<std::unique_ptr<SizeNode>> sizes;

  private:
    Node* mParent;
};

class SizeNode : public Node {
  public:
    SizeNode(int kind, double size, AnalysisColour colour, FontNode* parent)
        : kind(kind), size(size), colour(std::move(colour)), mParent(parent) {}
    Node* parent() const override { return mParent; }
    int row() const override { return position; }
    FontNode* font() const { return mParent; }

    int kind;
    double size;
    AnalysisColour colour; // empty for invisible and clipping-path rows
    int position = 0;

  private:
    FontNode* mParent;
};

class RootNode : public Node {
  public:
    int childCount() const override { return static_cast<int>(fonts.size()); }
    Node* childAt(int index) const override;
    std::vector<std::unique_ptr<FontNode>> fonts;
};

// The kind and colour a text item is listed under when a click lands on
// it: invisible for mode 3; for the modes that fill or stroke (also those
// that clip as well), the stroked row when it strokes and has a stroke
// colour, else the filled row with its fill colour; a clipping-path row
// only for text that clips without a colour to fill or stroke it with.
struct ItemPaint {
    int kind = Filled;
    AnalysisColour colour;
};
ItemPaint clickPaintOf(const umessage& root, const AnalysisPageItem& item);

// Text of a size row: "%0 pts", "%0 pts, stroked"… with one decimal.
QString sizeRowText(int kind, double size);

} // namespace FontTable

class FontTableModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit FontTableModel(QObject* parent = nullptr);
    ~FontTableModel() override;

    // Rebuilds the tree inside one model reset (null: an empty table).
    void setStructure(std::shared_ptr<const umessage> structure);
    const std::shared_ptr<const umessage>& structure() const { return mStructure; }
    // Appends a size row unless the font row has one of that size, kind and
    // colour record (the same record; two empty ones are the same).
    void addSize(FontTable::FontNode& font, double size, int kind, const AnalysisColour& colour);
    static FontTable::Node* nodeOf(const QModelIndex& index);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    FontTable::Node* nodeOrRoot(const QModelIndex& index) const;
    void build();

    QString mHeaders[3];
    std::shared_ptr<const umessage> mStructure;
    std::unique_ptr<FontTable::RootNode> mRoot;
};
