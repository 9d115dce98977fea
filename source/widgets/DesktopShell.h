// The desktop program's application object as its windows see it: the
// document area their sub-windows live in, the main window to bring forward,
// the help, the dialog being shown, and the web engine's start and stop.
// The windows stand below the shell that makes them, so they reach it
// through this class and never through the application object's own.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QMdiArea;
class QWidget;

class DesktopShell {
  public:
    // The shell of the process, or null when no desktop program runs.
    static DesktopShell* instance();

    // The area the document and job-list windows are sub-windows of, or null.
    virtual QMdiArea* documentArea() const = 0;
    // Makes a window a sub-window of the document area and shows it.
    virtual void addDocumentWindow(QWidget* window) = 0;
    // Places a document window that has its saved geometry (if any).
    virtual void placeDocumentWindow(QWidget* window) = 0;
    // Brings the main window forward.
    virtual void ActivateMain() = 0;
    // Opens the help at a context (the start page when empty).
    virtual void showHelp(QString context = QString()) = 0;
    // Records a dialog being shown: a quit waits for it.
    virtual void setDialogIsShowing(QDialog* dialog) = 0;

    // Calls call once the web engine has started, from the event loop in a
    // turn of its own after the start (after this call when it has).
    static void afterWebEngineStart(std::function<void()> call);
    // Calls call each time the web engine is about to stop: when the event
    // loop has quit, before the web views go, and when the application
    // object goes, before its windows do.
    static void beforeWebEngineStops(std::function<void()> call);

  protected:
    DesktopShell() = default;
    ~DesktopShell() = default;

    // Whether the web engine was started in this process.
    static bool webEngineHasStarted();
    // The application object tells the calls waiting for the start.
    static void tellWebEngineStarted();
    // The application object tells the calls waiting for the stop.
    static void tellWebEngineStops();
};
