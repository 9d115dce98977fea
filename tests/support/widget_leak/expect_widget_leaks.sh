#!/bin/sh
# Runs the widget leak check's fixture (widget_leak_fixture.cpp): the
# leaking cases must fail and name their widgets, the others must pass.
# Usage: expect_widget_leaks.sh FIXTURE
fixture=$1
out=$("$fixture" 2>&1)
status=$?
fail() {
    echo "widget leak check: $1" >&2
    echo "$out" >&2
    exit 1
}
[ "$status" -ne 0 ] || fail "the fixture passed, its leaks were not seen"
for case in LeaksATopLevelLabel LeaksAShownWindow LeaksAWidgetThatReceivedAPostedEvent; do
    echo "$out" | grep -q "^\[  FAILED  \] WidgetLeakFixture\.$case " ||
        fail "$case did not fail"
done
for case in DeletesItsWidgets DeletesItsWidgetsThroughAnOwnerDeletedLater KeepsANamedWindow \
    ShowsAToolTip; do
    echo "$out" | grep -q "^\[       OK \] WidgetLeakFixture\.$case " ||
        fail "$case did not pass"
done
for name in 'QLabel#leakedLabel' 'QWidget#leakedWindow' 'QWidget#postedTo'; do
    echo "$out" | grep -q "widget tree(s) alive after its fixture ended: .*$name" ||
        fail "no failure names $name"
done
# The window's child is named through its window, not on its own.
echo "$out" | grep "QWidget#leakedWindow" | grep -q "QLabel" &&
    fail "the leaked window's child was named beside it"
exit 0
