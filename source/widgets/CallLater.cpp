// Deferred calls from the event loop.
#include "widgets/CallLater.h"

#include <QTimer>
#include <utility>

void callLater(int milliseconds, std::function<void()> function) {
    // A parentless timer that deletes itself after its one shot.
    QTimer* timer = new QTimer();
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, function = std::move(function)]() {
        if (function)
            function();
        timer->deleteLater();
    });
    timer->start(milliseconds < 0 ? 0 : milliseconds);
}
