// The one top-level window of the interactive program: it carries the menu
// bar and the document area, remembers its place between runs, opens the
// files dropped onto it and ends the program when it is closed.
#pragma once

#include <QMainWindow>

class QMimeData;
class QUrl;

namespace tsui {

// The settings keys of the window's place (organisation "corvalen",
// application "tessarin").
extern const char* const kMainWindowPosKey;  // point, default (-1, -1)
extern const char* const kMainWindowSizeKey; // size, default (-1, -1)
extern const char* const kMainWindowMaxKey;  // 1 maximised, 0 not, default -1

// The URLs of a drop that name local files, in order; other URLs (web
// addresses, a "file:" without a path) are left out.
QList<QUrl> droppedLocalFiles(const QMimeData* data);

class TSMainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Builds the window, restores its place (maximised when none was saved;
    // a place off every present screen is moved onto the nearest one) and
    // shows it.
    TSMainWindow();

  protected:
    // Saves the place, closes and quits the application's event loop.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    // Sends one file-open event per dropped local file to the application.
    void dropEvent(QDropEvent* event) override;
};

} // namespace tsui
