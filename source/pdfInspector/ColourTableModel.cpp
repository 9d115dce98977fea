/*
 * Turns one analysis record into a tree of nodes for Qt views, filled on demand. setStructure
 * sorts the shadings and colours under the colour spaces in use and keeps the result in mContents;
 * loadChildren turns such an entry into child nodes once index or rowCount asks for a parent's
 * rows. A model index carries a bare node pointer that is good until clear destroys the tree, so a
 * rebuild has to happen inside a model reset. data picks its texts and images by the kind of the
 * node's record.
 */
#include "pdfInspector/ColourTableModel.h"

#include "app/ColourSpaceName.h"
#include "pdfInspector/InspectorTabSupport.h"
#include "pdfInspector/ResourceImages.h"
#include "utils/string/UstringQt.h"

using namespace umessage_details;

// The first match wins, so a record with both a "v" number and a "patternType" is a Colour. An
// empty family does not make a colour space; the later tests still run on such a record.
ColourTableNode::Kind ColourTableNode::kindOf(const umessage* r) {
    if (!r)
        return Other;
    ustring family;
    if (r->contains("family", type_string, 0) && r->get_string("family", 0, family) &&
        !family.empty())
        return ColourSpace;
    if (r->has_number("shadingType", 0))
        return Shading;
    if (r->has_number("v", 0))
        return Colour;
    if (r->contains("patternType", 0, 0))
        return PatternColour;
    return Other;
}

ColourTableModel::ColourTableModel(QObject* parent) : QAbstractItemModel(parent) {
    mHeaders[0] = inspectorText("Colour Space / Colour");
    mHeaders[1] = inspectorText("Description");
}

ColourTableModel::~ColourTableModel() = default;

// Frees the nodes that the views' indexes point to without signalling it, so a caller needs a
// model reset around it. The keys of mContents are bare record pointers, which is why the map goes
// together with the owners of those records.
void ColourTableModel::clear() {
    mRoot.reset();
    mContents.clear();
    mStructure.reset();
    mShadingCounter = 0;
}

void ColourTableModel::resetStructure(std::shared_ptr<const umessage> structure) {
    beginResetModel();
    setStructure(std::move(structure));
    endResetModel();
}

// The pointer is taken by value, so structure() itself can be passed: clear drops the member, not
// this copy. Without a "colourspaces" list mRoot stays null and the model reports no rows.
void ColourTableModel::setStructure(std::shared_ptr<const umessage> structure) {
    clear();
    mStructure = std::move(structure);
    if (!mStructure || !mStructure->contains("colourspaces", type_message, 0))
        return;
    const umessage& root = *mStructure;
    mRoot = std::make_unique<ColourTableNode>();
    mRoot->loaded = true;
    std::shared_ptr<umessage> entry;
    for (uint64_t i = 0; root.get_message_ptr("colourspaces", i, entry); ++i) {
        if (!entry || !AnalysisColourSpace(entry).used())
            continue;
        auto node = std::make_unique<ColourTableNode>();
        node->record = entry;
        // The row counts the nodes made, not the list position: with the second of three spaces
        // unused, the first and third get rows 0 and 1.
        node->row = static_cast<int>(mRoot->children.size());
        node->parent = mRoot.get();
        // The empty entry marks the space as listed. The passes below use find, so a shading or
        // colour whose space has no entry is left out of the tree.
        mContents[entry.get()];
        mRoot->children.push_back(std::move(node));
    }
    // One pass over each list sorts its records under their colour spaces.
    for (uint64_t i = 0; root.get_message_ptr("shadings", i, entry); ++i) {
        auto found = mContents.find(AnalysisShading(entry).colourSpace(root).record());
        if (entry && found != mContents.end())
            found->second.shadings.emplace_back(entry, 0);
    }
    for (uint64_t i = 0; root.get_message_ptr("colours", i, entry); ++i) {
        auto found = mContents.find(AnalysisColour(entry).colourSpace(root).record());
        if (entry && found != mContents.end())
            found->second.colours.push_back(entry);
    }
    // Shadings are listed under every colour space but Pattern.
    for (const auto& space : mRoot->children) {
        SpaceContents& contents = mContents[space->record.get()];
        // Cleared before the numbering, so shadings of a Pattern space use up no numbers. With two
        // shadings in the first space and one in the next, the numbers are 1, 2 and 3.
        if (space->as<AnalysisColourSpace>().family() == "Pattern")
            contents.shadings.clear();
        for (auto& shading : contents.shadings)
            shading.second = ++mShadingCounter;
    }
}

// Called from const methods: a node is filled once, before rowCount first reports its size, so no
// row insertion has to be signalled. The loaded flag is set ahead of the work, so a node that
// turns out to have no children is not tried again.
void ColourTableModel::loadChildren(ColourTableNode& node) const {
    if (node.loaded)
        return;
    node.loaded = true;
    auto add = [&node](std::shared_ptr<const umessage> record, int number) {
        auto child = std::make_unique<ColourTableNode>();
        child->record = std::move(record);
        child->number = number;
        child->row = static_cast<int>(node.children.size());
        child->parent = &node;
        node.children.push_back(std::move(child));
    };
    switch (node.kind()) {
    case ColourTableNode::ColourSpace: {
        auto found = mContents.find(node.record.get());
        if (found == mContents.end())
            return; // a colour space nested deeper is never a parent
        for (const auto& shading : found->second.shadings)
            add(shading.first, shading.second);
        for (const auto& colour : found->second.colours)
            add(colour, 0);
        break;
    }
    case ColourTableNode::Shading: {
        // The shading's own "colours": its colour stops.
        std::shared_ptr<umessage> stop;
        for (uint64_t i = 0; node.record->contains("colours", type_message, i) &&
                             node.record->get_message_ptr("colours", i, stop);
             ++i)
            if (stop)
                add(stop, 0);
        break;
    }
    default:
        break;
    }
}

// The index must come from this model, since its internal pointer is cast without a check. Nodes
// are owned through unique_ptr, so a growing children vector moves the pointers and leaves the
// node addresses as they are.
ColourTableNode* ColourTableModel::nodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<ColourTableNode*>(index.internalPointer()) : nullptr;
}

ColourTableNode* ColourTableModel::nodeOrRoot(const QModelIndex& index) const {
    return index.isValid() ? nodeOf(index) : mRoot.get();
}

QModelIndex ColourTableModel::index(int row, int column, const QModelIndex& parent) const {
    // hasIndex asks rowCount, which loads the parent's children and answers 0 for a parent outside
    // column 0.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    ColourTableNode* node = nodeOrRoot(parent);
    if (!node)
        return QModelIndex();
    loadChildren(*node);
    if (row >= static_cast<int>(node->children.size()))
        return QModelIndex();
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ColourTableModel::parent(const QModelIndex& index) const {
    ColourTableNode* node = nodeOf(index);
    // A top-level node hangs under mRoot, which the views know as the invalid index. Other parents
    // are reported in column 0, the column whose indexes have children.
    if (!node || !node->parent || node->parent == mRoot.get())
        return QModelIndex();
    return createIndex(node->parent->row, 0, node->parent);
}

int ColourTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0 || !mRoot)
        return 0;
    ColourTableNode* node = nodeOrRoot(parent);
    if (!node)
        return 0;
    loadChildren(*node);
    return static_cast<int>(node->children.size());
}

int ColourTableModel::columnCount(const QModelIndex&) const {
    return 2;
}

QVariant ColourTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 1)
        return QVariant();
    return mHeaders[section];
}

QVariant ColourTableModel::data(const QModelIndex& index, int role) const {
    ColourTableNode* node = nodeOf(index);
    if (!node || !mStructure || index.column() > 1)
        return QVariant();
    const bool display = role == Qt::DisplayRole;
    if (!display && !(role == Qt::DecorationRole && index.column() == 0))
        return QVariant();
    const umessage& root = *mStructure;
    const bool first = index.column() == 0;
    switch (node->kind()) {
    case ColourTableNode::ColourSpace: {
        const auto space = node->as<AnalysisColourSpace>();
        if (!display)
            return colourSpaceImage(root, space);
        return toQString(first ? colourSpaceName(root, space)
                               : colourSpaceDescription(root, space));
    }
    case ColourTableNode::Shading: {
        const auto shading = node->as<AnalysisShading>();
        if (!display)
            return shadingImage(root, shading);
        if (first)
            return inspectorText("Shading #%0").replace("%0", QString::number(node->number));
        return toQString(shadingTypeName(shading));
    }
    case ColourTableNode::Colour: {
        const auto colour = node->as<AnalysisColour>();
        if (!display)
            return colourSwatchImage(root, colour);
        return toQString(first ? colourValueText(root, colour) : colourDescription(colour));
    }
    case ColourTableNode::PatternColour: {
        const auto colour = node->as<AnalysisColour>();
        if (!display)
            return patternImage();
        // A pattern is numbered by its place under its parent, so row 2 reads "Pattern #3"; a
        // shading instead shows the number stored when the tree was built.
        if (first)
            return inspectorText("Pattern #%0").replace("%0", QString::number(node->row + 1));
        return toQString(patternKindText(colour));
    }
    default:
        return QVariant();
    }
}
