#include "desktop/StopSignalWatcher.h"

#include "utils/file/Cleanup.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

StopSignalWatcher::StopSignalWatcher(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    mReadEnd = fds[0];
    // The write end is never closed: a handler running while the watcher
    // goes must not write to a descriptor that was reused.
    cleanup_forward_stop_signals(fds[1]);
    mNotifier = new QSocketNotifier(mReadEnd, QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &StopSignalWatcher::readPipe);
}

StopSignalWatcher::~StopSignalWatcher() {
    // The read end stays open as well: with it closed, a late signal's
    // write would raise SIGPIPE.
    delete mNotifier;
}

void StopSignalWatcher::readPipe() {
    unsigned char number = 0;
    ssize_t got = 0;
    do {
        got = ::read(mReadEnd, &number, 1);
    } while (got < 0 && errno == EINTR);
    if (got != 1)
        return;
    // The handler writes once: nothing more will come.
    mNotifier->setEnabled(false);
    emit stopRequested(int(number));
}
