// Stop requests (SIGINT, SIGTERM) as an event of the GUI thread: the signal
// handler only writes the signal's number to a pipe (Cleanup.h), which a
// socket notifier reads from the event loop. A second request while the
// first is being handled ends the process at once (Cleanup.h).
#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

class StopSignalWatcher : public QObject {
    Q_OBJECT

  public:
    // Opens the pipe and hands it to the clean-up's signal handler. Made
    // once per process, after the application object exists; the pipe stays
    // open for the rest of the process (the handler may still write to it).
    explicit StopSignalWatcher(QObject* parent = nullptr);
    ~StopSignalWatcher() override;

    // Whether the pipe could be made (without it the signals keep the
    // clean-up's default handling).
    bool watching() const { return mNotifier != nullptr; }

  signals:
    // Once per process: the number of the first stop request.
    void stopRequested(int signalNumber);

  private:
    void readPipe();

    int mReadEnd = -1;
    QSocketNotifier* mNotifier = nullptr;
};
