// Drives Qt's animations by a clock of the test's own instead of the wall
// clock. Animations that Qt starts by itself (a line edit's clear button
// fading in and out as its text comes and goes) stand still until finish()
// moves the clock past their end; they then stop and delete themselves
// before the test is over, as they would in the running program, instead of
// being left behind half-way when the test ends without an event loop.
#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>
#include <QEvent>

namespace testsupport {

class AnimationClock : public QAnimationDriver {
  public:
    // Made before anything that animates: Qt takes a new driver only while
    // no animation runs.
    AnimationClock() { install(); }
    ~AnimationClock() override {
        finish();
        uninstall();
    }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    qint64 elapsed() const override { return mNow; }

    // Ends every running animation and carries out the deletions they ask
    // for as they stop. Qt starts a new animation, and then its timer, from
    // queued calls: those run first, or the clock would move past
    // animations that have not started yet.
    void finish() {
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
        mNow += 3'600'000;
        advance();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

  private:
    qint64 mNow = 0;
};

} // namespace testsupport
