/*
 * The mutex stays held while the call is queued, so detach() cannot clear the target midway.
 */
#include "widgets/ThreadRelay.h"

void ThreadRelay::post(std::function<void()> call) {
    std::lock_guard<std::mutex> hold(mMutex);
    if (mTarget)
        QMetaObject::invokeMethod(mTarget, std::move(call), Qt::QueuedConnection);
}

void ThreadRelay::detach() {
    std::lock_guard<std::mutex> hold(mMutex);
    mTarget = nullptr;
}
