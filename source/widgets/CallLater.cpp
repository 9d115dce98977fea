// Deferred calls from the event loop.
#include "widgets/CallLater.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <utility>

void callLater(int milliseconds, std::function<void()> function) {
    // A timer that deletes itself after its one shot. It belongs to the
    // calling thread's event dispatcher, which goes with the application
    // object (or with its thread): a call the loop never reached is freed
    // then, with what its function holds.
    QTimer* timer = new QTimer(QAbstractEventDispatcher::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, function = std::move(function)]() {
        if (function)
            function();
        timer->deleteLater();
    });
    timer->start(milliseconds < 0 ? 0 : milliseconds);
}
