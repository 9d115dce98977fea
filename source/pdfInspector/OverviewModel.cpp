/*
 * Turns a check run's structure record into a three-branch Qt tree and answers a view's questions
 * about its rows. setStructure walks the record and builds nodes that own their children; index()
 * and parent() hand those nodes to Qt as the internal pointers of model indexes, and data() reads
 * the node back from there to make the text or the icon. Because indexes hold raw node pointers,
 * the tree has to be replaced inside a model reset, which resetStructure provides. The free
 * functions at the end follow chains of proxies, down to the source model or back up to the view's
 * model.
 */
#include "pdfInspector/OverviewModel.h"

#include "app/ColourSpaceName.h"
#include "pdfInspector/ColourTableModel.h"
#include "pdfInspector/FontTableModel.h"
#include "pdfInspector/ImageTableModel.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/ResourceImages.h"
#include "utils/string/UstringQt.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>

#include <algorithm>
#include <set>
#include <utility>

OverviewNode* OverviewListNode::childAt(int index) const {
    // The check has to come before the cast: -1 turned into a size_t would be a huge index.
    if (index < 0 || index >= childCount())
        return nullptr;
    return mChildren[static_cast<std::size_t>(index)].get();
}

// The rows 0, 1 and 2 given here must match the switch in childAt, since OverviewModel::parent
// builds a branch's index from its stored row. The lists only store the root's address, so it may
// be passed before the root is complete.
OverviewRootNode::OverviewRootNode()
    : OverviewNode(Root, -1, nullptr), mColourSpaces(inspectorText("Colour Spaces"), 0, this),
      mFonts(inspectorText("Fonts"), 1, this), mImages(inspectorText("Images"), 2, this) {}

OverviewNode* OverviewRootNode::childAt(int index) const {
    // The branches are plain members, not heap nodes, so they live exactly as long as the root.
    // The cast is needed because this const method returns a node that callers may change.
    switch (index) {
    case 0:
        return const_cast<OverviewListNode*>(&mColourSpaces);
    case 1:
        return const_cast<OverviewListNode*>(&mFonts);
    case 2:
        return const_cast<OverviewListNode*>(&mImages);
    default:
        return nullptr;
    }
}

OverviewModel::OverviewModel(QObject* parent) : QAbstractItemModel(parent) {}

OverviewModel::~OverviewModel() = default;

void OverviewModel::resetStructure(std::shared_ptr<const umessage> structure) {
    // setStructure deletes the nodes that existing indexes point to. The reset makes views and
    // persistent indexes let go of them.
    beginResetModel();
    setStructure(std::move(structure));
    endResetModel();
}

void OverviewModel::setStructure(std::shared_ptr<const umessage> structure) {
    // The old tree goes first, so a null structure leaves neither tree nor record and rowCount
    // then answers 0.
    mRoot.reset();
    mStructure = std::move(structure);
    if (!mStructure)
        return;
    const umessage& root = *mStructure;
    mRoot = std::make_unique<OverviewRootNode>();

    OverviewListNode& spaces = mRoot->colourSpaces();
    std::shared_ptr<umessage> entry;
    // The loop ends at the first position the record has no entry for. Unused spaces are skipped,
    // so a row is not a position in the record: with entries 0, 1 and 2 and entry 1 unused, entry
    // 2 gets row 1.
    for (uint64_t i = 0; root.get_message_ptr("colourspaces", i, entry); ++i) {
        AnalysisColourSpace space(entry);
        if (entry && space.used())
            spaces.append(std::make_unique<OverviewColourspaceNode>(std::move(space),
                                                                    spaces.childCount(), &spaces));
    }

    OverviewListNode& fonts = mRoot->fonts();
    OverviewListNode& images = mRoot->images();
    // (type text, name) of the fonts listed so far: one row for each.
    std::set<std::pair<ustring, ustring>> listedFonts;
    // A return inside the lambda skips one item only; the walk goes on with the next.
    forEachPageItem(root, [&](uint64_t, const AnalysisPageItem& item) {
        if (item.isText()) {
            AnalysisFont font = item.font(root);
            if (font.empty())
                return;
            // Type and name are read before the font is moved into its node below.
            ustring type = font.type();
            ustring name = font.printerName();
            // emplace copies both strings into the set, which leaves type and name usable for the
            // node. Its second result is false when the pair is already listed, so a font used by
            // 50 text items gets one row.
            if (!listedFonts.emplace(type, name).second)
                return;
            fonts.append(std::make_unique<OverviewFontNode>(
                std::move(font), std::move(type), toQString(name), fonts.childCount(), &fonts));
        } else if (item.isImage()) {
            images.append(std::make_unique<OverviewImageNode>(item, item.displayName(),
                                                              images.childCount(), &images));
        }
    });

    // The colour space branch gets no such note and simply stays empty.
    if (fonts.childCount() == 0)
        fonts.append(
            std::make_unique<OverviewNoteNode>(inspectorText("No fonts detected"), 0, &fonts));
    if (images.childCount() == 0) {
        images.append(
            std::make_unique<OverviewNoteNode>(inspectorText("No images detected"), 0, &images));
    } else {
        // Natural order of the names; equal names keep the list's order.
        auto& children = images.children();
        std::stable_sort(
            children.begin(), children.end(),
            [](const std::unique_ptr<OverviewNode>& a, const std::unique_ptr<OverviewNode>& b) {
                // The casts hold because this branch runs only when images were found, so the list
                // contains image nodes and no note.
                return static_cast<const OverviewImageNode&>(*a).title.compare_natural(
                           static_cast<const OverviewImageNode&>(*b).title) < 0;
            });
        // The nodes still carry the rows they were appended at. If sorting puts former rows 2, 0,
        // 1 in sequence, they are renumbered 0, 1, 2 to match their positions again.
        for (std::size_t i = 0; i < children.size(); ++i)
            children[i]->setRow(static_cast<int>(i));
    }
}

// The pointer is taken without checking which model the index belongs to. An index from a proxy
// has to go through sourceIndexOf first.
OverviewNode* OverviewModel::nodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<OverviewNode*>(index.internalPointer()) : nullptr;
}

OverviewNode* OverviewModel::nodeOrRoot(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index) : mRoot.get();
}

QModelIndex OverviewModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex compares row and column with rowCount and columnCount of the parent, so
    // out-of-range requests end here.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    OverviewNode* node = nodeOrRoot(parent);
    OverviewNode* child = node ? node->childAt(row) : nullptr;
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex OverviewModel::parent(const QModelIndex& index) const {
    OverviewNode* node = nodeOf(index);
    if (!node)
        return QModelIndex();
    OverviewNode* parent = node->parent();
    // The root has no index of its own. Its three branches are top-level rows, which Qt expects to
    // have an invalid parent.
    if (!parent || parent == mRoot.get())
        return QModelIndex();
    return createIndex(parent->row(), 0, parent);
}

int OverviewModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0 || !mRoot)
        return 0;
    OverviewNode* node = nodeOrRoot(parent);
    return node ? node->childCount() : 0;
}

int OverviewModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant OverviewModel::data(const QModelIndex& index, int role) const {
    OverviewNode* node = nodeOf(index);
    if (!node || !mStructure || (role != Qt::DisplayRole && role != Qt::DecorationRole))
        return QVariant();
    const umessage& root = *mStructure;
    const bool display = role == Qt::DisplayRole;
    switch (node->kind()) {
    case OverviewNode::List:
        return display ? QVariant(static_cast<OverviewListNode*>(node)->title()) : QVariant();
    case OverviewNode::ColourSpace: {
        const auto& space = static_cast<OverviewColourspaceNode*>(node)->space;
        if (display)
            return toQString(colourSpaceName(root, space));
        return colourSpaceImage(root, space);
    }
    case OverviewNode::Font: {
        auto* font = static_cast<OverviewFontNode*>(node);
        return display ? QVariant(font->title) : QVariant(fontTypeImage(font->type));
    }
    case OverviewNode::Image: {
        auto* image = static_cast<OverviewImageNode*>(node);
        // The item refers to its colour space through the structure record, so the record is
        // needed to find it.
        const AnalysisColourSpace space = image->item.colourSpace(root);
        if (!display)
            return space.empty() ? transparentResourceImage() : colourSpaceImage(root, space);
        QString text = toQString(image->title);
        if (!space.empty())
            text += QStringLiteral(". ") + toQString(colourSpaceName(root, space));
        // The lower of the two directions is shown: 300 by 150 gives ". 150 DPI" after the name
        // and the colour space.
        const int dpi =
            std::min(image->item.verticalResolution(), image->item.horizontalResolution());
        // An image without a resolution shows none.
        if (dpi != AnalysisPageItem::kNoResolution)
            text +=
                QStringLiteral(". ") + inspectorText("%0 DPI").replace("%0", QString::number(dpi));
        return text;
    }
    case OverviewNode::Note:
        if (display)
            return static_cast<OverviewNoteNode*>(node)->text;
        return noteSeverityImage(false);
    default:
        return QVariant();
    }
}

// ---- models behind views -------------------------------------------------------------------

namespace {
// Follows sourceModel() from the view's model until something is not a proxy. A null view, or a
// proxy without a source, ends in a null model, for which the casts in the callers give null too.
QAbstractItemModel* sourceModelOf(const QAbstractItemView* view) {
    QAbstractItemModel* model = view ? view->model() : nullptr;
    // A proxy over itself is not possible in Qt; the bound only guards a
    // chain that is longer than any view builds.
    for (int depth = 0; depth < 64; ++depth) {
        auto* proxy = qobject_cast<QAbstractProxyModel*>(model);
        if (!proxy)
            break;
        model = proxy->sourceModel();
    }
    return model;
}
} // namespace

OverviewModel* overviewModelOf(const QAbstractItemView* view) {
    return qobject_cast<OverviewModel*>(sourceModelOf(view));
}
ColourTableModel* colourTableModelOf(const QAbstractItemView* view) {
    return qobject_cast<ColourTableModel*>(sourceModelOf(view));
}
FontTableModel* fontTableModelOf(const QAbstractItemView* view) {
    return qobject_cast<FontTableModel*>(sourceModelOf(view));
}
ImageTableModel* imageTableModelOf(const QAbstractItemView* view) {
    return qobject_cast<ImageTableModel*>(sourceModelOf(view));
}

// Each round goes one proxy down, so a sorting proxy over a filtering one takes two. An invalid
// index has no model and comes back unchanged.
QModelIndex sourceIndexOf(const QModelIndex& index) {
    QModelIndex source = index;
    for (int depth = 0; depth < 64; ++depth) {
        auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model());
        if (!proxy)
            break;
        source = proxy->mapToSource(source);
    }
    return source;
}

namespace {
// Recurses to the source model first and maps on the way back, since each proxy only understands
// indexes of the model directly below it. For proxy A over proxy B the result is
// A.mapFromSource(B.mapFromSource(index)). A row that a filter hides comes out as an invalid
// index.
QModelIndex mapUp(const QAbstractItemModel* model, const QModelIndex& sourceIndex, int depth) {
    auto* proxy = qobject_cast<const QAbstractProxyModel*>(model);
    if (!proxy || depth >= 64)
        return sourceIndex;
    return proxy->mapFromSource(mapUp(proxy->sourceModel(), sourceIndex, depth + 1));
}
} // namespace

QModelIndex viewIndexOf(const QAbstractItemView* view, const QModelIndex& sourceIndex) {
    return view ? mapUp(view->model(), sourceIndex, 0) : QModelIndex();
}
