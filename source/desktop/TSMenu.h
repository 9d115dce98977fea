// A menu of the menu bar: before it shows, each of its commands asks its
// target whether it is enabled; after it hides, all of them are enabled
// again, so that keyboard shortcuts reach their targets (a triggered command
// asks its update slot itself).
#pragma once

#include <QMenu>

namespace tsui {

class TSMenu : public QMenu {
    Q_OBJECT

  public:
    explicit TSMenu(const QString& title);

  private slots:
    void updateActions();
    void enableAllActions();
};

} // namespace tsui
