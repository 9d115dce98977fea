// A menu command of main_ui.xml. It holds no fixed receiver: each time it is
// triggered, and each time its menu is about to show, it looks for its
// target (the focused document window or a parent of it, a registered
// target, or the application) and calls the slot by name, after asking the
// optional update slot ("updateSave(QAction*)" for "save") whether the
// command is enabled.
#pragma once

#include <QAction>
#include <QMdiArea>
#include <QPointer>
#include <string>

namespace tsui {

// The update slot of a slot: "save" -> "updateSave", "onShowLookup" ->
// "onUpdateShowLookup" (on, a capital or digit, more: "Update" after "on").
std::string updateSlotNameFor(const std::string& slot);

// True for the editing commands that stay available under a modal dialog.
bool isEditingSlot(const std::string& slot);

class TSAction : public QAction {
    Q_OBJECT

  public:
    // i_target: empty (the focus chain decides), "qApp" or a registered name.
    TSAction(const QString& i_id, const QString& i_slot, const QString& i_target, QObject* parent);

    // The document area whose top-most sub-window is asked first.
    void setDocumentArea(QMdiArea* area) { area_ = area; }

    const std::string& slotName() const { return slot_; }
    const std::string& targetName() const { return target_; }
    std::string updateSlotName() const { return updateSlotNameFor(slot_); }

    // The receiver of the slot now, or null (none has it, or the candidate
    // is a combo box).
    QObject* findTarget() const;

  public slots:
    // Enables or disables (and lets the update slot check) the action, as
    // before its menu shows.
    void update();

  private slots:
    void triggerAction();

  private:
    // Calls the target's update slot with this action when it has one.
    void callUpdateSlot(QObject* target);

    std::string slot_, target_;
    QPointer<QMdiArea> area_;
};

} // namespace tsui
