// The inspector's problem list: the problems of a check run with their
// sub-problems as a tree (faults, then warnings, then notes), each with its
// severity image, its description and, in QA mode, its tooltip; or one of
// two special lists that stand in when the file could not be checked (a
// damaged file, a file locked by a password).
#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStyledItemDelegate>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenu;
class QPoint;
class umessage;

struct ProblemItem {
    enum Severity { kRoot = -1, kNote = 1, kWarning = 2, kFault = 3 };

    ProblemItem* parent = nullptr;
    int row = -1;
    std::vector<std::unique_ptr<ProblemItem>> children;
    int severity = kRoot;
    bool fixed = false;
    bool asksPassword = false;
    QString text;
    QString tooltip;
    double sortKey = 0;
    std::shared_ptr<const umessage> record;

    // Appends the child: sets its parent and its row.
    ProblemItem* append(std::unique_ptr<ProblemItem> child);
    // An item from a problem record: description, tooltip, severity, fix.
    static std::unique_ptr<ProblemItem> fromRecord(std::shared_ptr<const umessage> record);
};

class ProblemModel : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit ProblemModel(QObject* parent = nullptr);
    ~ProblemModel() override;

    // No list at all.
    void clear();
    // The problems of an analysis record ("problems"; none: an empty list).
    void showProblems(const umessage* analysis);
    // The damaged-file entry with the exception text under it.
    void showDamaged(const QString& exceptionText);
    // The entry that asks for the password when clicked.
    void showPasswordProtected();

    const ProblemItem* root() const { return mRoot.get(); }
    const ProblemItem* itemAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column,
                      const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    void replaceRoot(std::unique_ptr<ProblemItem> root);

    std::unique_ptr<ProblemItem> mRoot;
};

// Wrapped descriptions without eliding, rows as high as their wrapped text
// in the width of the tree's first column (less room for the branch and
// the image).
class ProblemItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// What a problem concerns, in the order found: an element of the
// structure's "fonts", "colourspaces" or "colours", or a page item.
struct ProblemAssociation {
    enum Kind { kFont, kColourSpace, kColour, kPageItem };
    Kind kind;
    uint64_t index;
    bool operator==(const ProblemAssociation& o) const {
        return kind == o.kind && index == o.index;
    }
};

// The associations of an item (when it has a record and no children) and
// then of its children, depth first. An "assoc" entry without a readable,
// non-negative "id", or of another kind, adds nothing.
std::vector<ProblemAssociation> problemAssociations(const ProblemItem& item);

// The ink limits of an ink-weight problem ("InkWeightTAC",
// "InkWeightShadow"): "inklimit[0..2]" of its "extra" (−1 where missing),
// when any of them is set; nothing otherwise.
std::optional<std::array<int, 3>> problemInkLimits(const ProblemItem& item);
// Float problems zoom the preview to their selection.
bool problemZoomsToSelection(const ProblemItem& item);

// The texts Copy All puts on the clipboard: every non-empty top-level text
// followed by a line feed.
QString problemListText(const QAbstractItemModel& model);

// Chooses an entry of the Copy / Copy All menu of the inspector's lists,
// shown at a global position; the default (none set) runs the menu. Tests
// set one so that no menu waits for a click. Answers the previous chooser.
using ItemMenuChooser = std::function<QAction*(QMenu& menu, const QPoint& globalPosition)>;
ItemMenuChooser setItemMenuChooser(ItemMenuChooser chooser);
