/*
 * Resolves a menu command to a receiver by slot name at the moment it is needed, through Qt's
 * meta-object system. Both the menu refresh and the trigger go through the same target search,
 * then enable the action and let the receiver's update slot disable it. The action's enabled flag
 * is thus how the update slot answers, so it must be set before that slot is called and read after
 * it.
 */
#include "desktop/TSAction.h"

#include "desktop/ActionTargetList.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>

namespace tsui {
namespace {

bool isUpper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool isLower(char c) {
    return c >= 'a' && c <= 'z';
}

bool hasSlot(const QObject* object, const QByteArray& signature) {
    return object && object->metaObject()->indexOfSlot(signature.constData()) >= 0;
}

} // namespace

// The third character decides whether "on" is a prefix: "on2" gives "onUpdate2", while "one" gives
// "updateOne" and "open" gives "updateOpen".
std::string updateSlotNameFor(const std::string& slot) {
    if (slot.size() > 2 && (slot[0] == 'o' || slot[0] == 'O') && slot[1] == 'n' &&
        (isUpper(slot[2]) || (slot[2] >= '0' && slot[2] <= '9')))
        return slot.substr(0, 2) + "Update" + slot.substr(2);
    std::string name = slot;
    if (!name.empty() && isLower(name[0]))
        name[0] = char(name[0] - 'a' + 'A');
    return "update" + name;
}

bool isEditingSlot(const std::string& slot) {
    return slot == "undo" || slot == "redo" || slot == "cut" || slot == "copy" || slot == "paste" ||
           slot == "clear" || slot == "selectAll";
}

TSAction::TSAction(const QString& i_id, const QString& i_slot, const QString& i_target,
                   QObject* parent)
    : QAction(parent), slot_(i_slot.toStdString()), target_(i_target.toStdString()) {
    setObjectName(i_id);
    connect(this, &QAction::triggered, this, &TSAction::triggerAction);
}

QObject* TSAction::findTarget() const {
    const QByteArray signature = QByteArray::fromStdString(slot_) + "()";
    QObject* candidate = nullptr;
    if (!target_.empty()) {
        if (target_ == "qApp")
            candidate = QCoreApplication::instance();
        else
            candidate = ActionTargetList::instance().find(ustring(target_.c_str()));
    } else {
        QWidget* start = nullptr;
        if (area_) {
            const QList<QMdiSubWindow*> stack = area_->subWindowList(QMdiArea::StackingOrder);
            if (!stack.isEmpty()) {
                QMdiSubWindow* top = stack.last();
                // A sub-window in which no widget has had the focus yet is searched from its
                // content widget.
                start = top->focusWidget() ? top->focusWidget() : top->widget();
            }
        }
        if (!start)
            start = QApplication::focusWidget() ? QApplication::focusWidget()
                                                : QApplication::activeWindow();
        QObject* walk = start;
        // The nearest object with the slot wins, so a focused field handles "copy" before the
        // document window around it does.
        while (walk && !hasSlot(walk, signature))
            walk = walk->parent();
        candidate = walk ? walk : QCoreApplication::instance();
    }
    // A named target is checked for the slot only here. A combo box that stopped the walk ends the
    // search: its parents are not tried.
    if (!hasSlot(candidate, signature) || candidate->inherits("QComboBox"))
        return nullptr;
    return candidate;
}

void TSAction::callUpdateSlot(QObject* target) {
    const std::string update = updateSlotName();
    if (hasSlot(target, QByteArray::fromStdString(update) + "(QAction*)"))
        QMetaObject::invokeMethod(target, update.c_str(), Qt::DirectConnection,
                                  Q_ARG(QAction*, this));
}

void TSAction::triggerAction() {
    QPointer<QObject> target = findTarget();
    if (!target || QApplication::activeModalWidget())
        return;
    QPointer<TSAction> self(this); // the slots may delete the action's owner
    setEnabled(true);
    callUpdateSlot(target);
    // The update slot may have deleted either object or disabled the action, so all three are
    // checked again.
    if (self && target && isEnabled())
        QMetaObject::invokeMethod(target, slot_.c_str(), Qt::DirectConnection);
    // A disabled QAction ignores its shortcut, so a refusal now must not block the next attempt,
    // which asks again.
    if (self)
        setEnabled(true);
}

void TSAction::update() {
    QObject* target = findTarget();
    if (!target || (QApplication::activeModalWidget() && !isEditingSlot(slot_))) {
        setEnabled(false);
        return;
    }
    // Clears an earlier refusal, since an update slot may only ever disable, and a target without
    // one leaves the command enabled.
    setEnabled(true);
    callUpdateSlot(target);
}

} // namespace tsui
