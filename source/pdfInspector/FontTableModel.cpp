/*
 * Turns the text items of a structure record into a two-level tree, fonts with their sizes below,
 * and serves it through Qt's item model interface. setStructure drops the old tree and has build()
 * walk the page items, merge equal fonts and sizes, sort them and number them. The model indexes
 * carry plain Node pointers into that tree, so they are valid only until the next reset. data()
 * works out texts and images on request from the node and the structure, which is therefore kept
 * alongside.
 */
#include "pdfInspector/FontTableModel.h"

#include "app/ColourSpaceName.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/ResourceImages.h"
#include "utils/string/UstringQt.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace FontTable {

// The result stays owned by this node; an index out of range gives null, which index() turns into
// an invalid model index.
Node* FontNode::childAt(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    return sizes[static_cast<std::size_t>(index)].get();
}

Node* RootNode::childAt(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    return fonts[static_cast<std::size_t>(index)].get();
}

// Maps an item to one row, although build() may list the same item under several. An item whose
// font gets no row there returns the default, Filled without a colour.
ItemPaint clickPaintOf(const umessage& root, const AnalysisPageItem& item) {
    ItemPaint paint;
    const AnalysisFont font = item.font(root);
    if (font.empty() || font.printerName().empty() || font.type().empty())
        return paint;
    const int mode = item.renderMode();
    if (renderModeFills(mode))
        paint.colour = item.fill(root);
    bool stroked = false;
    if (renderModeStrokes(mode)) {
        // A stroke colour replaces the fill colour taken above, so text that is filled and stroked
        // counts as stroked. Without a stroke colour the fill stays in place.
        AnalysisColour stroke = item.stroke(root);
        if (!stroke.empty()) {
            paint.colour = std::move(stroke);
            stroked = true;
        }
    }
    // The order matters: clipping is considered only once no colour was found, so filled text that
    // also clips stays Filled.
    if (mode == 3)
        paint.kind = Invisible;
    else if (renderModeClips(mode) && paint.colour.empty())
        paint.kind = ClippingPath;
    else
        paint.kind = stroked ? Stroked : Filled;
    return paint;
}

// The fixed pattern goes through inspectorText before the number is put in, so the text looked up
// does not vary with the size. For Stroked and 9.5 the pattern is "%0 pts, stroked" and %0 becomes
// the size with one decimal. An unknown kind falls back to the plain pattern.
QString sizeRowText(int kind, double size) {
    // Indexed by SizeKind, so the order must match that enum.
    static const char* const texts[] = {"%0 pts", "%0 pts, stroked", "%0 pts, invisible",
                                        "%0 pts, clipping path"};
    const char* text = kind >= Filled && kind <= ClippingPath ? texts[kind] : texts[0];
    return inspectorText(text).replace("%0", toQString(ustring::from_double(size, 1)));
}

} // namespace FontTable

using namespace FontTable;

FontTableModel::FontTableModel(QObject* parent) : QAbstractItemModel(parent) {
    mHeaders[0] = inspectorText("Printer Font");
    mHeaders[1] = inspectorText("Embedding");
    mHeaders[2] = inspectorText("Type");
}

FontTableModel::~FontTableModel() = default;

// Searches the font's rows one by one, unlike build(), which uses a set for its many items.
void FontTableModel::addSize(FontNode& font, double size, int kind, const AnalysisColour& colour) {
    for (const auto& row : font.sizes)
        if (row->size == size && row->kind == kind && row->colour == colour)
            return;
    font.sizes.push_back(std::make_unique<SizeNode>(kind, size, colour, &font));
    font.sizes.back()->position = static_cast<int>(font.sizes.size()) - 1;
}

// Indexes held by views point at the nodes freed here, so the tree is torn down between the begin
// and end of the reset, which makes views discard them.
void FontTableModel::setStructure(std::shared_ptr<const umessage> structure) {
    beginResetModel();
    mRoot.reset();
    mStructure = std::move(structure);
    if (mStructure)
        build();
    endResetModel();
}

// The root is created with the first usable font, so a structure without one leaves mRoot null and
// the table empty.
void FontTableModel::build() {
    const umessage& root = *mStructure;
    // The font row of each (name, type), and per font row the size rows it
    // has, so that a file with many items costs one look-up per item.
    std::map<std::pair<ustring, ustring>, FontNode*> fontRows;
    using SizeKey = std::tuple<FontNode*, double, int, const umessage*>;
    // Colours are told apart by the address of their record and sizes by their exact value. Fifty
    // items at 12 points, filled from the same colour record, give one row; 12 and 12.01 give two,
    // even though both show one decimal.
    std::set<SizeKey> sizeRows;
    auto add = [&](FontNode& font, double size, int kind, const AnalysisColour& colour) {
        if (sizeRows.emplace(&font, size, kind, colour.record()).second) {
            font.sizes.push_back(std::make_unique<SizeNode>(kind, size, colour, &font));
            font.sizes.back()->position = static_cast<int>(font.sizes.size()) - 1;
        }
    };
    forEachPageItem(root, [&](uint64_t, const AnalysisPageItem& item) {
        if (!item.isText())
            return;
        AnalysisFont font = item.font(root);
        if (font.empty())
            return;
        ustring name = font.printerName();
        ustring type = font.type();
        if (name.empty() || type.empty())
            return;
        // A new key starts with a null pointer, which marks the font as not yet listed. The key
        // holds copies, so name and type can be moved into the node afterwards.
        FontNode*& row = fontRows[{name, type}];
        if (!row) {
            if (!mRoot)
                mRoot = std::make_unique<RootNode>();
            // Nodes are held by unique_ptr, so the raw pointers in fontRows, in sizeRows and in
            // the children stay valid while the vector grows and is sorted.
            mRoot->fonts.push_back(std::make_unique<FontNode>(std::move(font), std::move(name),
                                                              std::move(type), mRoot.get()));
            row = mRoot->fonts.back().get();
        }
        // These are PDF text rendering modes: 0 fills, 1 strokes, 2 does both, 3 is invisible, and
        // 4 to 7 repeat 0 to 3 with clipping added. One item can thus add several rows; mode 6
        // gives a filled, a stroked and a clipping-path row if both colours exist. The font row
        // already exists here, so it remains even when no size row follows.
        const int mode = item.renderMode();
        const double size = item.textSize();
        if ((mode == 0 || mode == 2 || mode == 4 || mode == 6)) {
            const AnalysisColour fill = item.fill(root);
            if (!fill.empty())
                add(*row, size, Filled, fill);
        }
        if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
            const AnalysisColour stroke = item.stroke(root);
            if (!stroke.empty())
                add(*row, size, Stroked, stroke);
        }
        if (mode >= 4 && mode <= 7)
            add(*row, size, ClippingPath, AnalysisColour());
        if (mode == 3)
            add(*row, size, Invisible, AnalysisColour());
    });
    if (!mRoot)
        return;
    // Stable, so equal names and equal sizes keep the order of the items
    // and every run lists them alike.
    std::stable_sort(mRoot->fonts.begin(), mRoot->fonts.end(),
                     [](const std::unique_ptr<FontNode>& a, const std::unique_ptr<FontNode>& b) {
                         return a->printerName < b->printerName;
                     });
    // Sorting moves the nodes, so the positions given on insertion are replaced. parent() builds
    // its indexes from them, and a stale one would point to the wrong row.
    for (std::size_t i = 0; i < mRoot->fonts.size(); ++i) {
        FontNode& font = *mRoot->fonts[i];
        font.position = static_cast<int>(i);
        std::stable_sort(font.sizes.begin(), font.sizes.end(),
                         [](const std::unique_ptr<SizeNode>& a,
                            const std::unique_ptr<SizeNode>& b) { return a->size < b->size; });
        for (std::size_t k = 0; k < font.sizes.size(); ++k)
            font.sizes[k]->position = static_cast<int>(k);
    }
}

// Relies on index() and parent() storing the pointer as Node*; storing a derived type would make
// this cast from void* unsound.
Node* FontTableModel::nodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// In Qt an invalid index stands for the hidden root, which is null while the table is empty.
Node* FontTableModel::nodeOrRoot(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index) : mRoot.get();
}

QModelIndex FontTableModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex checks against rowCount and columnCount, so the row is already in range for
    // childAt.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    Node* node = nodeOrRoot(parent);
    Node* child = node ? node->childAt(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex FontTableModel::parent(const QModelIndex& index) const {
    Node* node = nodeOf(index);
    if (!node)
        return QModelIndex();
    Node* parent = node->parent();
    // Fonts are top-level rows: the root is never given an index of its own.
    if (!parent || parent == mRoot.get())
        return QModelIndex();
    return createIndex(parent->row(), 0, parent);
}

int FontTableModel::rowCount(const QModelIndex& parent) const {
    // Only cells of the first column have children, as Qt's tree views expect.
    if (parent.column() > 0 || !mRoot)
        return 0;
    Node* node = nodeOrRoot(parent);
    return node ? node->childCount() : 0;
}

int FontTableModel::columnCount(const QModelIndex&) const {
    return 3;
}

QVariant FontTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 2)
        return QVariant();
    return mHeaders[section];
}

QVariant FontTableModel::data(const QModelIndex& index, int role) const {
    Node* node = nodeOf(index);
    if (!node || !mStructure || (role != Qt::DisplayRole && role != Qt::DecorationRole))
        return QVariant();
    const bool display = role == Qt::DisplayRole;
    if (auto* font = dynamic_cast<FontNode*>(node)) {
        switch (index.column()) {
        case 0:
            return display ? QVariant(toQString(font->printerName))
                           : QVariant(fontTypeImage(font->type));
        case 1:
            return display ? QVariant(toQString(fontEmbeddingText(font->font))) : QVariant();
        case 2:
            return display ? QVariant(toQString(fontTypeName(font->type))) : QVariant();
        default:
            return QVariant();
        }
    }
    // Size rows fill the first column only.
    auto* size = dynamic_cast<SizeNode*>(node);
    if (!size || index.column() != 0)
        return QVariant();
    if (display)
        return sizeRowText(size->kind, size->size);
    // Filled and stroked rows show their colour, clipping paths a fixed image, and invisible text
    // no image.
    if (!size->colour.empty())
        return colourSwatchImage(*mStructure, size->colour);
    if (size->kind == ClippingPath)
        return clippedTextImage();
    return QVariant();
}
