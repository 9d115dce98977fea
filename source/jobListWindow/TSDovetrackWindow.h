// The job-list window: one row per visible job of the job-list controller,
// a toolbar with the scope, hide-sent, day filter and ticket actions and a
// search field, and a status bar with the number of jobs shown and, in red,
// the last failure of the service. The controller creates it from the form
// "Dovetrack.ui" (class name TSDovetrackWindowQt) and calls setController
// once.
#pragma once

#include "utils/file/UFileSpecCore.h"
#include "utils/string/ustring.h"

#include <QItemSelection>
#include <QMainWindow>
#include <QPointer>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <set>

class DTEntityProxyModel;
class DTEntityTableModel;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QTreeView;
class TSDovetrackController;

class TSDovetrackWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit TSDovetrackWindow(QWidget* parent = nullptr);
    ~TSDovetrackWindow() override;

    void setController(TSDovetrackController* controller);
    // Reloads the rows, then shows the counts and the error, then the
    // actions' states.
    void showState(const ustring& errorText);
    // Reloads the rows; the selection is empty afterwards.
    void refreshView();
    // The selected rows' job keys, each once.
    std::set<ustring> selectedJobKeys() const;
    // The PDF file for "Use Ticket"; invalid when cancelled.
    UFileSpecCore askForPdf();

    // ---- parts, for tests and screenshots
    QTreeView* tableView() const { return mTable; }
    DTEntityTableModel* tableModel() const { return mModel; }
    DTEntityProxyModel* proxyModel() const { return mProxy; }
    QLineEdit* searchField() const { return mSearch; }
    QComboBox* dayFilter() const { return mDays; }
    QLabel* errorLabel() const { return mErrorLabel; }
    QToolBar* toolBar() const { return mToolBar; }
    QAction* action(const char* text) const;
    bool alertShown() const { return mAlertShown; }
    // The menu a menu request builds, given to the hook in place of being
    // shown; the hook's answer is the chosen entry (null: none). Tests and
    // screenshots use it; without one the menu is shown modally.
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    static MenuRunner setMenuRunner(MenuRunner runner);

  public slots:
    void closeWindow();
    void on_filter_textChanged(const QString& in_text);
    void on_tableView_selectionChanged(const QItemSelection& selected,
                                       const QItemSelection& deselected);
    void on_getAllJobs_triggered(bool checked);
    void on_getUserJobs_triggered(bool checked);
    void on_createLayout_triggered(bool checked);
    void on_updateLayout_triggered(bool checked);
    void on_useTicket_triggered(bool checked);
    void on_viewTicket_triggered(bool checked);
    void on_showHideSent_toggled(bool checked);
    void dateFilterChanged(int index);
    void on_contextMenuOnTable(const QPoint& point);
    void on_contextMenuOnTableHeader(const QPoint& point);
    void on_dismiss_alert(int result);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildToolBar();
    QAction* makeAction(const char* text, const char* icon, bool checkable);
    void showStatus(const ustring& errorText);
    void updateTitle();
    void updateActions();
    void runLayoutCommand(bool create);
    void saveSettings();
    void preferenceChanged(const ustring& key);

    TSDovetrackController* mController = nullptr;
    DTEntityTableModel* mModel = nullptr;
    DTEntityProxyModel* mProxy = nullptr;
    QToolBar* mToolBar = nullptr;
    QTreeView* mTable = nullptr;
    QLineEdit* mSearch = nullptr;
    QComboBox* mDays = nullptr;
    QAction* mUserJobs = nullptr;
    QAction* mAllJobs = nullptr;
    QAction* mHideSent = nullptr;
    QAction* mCreateLayout = nullptr;
    QAction* mUpdateLayout = nullptr;
    QAction* mUseTicket = nullptr;
    QAction* mViewTicket = nullptr;
    bool mAlertShown = false;
    QLabel* mErrorLabel = nullptr;
    bool mFirstRefresh = true;
    boost::signals2::scoped_connection mPrefConnection;
};
